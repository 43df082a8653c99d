// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "base/pagememory.h"
#include "filefixtures.h"
#include "fileio/osfile.h"
#include "fileio/recordfile.h"
#include "raisedmessage.h"
#include "tablesaves.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <optional>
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

// Opens `name` as the program does and reads all its records into
// `bytes`; returns the message raised, or "".
inline QString load(const QString &name, QByteArray &bytes)
{
    bytes.clear();
    return raisedMessage([&] {
        RecordFile f(RecordSize);
        f.assign(name);
        f.reset();
        // Into fresh pages, as the program loads a table.
        const qint64 records = f.fileSize();
        const size_t size = size_t(records) * RecordSize;
        const pagememory::Block memory = pagememory::allocateBlock(size);
        qint64 done = 0;
        f.read(memory.get(), records, done);
        f.close();
        bytes = QByteArray(memory.get(), qsizetype(size));
    });
}

// Opens `name` as the program does; returns the message raised, or "".
inline QString open(const QString &name)
{
    return raisedMessage([&] {
        RecordFile f(RecordSize);
        f.assign(name);
        f.reset();
        f.fileSize();
    });
}

inline constexpr uid_t Nobody = 65534;
inline constexpr gid_t NoGroup = 65534;

inline bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(NoGroup) == 0 && ::setuid(Nobody) == 0;
}

// Run with "--as-nobody" first, a save test program runs as a user without
// root's rights (see noSkipsUnderCi); false if it cannot become that user.
inline bool becomeNobodyIfAsked(int &argc, char **&argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--as-nobody") == 0) {
        if (!becomeNobody())
            return false;
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    return true;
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
// to a folder of its own, not into the user's ~/.local/state, and those
// that cannot go there either to a temporary place of its own, not /var/tmp.
class PrivateCache
{
public:
    PrivateCache()
    {
        if (!m_home.isValid() || !m_temp.isValid())
            qFatal("no temporary folder");
        qputenv("XDG_STATE_HOME", encoded(m_home.path()));
        // Everybody's, as /tmp is: the tests' own folders go there too,
        // and some cases run as another user.
        if (::chmod(encoded(m_temp.path()).constData(), 01777) != 0)
            qFatal("cannot share the temporary folder");
        qputenv("TMPDIR", encoded(m_temp.path()));
    }
    ~PrivateCache()
    {
        qunsetenv("XDG_STATE_HOME");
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
    // Until empty(), a state folder that cannot be made, as under a home
    // folder that cannot be written: its parent is a file.
    void makeUnusable() const
    {
        writeBytes(m_home.path() + "/file", "not a folder");
        qputenv("XDG_STATE_HOME", encoded(m_home.path() + "/file"));
    }
    // Until empty(), no $XDG_STATE_HOME: the copies go to the default,
    // ~/.local/state, in a home of its own; the program's folder in it.
    QString useDefault() const
    {
        qunsetenv("XDG_STATE_HOME");
        qputenv("HOME", encoded(m_home.path() + "/home"));
        return m_home.path() + "/home/.local/state/cartable";
    }
    void empty() const
    {
        qputenv("XDG_STATE_HOME", encoded(m_home.path()));
        qputenv("HOME", m_realHome);
        QDir(m_home.path() + "/home").removeRecursively();
        QFile::remove(m_home.path() + "/file");
        QDir(folder()).removeRecursively();
        QDir(temporaryFolder()).removeRecursively();
    }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_temp;
    QByteArray m_realHome = qgetenv("HOME");
};

// The test class of a save test program: old-content copies that cannot go
// beside their file go to a state folder of its own, emptied after each case.
class SaveTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { m_cache.empty(); }

protected:
    QString cacheFolder() const { return m_cache.folder(); }
    const PrivateCache &cache() const { return m_cache; }

private:
    PrivateCache m_cache;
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

// Another run of this program, saving `table(records, tag)` to a file and
// stopping after `pauseAfter` records until told to go on.
class SavingChild
{
public:
    struct Options
    {
        QString path;
        int records = 0;
        int pauseAfter = 0;
        int tag = 0;
        bool named = false; // refuse nameless temporary files
        bool asNobody = false;
    };

    explicit SavingChild(const Options &o)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {"--child", o.path, QString::number(o.records),
                         QString::number(o.pauseAfter), QString::number(o.tag),
                         o.named ? "named" : "nameless", o.asNobody ? "nobody" : "self"});
    }
    ~SavingChild()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    Q_DISABLE_COPY_MOVE(SavingChild)

    // The next line it prints, or "<no answer>" after a generous deadline.
    QByteArray line()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                return "<no answer>";
        }
        return m_process.readLine().trimmed();
    }
    void goOn() { m_process.write("go\n"); }
    bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess m_process;
};

// The child's side: argv as SavingChild passes it after "--child".
inline int childSave(char **argv)
{
    const QString path = QString::fromLocal8Bit(argv[0]);
    const int records = atoi(argv[1]);
    const int pauseAfter = atoi(argv[2]);
    const QByteArray bytes = table(records, atoi(argv[3]));
    std::optional<NoNamelessFiles> named;
    if (qstrcmp(argv[4], "named") == 0)
        named.emplace();
    if (qstrcmp(argv[5], "nobody") == 0 && !becomeNobody())
        return 2;
    const QString message = raisedMessage([&] {
        RecordFile f(RecordSize);
        f.assign(path);
        f.rewrite();
        writeRecords(f, bytes.left(qsizetype(pauseAfter) * RecordSize));
        std::puts("paused");
        std::fflush(stdout);
        char answer[16];
        if (!std::fgets(answer, sizeof answer, stdin))
            return;
        writeRecords(f, bytes.mid(qsizetype(pauseAfter) * RecordSize));
        f.close();
    });
    std::printf("done:%s\n", message.toLocal8Bit().constData());
    return 0;
}

} // namespace testsupport
