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

// How many interruptions in a row a call is made again after. A signal
// interrupts a call now and then; a file system that answers EINTR every
// time (a FUSE server gone wrong) must not hold the program for good.
inline constexpr int MaxInterruptions = 100;

// Makes a call again while a signal interrupts it (EINTR): an interrupted
// call is retried, not reported, up to MaxInterruptions times; then it
// fails with EINTR. The call fails with false or a negative number.
template <typename Call> auto retried(Call call)
{
    for (int interruptions = 0;; ++interruptions) {
        const auto result = call();
        bool failed;
        if constexpr (std::is_same_v<decltype(result), const bool>)
            failed = !result;
        else
            failed = result < 0;
        if (!failed || errno != EINTR || interruptions == MaxInterruptions)
            return result;
    }
}

// Whether what a name says of its file (its inode, through lstat) may be
// wrong for the file system that holds `fd`: FUSE servers may number
// inodes by name, and network file systems answer from cached
// attributes. There a name is not proven to hold a file by its number.
bool namesMayMislead(int fd);

// Opens with O_CLOEXEC and O_NOCTTY, retrying on EINTR; -1 with errno set.
int openRetry(const QByteArray &path, int flags, mode_t mode = 0);

// Creates a file that must not exist yet, readable by its owner only, with
// `flags` (O_RDWR, O_WRONLY); -1 with errno set. A create that a FUSE or
// NFS server made and whose answer was lost leaves an empty private file
// of ours at the name: it goes again, and after EINTR the create is made
// again.
int createPrivateFile(const QByteArray &path, int flags);
// Removes `path` while it is an empty private file of ours, as a create
// that failed may leave: nothing of anybody's goes with it.
void dropEmptyPrivate(const QByteArray &path);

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
