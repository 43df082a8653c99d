#include "filefixtures.h"
#include "fileio/osfile_win_p.h"
#include "fileio/recordfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <memory>
#include <windows.h>

using namespace testsupport;

// How a save on Windows meets what holds a file for a moment (a virus
// scanner, an indexer) and ReplaceFileW's failures that leave a file under
// another name: no copy is ever lost, and a kept one is named in the error
// as it is spelled, whatever the ANSI code page. The faults are made at
// the file layer's seam.
namespace {

QByteArray table(int count, int tag)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += recordBytes(tag, i);
    return bytes;
}

// Saves `bytes` as the program does; returns the message raised, or "".
QString save(const QString &name, const QByteArray &bytes)
{
    return raisedMessage([&] {
        RecordFile f(RecordSize);
        f.assign(name);
        f.rewrite();
        f.expectRecords(bytes.size() / RecordSize);
        for (qsizetype at = 0; at < bytes.size(); at += RecordSize)
            f.write(bytes.constData() + at);
        f.close();
    });
}

enum class Fault {
    HeldTwice,    // a sharing violation, twice, then it goes through
    DeniedTwice,  // access denied, twice, then it goes through
    HeldForGood,  // a sharing violation every time
    OldMovedAway, // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the old file at the backup name
    OldGone,      // ERROR_UNABLE_TO_MOVE_REPLACEMENT: the old file gone
};

// ReplaceFileW failing as `fault` says; where `movesFail`, every later
// move of a file fails too, as while a scanner holds it.
class FailingReplace final : public InstalledCalls
{
public:
    FailingReplace(Fault fault, bool movesFail) : m_fault(fault), m_movesFail(movesFail) {}

    bool replaceFile(const QByteArray &target, const QByteArray &replacement,
                     const QByteArray &backup) override
    {
        ++m_calls;
        switch (m_fault) {
        case Fault::HeldTwice:
        case Fault::DeniedTwice:
            if (m_calls > 2)
                return InstalledCalls::replaceFile(target, replacement, backup);
            ::SetLastError(m_fault == Fault::HeldTwice ? ERROR_SHARING_VIOLATION
                                                       : ERROR_ACCESS_DENIED);
            return false;
        case Fault::HeldForGood:
            ::SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        case Fault::OldMovedAway:
            if (!InstalledCalls::rename(target, backup, Rename::NoReplace))
                qFatal("cannot move the old file away");
            ::SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
            return false;
        case Fault::OldGone:
            if (!osfile::remove(target))
                qFatal("cannot remove the old file");
            ::SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
            return false;
        }
        return false;
    }
    bool rename(const QByteArray &from, const QByteArray &to, Rename how) override
    {
        if (m_movesFail) {
            ::SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
        return InstalledCalls::rename(from, to, how);
    }

private:
    Fault m_fault;
    bool m_movesFail;
    int m_calls = 0;
};

// Every sync but an old-content copy's fails, as on a failing disk.
class FailingSyncs final : public InstalledCalls
{
public:
    bool sync(osfile::NativeHandle h) override
    {
        wchar_t name[4096] = {};
        const DWORD n = ::GetFinalPathNameByHandleW(HANDLE(h), name, 4096, 0);
        if (QString::fromWCharArray(name, int(n)).contains(u".before-save"))
            return InstalledCalls::sync(h);
        ::SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestWinReplace : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<TestFolder>(); }
    void replaceFails_data();
    void replaceFails();
    void keptCopyNamedAsSpelled();

private:
    std::unique_ptr<TestFolder> m_dir;
};

void TestWinReplace::replaceFails_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("movesFail");
    QTest::addColumn<QString>("message"); // "" for a save; how it starts otherwise
    QTest::addColumn<bool>("keptIsOld");  // what the file the error names holds
    QTest::addRow("held a moment") << Fault::HeldTwice << false << "" << false;
    QTest::addRow("denied a moment") << Fault::DeniedTwice << false << "" << false;
    QTest::addRow("held for good") << Fault::HeldForGood << false << "Access denied" << false;
    // The move ReplaceFileW could not make is finished.
    QTest::addRow("old file moved away, the move finished")
        << Fault::OldMovedAway << false << "" << false;
    QTest::addRow("old file gone, the move finished") << Fault::OldGone << false << "" << false;
    // Where it cannot be finished, no copy is dropped, and the error says
    // where the one that is not in its place went.
    QTest::addRow("old file moved away for good")
        << Fault::OldMovedAway << true
        << "Unknown Run-Time error : 1177\rThe old content could not be written back: it is "
           "kept in "
        << true;
    QTest::addRow("old file gone, the new one unmovable")
        << Fault::OldGone << true
        << "Unknown Run-Time error : 1176\rThe old file is gone; the new content is kept in "
        << false;
}

void TestWinReplace::replaceFails()
{
    QFETCH(Fault, fault);
    QFETCH(bool, movesFail);
    QFETCH(QString, message);
    QFETCH(bool, keptIsOld);
    const QString cars = m_dir->path("cars");
    const QByteArray old = table(300, 1);
    const QByteArray fresh = table(200, 2);
    writeBytes(cars, old);
    QString got;
    {
        const FailingReplace failing(fault, movesFail);
        got = save(cars, fresh);
    }
    if (message.isEmpty()) {
        QCOMPARE(got, QString());
        QCOMPARE(readBytes(cars), fresh);
        QCOMPARE(m_dir->entries(), QStringList{"cars"});
        return;
    }
    QVERIFY2(got.startsWith(message), qPrintable(got));
    if (fault == Fault::HeldForGood) {
        QCOMPARE(got, message);
        QCOMPARE(readBytes(cars), old);
        QCOMPARE(m_dir->entries(), QStringList{"cars"});
        return;
    }
    const QString kept = got.mid(message.size());
    QVERIFY2(kept.startsWith(m_dir->path(".cars.cartable-save-")), qPrintable(kept));
    QCOMPARE(readBytes(kept), keptIsOld ? old : fresh);

    // A later save leaves it: it may be the only copy of what it holds.
    const QByteArray later = table(100, 3);
    QCOMPARE(save(cars, later), QString());
    QCOMPARE(readBytes(cars), later);
    QCOMPARE(readBytes(kept), keptIsOld ? old : fresh);
}

void TestWinReplace::keptCopyNamedAsSpelled()
{
    // A file written in place (it has a second name) in a folder whose name
    // the ANSI code page may lack; the disk fails, so that the old content
    // stays in its copy, named in the error.
    const QString folder = m_dir->path(QStringLiteral("Autók ✓"));
    QVERIFY(QDir().mkpath(folder));
    const QString cars = folder + QStringLiteral("/cars");
    const QByteArray old = table(300, 1);
    writeBytes(cars, old);
    QVERIFY(::CreateHardLinkW(osfile::win::wideName(encoded(folder + "/hard")).c_str(),
                              osfile::win::wideName(encoded(cars)).c_str(), nullptr));
    QString got;
    {
        const FailingSyncs failing;
        got = save(cars, table(200, 2));
    }
    const QString copy = folder + QStringLiteral("/cars.before-save");
    QCOMPARE(got, "Unknown Run-Time error : 160\rThe old content could not be written back: it "
                  "is kept in " +
                      copy);
    QCOMPARE(readBytes(copy), old);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestWinReplace test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileio_replace_win.moc"
