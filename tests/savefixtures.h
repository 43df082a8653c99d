#pragma once

#include "filefixtures.h"
#include "fileio/osfile.h"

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
class NoNamelessFiles final : public osfile::SystemCalls
{
public:
    NoNamelessFiles() : m_previous(install(this)) {}
    ~NoNamelessFiles() override { install(m_previous); }
    Q_DISABLE_COPY_MOVE(NoNamelessFiles)

    osfile::NativeHandle createNameless(const QByteArray &, bool) override
    {
        errno = EOPNOTSUPP;
        return osfile::NoHandle;
    }

private:
    osfile::SystemCalls *m_previous;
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
        if (m_fd.isOpen() && ::ioctl(int(m_fd.get()), FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_set = ::ioctl(int(m_fd.get()), FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~ImmutableFolder()
    {
        int flags = 0;
        if (m_set && ::ioctl(int(m_fd.get()), FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(int(m_fd.get()), FS_IOC_SETFLAGS, &flags);
        }
    }
    Q_DISABLE_COPY_MOVE(ImmutableFolder)
    bool isSet() const { return m_set; }

private:
    osfile::Handle m_fd;
    bool m_set = false;
};

} // namespace testsupport
