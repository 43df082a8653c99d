#pragma once

#include "fileio/osfile.h"

#include <sys/types.h>

// Helpers shared by the file layer's POSIX sources only.
namespace osfile::unix {

inline int fd(const Handle &h)
{
    return int(h.get());
}

// Opens with O_CLOEXEC and O_NOCTTY, retrying on EINTR; -1 with errno set.
int openRetry(const QByteArray &path, int flags, mode_t mode = 0);

// Takes the exclusive lock that keeps other opens away; false with errno set.
bool lockExclusive(int fd);

} // namespace osfile::unix
