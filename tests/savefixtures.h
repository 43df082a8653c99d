#pragma once

#include "filefixtures.h"
#include "fileio/osfile.h"
#include "fileio/recordfile.h"
#include "raisedmessage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Situations that saves meet on real systems, made for one test each.
namespace testsupport {

// A case that needs root or a tmpfs skips without them, but not under CI,
// which has both: there a skip would hide that the case never ran.
#define SKIP_OUTSIDE_CI(reason)                                                                    \
    do {                                                                                           \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                   \
            QFAIL("not run under CI: " reason);                                                    \
        QSKIP(reason);                                                                             \
    } while (false)

// `count` cars; `tag` tells one table from another.
inline QByteArray table(int count, int tag)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * TElem::Size);
    for (int i = 0; i < count; ++i)
        bytes += record("car", tag, i);
    return bytes;
}

inline void writeRecords(RecordFile &f, const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size(); at += TElem::Size)
        f.write(bytes.constData() + at);
}

// Saves `bytes` as the program does; returns the message raised, or "".
inline QString save(const QString &name, const QByteArray &bytes)
{
    return raisedMessage([&] {
        RecordFile f(TElem::Size);
        f.assign(name);
        f.rewrite();
        f.expectRecords(bytes.size() / TElem::Size);
        writeRecords(f, bytes);
        f.close();
    });
}

inline ino_t inode(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(encoded(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// While it lives, the file system refuses nameless temporary files, as some
// file systems do.
class NoNamelessFiles final : public InstalledCalls
{
public:
    osfile::NativeHandle createNameless(const QByteArray &, bool) override
    {
        errno = EOPNOTSUPP;
        return osfile::NoHandle;
    }
};

// While it lives, old-content copies that cannot go beside their file go
// to a folder of its own, not into the user's ~/.cache, and those that
// cannot go there either to a temporary place of its own, not /var/tmp.
class PrivateCache
{
public:
    PrivateCache()
    {
        if (!m_home.isValid() || !m_temp.isValid())
            qFatal("no temporary folder");
        qputenv("XDG_CACHE_HOME", encoded(m_home.path()));
        // Everybody's, as /tmp is: the tests' own folders go there too,
        // and some cases run as another user.
        if (::chmod(encoded(m_temp.path()).constData(), 01777) != 0)
            qFatal("cannot share the temporary folder");
        qputenv("TMPDIR", encoded(m_temp.path()));
    }
    ~PrivateCache()
    {
        qunsetenv("XDG_CACHE_HOME");
        qunsetenv("TMPDIR");
    }
    Q_DISABLE_COPY_MOVE(PrivateCache)
    // The program's folder in it, where the copies go.
    QString folder() const { return m_home.path() + "/cartable"; }
    // The user's folder in the temporary place, the last place for a copy.
    QString temporaryFolder() const
    {
        return m_temp.path() + "/cartable-" + QString::number(::geteuid());
    }
    // Until empty(), a cache that cannot be made, as under a home folder
    // that cannot be written: its parent is a file.
    void makeUnusable() const
    {
        writeBytes(m_home.path() + "/file", "not a folder");
        qputenv("XDG_CACHE_HOME", encoded(m_home.path() + "/file"));
    }
    void empty() const
    {
        qputenv("XDG_CACHE_HOME", encoded(m_home.path()));
        QFile::remove(m_home.path() + "/file");
        QDir(folder()).removeRecursively();
        QDir(temporaryFolder()).removeRecursively();
    }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_temp;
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
