// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/tempfile.h"

#include "fileio/osfile_unix_p.h"
#include "fileio/tempnames.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int Attempts = 100;
using osfile::unix::KeptMark;

// Calls `take` with fresh random names beside the target until it succeeds,
// or fails for another reason than the name being taken.
template <typename Take> bool withFreshName(const QByteArray &targetPath, Take take)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (take(tempnames::random(targetPath)))
            return true;
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

using Rename = osfile::SystemCalls::Rename;
using osfile::unix::idOf;
using osfile::unix::names;
using osfile::unix::openFile;
using osfile::unix::removeOurs;

osfile::SystemCalls &calls()
{
    return osfile::SystemCalls::current();
}

// Makes a call that gives the file `id` the name `to` (a rename or a link)
// and says whether it did. A FUSE or NFS server may carry the call out and
// answer with an error all the same, EINTR most often: a failure counts
// only where `to` is not our file, and only then is an interrupted call
// made again, a bounded number of times. (Never an exchange: see
// TempFile::exchanged.)
template <typename Call> bool gaveName(const QByteArray &to, const osfile::FileId &id, Call call)
{
    for (int interruptions = 0;; ++interruptions) {
        if (call())
            return true;
        const int error = errno;
        if (names(to, id))
            return true;
        errno = error;
        if (error != EINTR || interruptions == osfile::unix::MaxInterruptions)
            return false;
    }
}

bool renamed(const QByteArray &from, const QByteArray &to, Rename how, const osfile::FileId &id)
{
    return gaveName(to, id, [&] { return calls().rename(from, to, how); });
}

bool linked(const QByteArray &from, const QByteArray &to, const osfile::FileId &id)
{
    return gaveName(to, id, [&] { return calls().link(from, to); });
}

// Gives a nameless file a name; fails with EEXIST where the name is taken.
bool linkNameless(int fd, const QByteArray &path, const osfile::FileId &id)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (gaveName(path, id, [&] {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(),
                            AT_SYMLINK_FOLLOW) == 0;
        }))
        return true;
    // Without /proc, linking by descriptor needs CAP_DAC_READ_SEARCH.
    return errno == ENOENT && gaveName(path, id, [&] {
               return ::linkat(fd, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH) == 0;
           });
}

// Removes the placeholder at `to` while it is still ours. Where its status
// could not be had, while the name is still an empty private file of ours.
void dropPlaceholder(const QByteArray &to, const osfile::FileId &placeholder)
{
    const int error = errno;
    if (placeholder.isKnown())
        removeOurs(to, placeholder);
    else
        osfile::unix::dropEmptyPrivate(to);
    errno = error;
}

// Where there are no hard links either (exFAT or NTFS through FUSE, sshfs
// and the like): takes the name with an empty file of our own, locked, so
// that another save sees it taken, then renames over that file, and only
// while the name is still that file's. On any failure the placeholder goes
// again: left at the name, its mode would pass to the table the next save
// writes there.
bool renameOverPlaceholder(const QByteArray &from, const QByteArray &to, const osfile::FileId &id)
{
    const osfile::Handle claim(osfile::unix::createPrivateFile(to, O_RDWR));
    if (!claim.isOpen())
        return false;
    const osfile::FileId placeholder = openFile(claim);
    struct stat now
    {
    };
    if (placeholder.isKnown() && !osfile::unix::lockExclusive(osfile::unix::fd(claim)) &&
        errno == EWOULDBLOCK) {
        // Another program holds it: not a name to take. (Where the file
        // system has no locks, the name is taken unlocked.)
    } else if (placeholder.isKnown() && calls().nameStatus(to, now)) {
        if (idOf(now) != placeholder) {
            errno = EEXIST; // another file took the name: not ours to remove
            return false;
        }
        if (renamed(from, to, Rename::Replacing, id))
            return true;
    }
    dropPlaceholder(to, placeholder);
    return false;
}

// Moves the file `id` from the name `from` to the name `to` only if no
// file has that name: EEXIST otherwise, also for a file that takes the
// name meanwhile.
bool moveToFreeName(const QByteArray &from, const QByteArray &to, const osfile::FileId &id)
{
    if (renamed(from, to, Rename::NoReplace, id))
        return true;
    if (errno != EINVAL)
        return false;
    // No RENAME_NOREPLACE here (FUSE file systems whose server lacks it):
    // a hard link refuses a taken name as well.
    if (linked(from, to, id)) {
        removeOurs(from, id);
        return true;
    }
    if (errno == EEXIST)
        return false;
    return renameOverPlaceholder(from, to, id);
}

// Whether a leftover may hold the only old content: where the file of its
// mark is there, or cannot be told to be missing; or where the file has an
// extended attribute of that name (an earlier version's only mark), or
// that cannot be read. A file system that keeps no such attributes has no
// such mark.
bool mayBeMarked(const QByteArray &path, const osfile::Handle &fd)
{
    struct stat st
    {
    };
    if (calls().nameStatus(tempnames::keptMark(path), st) || errno != ENOENT)
        return true;
    return calls().attributeSize(fd.get(), KeptMark) >= 0 ||
           (errno != ENODATA && errno != EOPNOTSUPP);
}

// Marks a file of a leftover's name as holding content the user needs, in
// the two forms above: a file that names it, which every file system can
// hold, and the attribute, which earlier versions look for.
void markKept(const QByteArray &path)
{
    const int error = errno;
    ::lsetxattr(path.constData(), KeptMark, "", 0, 0);
    const osfile::Handle mark(osfile::unix::createPrivateFile(tempnames::keptMark(path), O_WRONLY));
    if (mark.isOpen())
        osfile::syncFolder(osfile::folderOf(path));
    tempnames::keepLeftover(path);
    errno = error;
}

// Whether the leftover that the mark at `path` is for may be there.
bool markedFileIsThere(const QByteArray &markPath)
{
    struct stat st
    {
    };
    return calls().nameStatus(tempnames::markedBy(markPath), st) || errno != ENOENT;
}

// Whether `fd`, found at `path`, is a plain file of ours that no running
// save holds: only such a file may go as a leftover.
bool isIdleFileOfOurs(const osfile::Handle &fd, struct stat &st)
{
    return fd.isOpen() && ::fstat(osfile::unix::fd(fd), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid() && osfile::unix::lockExclusive(osfile::unix::fd(fd));
}

} // namespace

bool TempFile::create(const QByteArray &targetPath, bool privateMode)
{
    discard();
    const osfile::NativeHandle fd =
        osfile::SystemCalls::current().createNameless(osfile::folderOf(targetPath), privateMode);
    if (fd == osfile::NoHandle) {
        // Old kernels say EISDIR; file systems without it EOPNOTSUPP.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return createNamed(targetPath, privateMode);
        return false;
    }
    m_fd = osfile::Handle(fd);
    m_ours = openFile(m_fd);
    if (!m_ours.isKnown()) {
        m_fd.reset(); // nameless: nothing is left
        return false;
    }
    // Held already for the moment it has a temporary name on commit.
    osfile::unix::lockExclusive(int(fd));
    return true;
}

bool TempFile::createNamed(const QByteArray &targetPath, bool privateMode)
{
    return withFreshName(targetPath, [&](const QByteArray &path) {
        // A create whose answer was lost leaves a file of leftover form,
        // which a later save removes.
        const int fd = privateMode ? osfile::unix::createPrivateFile(path, O_RDWR)
                                   : osfile::unix::openRetry(path, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0)
            return false;
        m_fd = osfile::Handle(fd);
        m_path = path;
        m_ours = openFile(m_fd);
        if (!m_ours.isKnown())
            return false; // left for a later save's clean-up of leftovers
        osfile::unix::lockExclusive(fd);
        return true;
    });
}

bool TempFile::giveName(const QByteArray &targetPath)
{
    return withFreshName(targetPath, [&](const QByteArray &path) {
        if (!linkNameless(osfile::unix::fd(m_fd), path, m_ours))
            return false;
        m_path = path;
        return true;
    });
}

bool TempFile::replace(const QByteArray &targetPath, osfile::Handle &target)
{
    m_old = openFile(target);
    if (!m_old.isKnown() || (m_path.isEmpty() && !giveName(targetPath)))
        return false;
    m_targetPath = targetPath;
    // Swapped, the old file can take its name back should the folder fail
    // to sync.
    if (exchanged(m_old, m_ours)) {
        m_stage = Stage::Swapped;
        return true;
    }
    if (m_unclear || errno != EINVAL)
        return false;
    if (!renamed(m_path, targetPath, Rename::Replacing, m_ours))
        return false;
    m_path.clear();
    m_stage = Stage::Renamed;
    return true;
}

bool TempFile::exchanged(const osfile::FileId &atTarget, const osfile::FileId &atTemporary)
{
    // Made again only where both names are proven to hold what they held:
    // a swap that was done and is made again swaps the files back. Where
    // that cannot be told, both names stay for the user.
    for (int interruptions = 0;; ++interruptions) {
        if (calls().rename(m_path, m_targetPath, Rename::Exchange))
            return true;
        const int error = errno;
        if (error == EINVAL)
            return false; // the file system has no swaps: nothing was done
        const bool told = !osfile::unix::namesMayMislead(osfile::unix::fd(m_fd));
        if (told && names(m_targetPath, atTemporary) && names(m_path, atTarget))
            return true;
        const bool unchanged = told && names(m_targetPath, atTarget) && names(m_path, atTemporary);
        errno = error;
        if (!unchanged) {
            m_unclear = true;
            return false;
        }
        if (error != EINTR || interruptions == osfile::unix::MaxInterruptions)
            return false;
    }
}

bool TempFile::linkAsNew(const QByteArray &targetPath)
{
    m_targetPath = targetPath;
    if (m_path.isEmpty()) {
        if (!linkNameless(osfile::unix::fd(m_fd), targetPath, m_ours))
            return false;
    } else if (!moveToFreeName(m_path, targetPath, m_ours)) {
        return false;
    }
    m_path.clear();
    m_stage = Stage::Linked;
    return true;
}

bool TempFile::confirm()
{
    if (!osfile::syncFolder(osfile::folderOf(m_targetPath))) {
        const int error = errno;
        takeNameBack();
        errno = error;
        return false;
    }
    m_stage = Stage::Writing; // the name is ours now: nothing to take back
    discard();                // and what is left under the temporary name is the old file
    return true;
}

void TempFile::takeNameBack()
{
    const int error = errno;
    switch (m_stage) {
    case Stage::Swapped:
        if (!exchanged(m_ours, m_old) && !m_unclear)
            keepOldFile();
        break;
    case Stage::Linked:
        removeOurs(m_targetPath, m_ours);
        break;
    case Stage::Renamed: // the old file is gone: nothing to go back to
    case Stage::Writing:
        break;
    }
    m_stage = Stage::Writing;
    errno = error;
}

void TempFile::keepOldFile()
{
    // The old file is under our temporary name, which the next save would
    // take for a killed save's leftover: give it the name an in-place save
    // keeps old content under, or else keep that name out of the clean-up.
    const bool moved = tempnames::withKeptName(osfile::folderOf(m_targetPath), m_targetPath,
                                               [&](const QByteArray &kept) {
                                                   if (!moveToFreeName(m_path, kept, m_old))
                                                       return false;
                                                   m_kept = KeptFile{kept, false, {}};
                                                   return true;
                                               });
    if (moved) {
        m_path.clear();
        return;
    }
    // Where no name can be given at all: marked for the runs to come and
    // remembered for this one.
    markKept(m_path);
    m_kept = KeptFile{m_path, false, {}};
    m_path.clear();
}

void TempFile::keepBoth()
{
    // Which of the two names holds the new table cannot be told: neither
    // goes, and the error gives both.
    markKept(m_path);
    m_kept = KeptFile{m_path, false, m_targetPath};
    m_path.clear();
    m_unclear = false;
}

KeptFile TempFile::discard()
{
    takeNameBack();
    m_fd.reset();
    if (m_unclear)
        keepBoth();
    // Our file, or the old one that a confirmed swap left there.
    if (!m_path.isEmpty() && !removeOurs(m_path, m_ours))
        removeOurs(m_path, m_old);
    m_path.clear();
    m_targetPath.clear();
    m_ours = {};
    m_old = {};
    return std::exchange(m_kept, KeptFile());
}

void TempFile::removeLeftovers(const QByteArray &targetPath)
{
    const QByteArray folder = osfile::folderOf(targetPath);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = tempnames::prefix(targetPath);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const QByteArray path = folder + '/' + name;
        const bool leftover = tempnames::isLeftover(name, prefix);
        // A mark whose file has gone (the user removed it) is ours to drop.
        if (!leftover && !tempnames::isLeftover(name, prefix, tempnames::KeptMarkEnding))
            continue;
        // Never through a link, and never waiting on a FIFO.
        const osfile::Handle fd(
            ::openat(::dirfd(dir), entry->d_name,
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat st
        {
        };
        if (!isIdleFileOfOurs(fd, st))
            continue;
        if (leftover ? !tempnames::isKeptLeftover(path) && !mayBeMarked(path, fd)
                     : st.st_size == 0 && !markedFileIsThere(path))
            removeOurs(path, idOf(st));
    }
    ::closedir(dir);
}
