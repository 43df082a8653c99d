#include "fileio/tempfile.h"

#include "fileio/osfile_unix_p.h"
#include "fileio/tempnames.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Attempts = 100;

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

// Gives a nameless file a name; fails with EEXIST where the name is taken.
bool linkNameless(int fd, const QByteArray &path)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    // Without /proc, linking by descriptor needs CAP_DAC_READ_SEARCH.
    return errno == ENOENT && ::linkat(fd, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH) == 0;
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
    if (::renameat2(AT_FDCWD, m_path.constData(), AT_FDCWD, targetPath.constData(),
                    RENAME_EXCHANGE) == 0) {
        m_stage = Stage::Swapped;
        return true;
    }
    if (errno != EINVAL)
        return false;
    if (::rename(m_path.constData(), targetPath.constData()) != 0)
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
    } else if (::renameat2(AT_FDCWD, m_path.constData(), AT_FDCWD, targetPath.constData(),
                           RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL)
            return false;
        // No RENAME_NOREPLACE here: a hard link refuses a taken name as well.
        if (::link(m_path.constData(), targetPath.constData()) != 0)
            return false;
        ::unlink(m_path.constData());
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
    switch (m_stage) {
    case Stage::Swapped:
        if (::renameat2(AT_FDCWD, m_path.constData(), AT_FDCWD, m_targetPath.constData(),
                        RENAME_EXCHANGE) != 0)
            m_path.clear(); // the old file stays under the temporary name
        break;
    case Stage::Linked:
        ::unlink(m_targetPath.constData());
        break;
    case Stage::Renamed: // the old file is gone: nothing to go back to
    case Stage::Writing:
        break;
    }
    m_stage = Stage::Writing;
}

void TempFile::discard()
{
    takeNameBack();
    m_fd.reset();
    if (!m_path.isEmpty())
        ::unlink(m_path.constData());
    m_path.clear();
    m_targetPath.clear();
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
            st.st_uid == ::geteuid() && osfile::unix::lockExclusive(osfile::unix::fd(fd)))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}
