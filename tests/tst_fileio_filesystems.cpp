// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "filefixtures.h"
#include "savefixtures.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <optional>

using namespace testsupport;

// Saves and opens where file systems differ from a local one, made at the
// file layer's seam for every machine: FUSE servers without rename flags
// or links, network shares. The real ones, mounted: tst_fileio_mounted.
namespace {

// A FUSE file system whose server knows no rename flags (EINVAL) and no
// hard links (EPERM), as exfat-fuse, ntfs-3g, sshfs and many others; and,
// where `intruder` is set, another program that saves that name in the
// moment between our two steps.
class PlainFuse : public InstalledCalls
{
public:
    explicit PlainFuse(QString intruder = {}) : m_intruder(std::move(intruder)) {}

    osfile::NativeHandle createNameless(const QByteArray &, bool) override
    {
        errno = EOPNOTSUPP;
        return osfile::NoHandle;
    }
    bool rename(const QByteArray &from, const QByteArray &to, Rename how) override
    {
        if (how != Rename::Replacing) {
            errno = EINVAL;
            return false;
        }
        return InstalledCalls::rename(from, to, how);
    }
    bool link(const QByteArray &, const QByteArray &) override
    {
        if (!m_intruder.isEmpty())
            writeBytes(m_intruder, "theirs");
        errno = EPERM;
        return false;
    }

private:
    QString m_intruder;
};

// The same file system, where taking the new name with a placeholder meets
// trouble: the placeholder's status cannot be had (EIO), nor, once it is
// locked, what the name is (ENOTCONN, as on a mount that drops), or its lock is not
// granted; or another program puts a file of its own at the name the
// moment the placeholder was made.
enum class AtPlaceholder { StatusFails, NameStatusFails, LockRefused, ReplacedMeanwhile };

class PlaceholderTrouble final : public PlainFuse
{
public:
    PlaceholderTrouble(AtPlaceholder fault, QString target)
        : m_fault(fault), m_target(std::move(target))
    {
    }

    bool status(osfile::NativeHandle h, struct stat &st) override
    {
        if (m_fault == AtPlaceholder::StatusFails && isPlaceholder(h)) {
            errno = EIO;
            return false;
        }
        return InstalledCalls::status(h, st);
    }
    bool nameStatus(const QByteArray &path, struct stat &st) override
    {
        if (m_fault == AtPlaceholder::NameStatusFails && path == encoded(m_target) && m_locked &&
            !m_done) {
            m_done = true;
            errno = ENOTCONN;
            return false;
        }
        return InstalledCalls::nameStatus(path, st);
    }
    bool lock(osfile::NativeHandle h) override
    {
        m_locked = m_locked || isPlaceholder(h);
        if (m_fault == AtPlaceholder::LockRefused && isPlaceholder(h)) {
            errno = EWOULDBLOCK;
            return false;
        }
        if (m_fault == AtPlaceholder::ReplacedMeanwhile && isPlaceholder(h)) {
            const QString theirs = m_target + ".theirs";
            writeBytes(theirs, "theirs");
            if (::rename(encoded(theirs).constData(), encoded(m_target).constData()) != 0)
                qFatal("cannot put another file at the name");
        }
        return InstalledCalls::lock(h);
    }

private:
    bool isPlaceholder(osfile::NativeHandle h) const
    {
        return QFile::symLinkTarget("/proc/self/fd/" + QString::number(h)) == m_target;
    }

    AtPlaceholder m_fault;
    QString m_target;
    bool m_locked = false; // the placeholder is made and locked
    bool m_done = false;
};

} // namespace

Q_DECLARE_METATYPE(AtPlaceholder)

class TestFileSystems : public QObject
{
    Q_OBJECT

private slots:
    void withoutRenameFlagsOrLinks();
    void nameTakenMeanwhile();
    void placeholderTrouble_data();
    void placeholderTrouble();
    void networkShares_data();
    void networkShares();
};

void TestFileSystems::withoutRenameFlagsOrLinks()
{
    // What the real FUSE mounts above do, for every machine: a new name is
    // taken all the same, and a file there is replaced as before.
    TestFolder dir;
    const QString cars = dir.path("cars");
    const PlainFuse fuse;
    const QByteArray first = table(300, 1);
    QCOMPARE(save(cars, first), QString());
    QCOMPARE(readBytes(cars), first);
    QCOMPARE(dir.entries(), QStringList{"cars"});
    const QByteArray second = table(200, 2);
    QCOMPARE(save(cars, second), QString());
    QCOMPARE(readBytes(cars), second);
    QCOMPARE(dir.entries(), QStringList{"cars"});
}

void TestFileSystems::nameTakenMeanwhile()
{
    // Another program saves the new name while ours finishes: its file
    // stays, and ours is refused, as where the system refuses a taken name.
    TestFolder dir;
    const QString cars = dir.path("cars");
    const PlainFuse fuse(cars);
    QCOMPARE(save(cars, table(300, 1)), QStringLiteral("Access denied"));
    QCOMPARE(readBytes(cars), QByteArray("theirs"));
    QCOMPARE(dir.entries(), QStringList{"cars"});
}

void TestFileSystems::placeholderTrouble_data()
{
    QTest::addColumn<AtPlaceholder>("fault");
    QTest::addColumn<QString>("message");
    QTest::addRow("its status cannot be had")
        << AtPlaceholder::StatusFails << "Unknown Run-Time error : 162";
    QTest::addRow("what the name is cannot be told")
        << AtPlaceholder::NameStatusFails << "Unknown Run-Time error : 162";
    QTest::addRow("its lock is not granted") << AtPlaceholder::LockRefused << "Access denied";
    QTest::addRow("another program's file takes its place")
        << AtPlaceholder::ReplacedMeanwhile << "Access denied";
}

void TestFileSystems::placeholderTrouble()
{
    // The save fails with the error met; no placeholder is left at the
    // name, whose empty, private file a later save would take the mode of;
    // and a file that took the placeholder's place is never renamed over.
    QFETCH(AtPlaceholder, fault);
    QFETCH(QString, message);
    TestFolder dir;
    const QString cars = dir.path("cars");
    {
        const PlaceholderTrouble trouble(fault, cars);
        QCOMPARE(save(cars, table(300, 1)), message);
    }
    if (fault == AtPlaceholder::ReplacedMeanwhile) {
        QCOMPARE(readBytes(cars), QByteArray("theirs"));
        QCOMPARE(dir.entries(), QStringList{"cars"});
    } else {
        QCOMPARE(dir.entries(), QStringList());
    }
}

namespace {

// The file system's type as fstatfs gives it, made up for a test.
class FileSystemType final : public InstalledCalls
{
public:
    explicit FileSystemType(qint64 type) : m_type(type) {}
    qint64 fileSystemType(osfile::NativeHandle) override { return m_type; }

private:
    qint64 m_type;
};

} // namespace

void TestFileSystems::networkShares_data()
{
    QTest::addColumn<qint64>("type");
    QTest::addColumn<QString>("message"); // while another process has the file open
    // A local file system: the refused lease says another process has it.
    QTest::addRow("the real one") << qint64(0) << "Access denied";
    QTest::addRow("ext4") << qint64(0xEF53) << "Access denied";
    // A share grants no lease without an oplock or delegation, whoever
    // has the file open: the lock alone decides there.
    QTest::addRow("cifs") << qint64(0xFF534D42) << "";
    QTest::addRow("smb2") << qint64(0xFE534D42) << "";
    QTest::addRow("nfs") << qint64(0x6969) << "";
    // Where statfs's f_type is a signed int (i386, armhf), the magic
    // numbers past 0x7FFFFFFF read as negative.
    QTest::addRow("cifs, as a 32-bit build reads it") << qint64(qint32(0xFF534D42)) << "";
    QTest::addRow("smb2, as a 32-bit build reads it") << qint64(qint32(0xFE534D42)) << "";
}

void TestFileSystems::networkShares()
{
    QFETCH(qint64, type);
    QFETCH(QString, message);
    TestFolder dir;
    const QString cars = dir.path("cars");
    const QByteArray old = table(100, 1);
    writeBytes(cars, old);
    // Another process that has the file open, unlocked, which is what a
    // lease that cannot be had on a share looks like.
    QProcess holder;
    holder.start("sh", {"-c", "exec 3<>\"$0\"; echo open; read line", cars});
    QVERIFY(holder.waitForReadyRead(10000));
    std::optional<FileSystemType> injected;
    if (type != 0)
        injected.emplace(type);

    QByteArray opened;
    QCOMPARE(load(cars, opened), message);
    QCOMPARE(opened, message.isEmpty() ? old : QByteArray());
    const QByteArray fresh = table(50, 2);
    QCOMPARE(save(cars, fresh), message);
    QCOMPARE(readBytes(cars), message.isEmpty() ? fresh : old);

    // A lock is still a lock there.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QProcess locker;
    startHolder(locker, cars);
    QVERIFY(locker.waitForReadyRead(10000));
    QCOMPARE(save(cars, old), QStringLiteral("Access denied"));
    locker.closeWriteChannel();
    QVERIFY(locker.waitForFinished(10000));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestFileSystems test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileio_filesystems.moc"
