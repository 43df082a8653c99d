#pragma once

#include "filefixtures.h"
#include "fileio/posixfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>

// Situations that saves meet on real systems, made for one test each.
namespace testsupport {

// While it lives, the file system refuses nameless temporary files, as some
// file systems do.
class NoNamelessFiles
{
public:
    NoNamelessFiles() : m_previous(posixfile::openFunction) { posixfile::openFunction = open; }
    ~NoNamelessFiles() { posixfile::openFunction = m_previous; }
    Q_DISABLE_COPY_MOVE(NoNamelessFiles)

private:
    static int open(const char *path, int flags, mode_t mode)
    {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return ::open(path, flags, mode);
    }
    posixfile::OpenFunction m_previous;
};

// A 2 MB tmpfs on `folder` while it lives, where the system lets us mount.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &folder) : m_folder(encoded(folder))
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=2m") == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    Q_DISABLE_COPY_MOVE(SmallDisk)
    bool isMounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// While it lives, no name can be added to or removed from `folder`, not
// even by root: a folder the program cannot write.
class ImmutableFolder
{
public:
    explicit ImmutableFolder(const QString &folder)
        : m_fd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        int flags = 0;
        if (m_fd.isOpen() && ::ioctl(m_fd.get(), FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_set = ::ioctl(m_fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~ImmutableFolder()
    {
        int flags = 0;
        if (m_set && ::ioctl(m_fd.get(), FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_fd.get(), FS_IOC_SETFLAGS, &flags);
        }
    }
    Q_DISABLE_COPY_MOVE(ImmutableFolder)
    bool isSet() const { return m_set; }

private:
    posixfile::Fd m_fd;
    bool m_set = false;
};

} // namespace testsupport
