// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "filefixtures.h"
#include "savefixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using namespace testsupport;

// Saves and opens on the file systems users keep tables on, mounted from
// loop images or through FUSE: only as root, where the machine has loop
// devices and FUSE, and each kind where its tools are installed.
namespace {

// Runs a program to its end; its error output, or "" when it succeeded.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return program + ": did not finish";
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + ": " + QString::fromLocal8Bit(p.readAll()).trimmed();
    return {};
}

// A file system of one kind mounted on a folder of `dir` while it lives,
// from an image file (through a loop device) or over another folder.
class Mounted
{
public:
    Mounted(const QString &kind, const QTemporaryDir &dir) : m_folder(dir.filePath("mnt"))
    {
        QDir().mkpath(m_folder);
        const QString image = dir.filePath("image");
        const auto makeImage = [&](int megabytes) {
            QFile f(image);
            return f.open(QIODevice::WriteOnly) && f.resize(qint64(megabytes) << 20);
        };
        const auto loopDevice = [&]() -> QString {
            QProcess p;
            p.start("losetup", {"-f", "--show", image});
            p.waitForFinished();
            m_loop = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
            return m_loop.isEmpty() ? QStringLiteral("no loop device") : QString();
        };
        const auto fromImage = [&](int megabytes, const QString &mkfs, const QStringList &options,
                                   bool fuse, const QString &mounter) -> QString {
            if (QStandardPaths::findExecutable(mkfs).isEmpty() &&
                QStandardPaths::findExecutable(mkfs, {"/sbin", "/usr/sbin"}).isEmpty())
                return mkfs + " is not installed";
            if (!makeImage(megabytes))
                return QStringLiteral("cannot make an image");
            if (QString error = run(mkfs, options + QStringList{image}); !error.isEmpty())
                return error;
            if (QString error = loopDevice(); !error.isEmpty())
                return error;
            if (fuse && !QFile::exists("/dev/fuse"))
                return QStringLiteral("no /dev/fuse");
            return fuse ? run(mounter, {m_loop, m_folder})
                        : run("mount", {"-t", mounter, m_loop, m_folder});
        };
        if (kind == u"ext4")
            m_error = fromImage(32, "mkfs.ext4", {"-q", "-F"}, false, "ext4");
        else if (kind == u"xfs")
            m_error = fromImage(320, "mkfs.xfs", {"-q", "-f"}, false, "xfs");
        else if (kind == u"btrfs")
            m_error = fromImage(128, "mkfs.btrfs", {"-q", "-f"}, false, "btrfs");
        else if (kind == u"tmpfs")
            m_error = run("mount", {"-t", "tmpfs", "-o", "size=16m", "tmpfs", m_folder});
        else if (kind == u"exfat-fuse")
            m_error = fromImage(32, "mkfs.exfat", {}, true, "mount.exfat-fuse");
        else if (kind == u"ntfs-3g")
            m_error = fromImage(32, "mkntfs", {"-q", "-F", "-f"}, true, "ntfs-3g");
        else if (kind == u"bindfs") {
            const QString under = dir.filePath("under");
            QDir().mkpath(under);
            m_error = !QFile::exists("/dev/fuse") ? "no /dev/fuse"
                      : QStandardPaths::findExecutable("bindfs").isEmpty()
                          ? "bindfs is not installed"
                          : run("bindfs", {under, m_folder});
        }
        m_mounted = m_error.isEmpty();
        if (m_mounted)
            m_type = mountedType();
    }
    // What the kernel says is mounted there ("fuseblk" for a FUSE file
    // system on a device).
    QString mountedType() const
    {
        QProcess p;
        p.start("findmnt", {"-n", "-o", "FSTYPE", "--mountpoint", m_folder});
        p.waitForFinished();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }
    QString type() const { return m_type; }
    ~Mounted()
    {
        if (m_mounted && !run("umount", {m_folder}).isEmpty())
            run("umount", {"-l", m_folder});
        if (!m_loop.isEmpty())
            run("losetup", {"-d", m_loop});
    }
    Q_DISABLE_COPY_MOVE(Mounted)
    // Why it could not be mounted; empty once it is.
    QString error() const { return m_error; }
    QString path(const QString &name) const { return m_folder + '/' + name; }
    // What a save may have left there; lost+found is the file system's.
    QStringList entries() const
    {
        QStringList names = testsupport::entries(m_folder);
        names.removeAll("lost+found");
        return names;
    }

private:
    QString m_folder;
    QString m_loop;
    QString m_error;
    QString m_type;
    bool m_mounted = false;
};

} // namespace

class TestMounted : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void realFileSystems_data();
    void realFileSystems();
};

void TestMounted::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to mount file systems");
}

void TestMounted::realFileSystems_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type"); // as the kernel names it
    QTest::newRow("ext4") << "ext4"
                          << "ext4";
    QTest::newRow("xfs") << "xfs"
                         << "xfs";
    QTest::newRow("btrfs") << "btrfs"
                           << "btrfs";
    QTest::newRow("tmpfs") << "tmpfs"
                           << "tmpfs";
    QTest::newRow("exfat-fuse") << "exfat-fuse"
                                << "fuseblk";
    QTest::newRow("ntfs-3g") << "ntfs-3g"
                             << "fuseblk";
    QTest::newRow("bindfs") << "bindfs"
                            << "fuse";
}

void TestMounted::realFileSystems()
{
    // Save under a new name, Open it, Save over it and Open it again.
    QFETCH(QString, kind);
    QFETCH(QString, type);
    // In the build tree, not the shared temporary place: the mounts and
    // images of one checkout's run never meet another's, and one left by a
    // killed run is easy to tell.
    const QTemporaryDir dir(QCoreApplication::applicationDirPath() + "/mounts-XXXXXX");
    QVERIFY2(dir.isValid(), "no folder for the mounts");
    const Mounted mounted(kind, dir);
    if (!mounted.error().isEmpty())
        QSKIP(qPrintable("cannot mount " + kind + ": " + mounted.error()));
    QCOMPARE(mounted.type(), type);
    const QString cars = mounted.path("cars");
    const QByteArray first = table(3000, 1);
    QByteArray opened;
    QCOMPARE(save(cars, first), QString());
    QCOMPARE(load(cars, opened), QString());
    QCOMPARE(opened, first);
    QCOMPARE(mounted.entries(), QStringList{"cars"});
    const QByteArray second = table(30000, 2);
    QCOMPARE(save(cars, second), QString());
    // Opened from the disk, where the system lets the cache be dropped: past
    // the page cache where the file system reads that way (btrfs may still
    // choose the cache, FUSE cannot say what is cached).
    dropFromPageCache(cars, 0, second.size());
    QCOMPARE(load(cars, opened), QString());
    QCOMPARE(opened, second);
    QCOMPARE(mounted.entries(), QStringList{"cars"});

    // A killed save's leftover goes with the next save, also where the
    // file system keeps no extended attributes (exFAT, FAT), whose mark of
    // a kept leftover could never be there.
    writeBytes(mounted.path(".cars.cartable-save-0123456789abcdef.tmp"), first);
    QCOMPARE(save(cars, first), QString());
    QCOMPARE(mounted.entries(), QStringList{"cars"});
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestMounted test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileio_mounted.moc"
