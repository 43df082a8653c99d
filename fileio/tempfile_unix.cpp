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

bool renamed(const QByteArray &from, const QByteArray &to, Rename how)
{
    return osfile::unix::retried(
        [&] { return osfile::SystemCalls::current().rename(from, to, how); });
}

bool linked(const QByteArray &from, const QByteArray &to)
{
    return osfile::unix::retried([&] { return osfile::SystemCalls::current().link(from, to); });
}

// Gives a nameless file a name; fails with EEXIST where the name is taken.
bool linkNameless(int fd, const QByteArray &path)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (osfile::unix::retried([&] {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(),
                            AT_SYMLINK_FOLLOW);
        }) == 0)
        return true;
    // Without /proc, linking by descriptor needs CAP_DAC_READ_SEARCH.
    return errno == ENOENT &&
           osfile::unix::retried(
               [&] { return ::linkat(fd, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH); }) == 0;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Moves the file `from` to the name `to` only if no file has that name:
// EEXIST otherwise, also for a file that takes the name meanwhile.
bool moveToFreeName(const QByteArray &from, const QByteArray &to)
{
    if (renamed(from, to, Rename::NoReplace))
        return true;
    if (errno != EINVAL)
        return false;
    // No RENAME_NOREPLACE here (FUSE file systems whose server lacks it):
    // a hard link refuses a taken name as well.
    if (linked(from, to)) {
        osfile::remove(from);
        return true;
    }
    if (errno == EEXIST)
        return false;
    // No hard links either (exFAT or NTFS through FUSE, sshfs and the
    // like): take the name with an empty file of our own, locked, so that
    // another save sees it taken, then rename over that file, and only
    // while the name is still that file's.
    const osfile::Handle claim(osfile::unix::openRetry(to, O_RDWR | O_CREAT | O_EXCL, 0600));
    if (!claim.isOpen())
        return false;
    osfile::unix::lockExclusive(osfile::unix::fd(claim));
    struct stat ours
    {
    };
    struct stat now
    {
    };
    if (::fstat(osfile::unix::fd(claim), &ours) != 0)
        return false;
    const bool stillOurs = ::lstat(to.constData(), &now) == 0 && sameFile(ours, now);
    if (stillOurs && renamed(from, to, Rename::Replacing))
        return true;
    const int error = stillOurs ? errno : EEXIST;
    if (stillOurs)
        osfile::remove(to);
    errno = error;
    return false;
}

// Whether a leftover may hold the only old content: unless the file is
// known to have no mark (a mark that cannot be read may be there).
bool mayBeMarked(const osfile::Handle &fd)
{
    return osfile::SystemCalls::current().attributeSize(fd.get(), KeptMark) >= 0 ||
           errno != ENODATA;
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
    // Held already for the moment it has a temporary name on commit.
    osfile::unix::lockExclusive(int(fd));
    return true;
}

bool TempFile::createNamed(const QByteArray &targetPath, bool privateMode)
{
    return withFreshName(targetPath, [&](const QByteArray &path) {
        const int fd =
            osfile::unix::openRetry(path, O_RDWR | O_CREAT | O_EXCL, privateMode ? 0600 : 0666);
        if (fd < 0)
            return false;
        m_fd = osfile::Handle(fd);
        m_path = path;
        osfile::unix::lockExclusive(fd);
        return true;
    });
}

bool TempFile::giveName(const QByteArray &targetPath)
{
    return withFreshName(targetPath, [&](const QByteArray &path) {
        if (!linkNameless(osfile::unix::fd(m_fd), path))
            return false;
        m_path = path;
        return true;
    });
}

bool TempFile::replace(const QByteArray &targetPath, osfile::Handle &)
{
    if (m_path.isEmpty() && !giveName(targetPath))
        return false;
    m_targetPath = targetPath;
    // Swapped, the old file can take its name back should the folder fail
    // to sync.
    if (renamed(m_path, targetPath, Rename::Exchange)) {
        m_stage = Stage::Swapped;
        return true;
    }
    if (errno != EINVAL)
        return false;
    if (!renamed(m_path, targetPath, Rename::Replacing))
        return false;
    m_path.clear();
    m_stage = Stage::Renamed;
    return true;
}

bool TempFile::linkAsNew(const QByteArray &targetPath)
{
    m_targetPath = targetPath;
    if (m_path.isEmpty()) {
        if (!linkNameless(osfile::unix::fd(m_fd), targetPath))
            return false;
    } else if (!moveToFreeName(m_path, targetPath)) {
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
        if (!renamed(m_path, m_targetPath, Rename::Exchange))
            keepOldFile();
        break;
    case Stage::Linked:
        osfile::remove(m_targetPath);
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
                                                   if (!moveToFreeName(m_path, kept))
                                                       return false;
                                                   m_kept = KeptFile{kept};
                                                   return true;
                                               });
    if (moved) {
        m_path.clear();
        return;
    }
    // Where no name can be given at all: marked, where the file system
    // keeps such marks, for the runs to come; remembered for this one.
    ::lsetxattr(m_path.constData(), KeptMark, "", 0, 0);
    tempnames::keepLeftover(m_path);
    m_kept = KeptFile{m_path};
    m_path.clear();
}

KeptFile TempFile::discard()
{
    takeNameBack();
    m_fd.reset();
    if (!m_path.isEmpty())
        osfile::remove(m_path);
    m_path.clear();
    m_targetPath.clear();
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
        if (!tempnames::isLeftover(name, prefix))
            continue;
        // Never through a link, and never waiting on a FIFO.
        const osfile::Handle fd(
            ::openat(::dirfd(dir), entry->d_name,
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat st
        {
        };
        if (fd.isOpen() && ::fstat(osfile::unix::fd(fd), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && osfile::unix::lockExclusive(osfile::unix::fd(fd)) &&
            !tempnames::isKeptLeftover(folder + '/' + name) && !mayBeMarked(fd))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}
