// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fileio/osfile.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#include <type_traits>

// Helpers shared by the file layer's POSIX sources only.
namespace osfile::unix {

// The extended attribute set on a file of a leftover's name that holds the
// only old content, so that no later run of the program takes it for a
// killed save's leftover. It belongs to that file alone.
inline constexpr char KeptMark[] = "user.cartable.kept";

inline int fd(const Handle &h)
{
    return int(h.get());
}

// Makes a call again for as long as a signal interrupts it (EINTR): an
// interrupted call is retried, never reported. The call fails with false
// or a negative number.
template <typename Call> auto retried(Call call)
{
    for (;;) {
        const auto result = call();
        bool failed;
        if constexpr (std::is_same_v<decltype(result), const bool>)
            failed = !result;
        else
            failed = result < 0;
        if (!failed || errno != EINTR)
            return result;
    }
}

// Opens with O_CLOEXEC and O_NOCTTY, retrying on EINTR; -1 with errno set.
int openRetry(const QByteArray &path, int flags, mode_t mode = 0);

// Takes the exclusive lock that keeps other opens away; false with errno set.
bool lockExclusive(int fd);

FileId idOf(const struct stat &st);
// The file `h` has open; unknown, with errno set, where that cannot be told.
FileId openFile(const Handle &h);
// Whether `path` names the file `id`: false where it names another file,
// none, or cannot be told.
bool names(const QByteArray &path, const FileId &id);
// Removes `path` only where it is proven to name the file `id`, so that a
// file that took the name meanwhile stays.
bool removeOurs(const QByteArray &path, const FileId &id);

} // namespace osfile::unix
