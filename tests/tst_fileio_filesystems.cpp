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
class PlainFuse final : public InstalledCalls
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

} // namespace

class TestFileSystems : public QObject
{
    Q_OBJECT

private slots:
    void withoutRenameFlagsOrLinks();
    void nameTakenMeanwhile();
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
