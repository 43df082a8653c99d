// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "filefixtures.h"
#include "fileio/osfile_win_p.h"
#include "fileio/recordfile.h"
#include "tablesaves.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QTest>

#include <memory>
#include <utility>
#include <windows.h>

using namespace testsupport;

// How a save on Windows meets what holds a file for a moment (a virus
// scanner, an indexer) and ReplaceFileW's failures that leave a file under
// another name: no copy is ever lost, and a kept one is named in the error
// as it is spelled, whatever the ANSI code page. The faults are made at
// the file layer's seam.
namespace {

// Saves `bytes` as `save` does while `Calls`, made of `args`, is installed.
template <typename Calls, typename... Args>
QString saveWith(const QString &name, const QByteArray &bytes, Args &&...args)
{
    const Calls calls(std::forward<Args>(args)...);
    return save(name, bytes);
}

enum class Fault {
    HeldTwice,    // a sharing violation, twice, then it goes through
    DeniedTwice,  // access denied, twice, then it goes through
    HeldForGood,  // a sharing violation every time
    OldMovedAway, // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the old file at the backup name
    OldGone,      // ERROR_UNABLE_TO_MOVE_REPLACEMENT: the old file gone
};

// What fails after ReplaceFileW has: nothing, every move of a file (as
// while a scanner holds it), or every move and every sync (a copy cannot
// be made either).
enum class After { AllWorks, MovesFail, MovesAndSyncsFail };

// ReplaceFileW failing as `fault` says, and later calls as `after` says.
class FailingReplace final : public InstalledCalls
{
public:
    FailingReplace(Fault fault, After after) : m_fault(fault), m_after(after) {}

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
        if (m_after != After::AllWorks) {
            ::SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
        return InstalledCalls::rename(from, to, how);
    }
    bool sync(osfile::NativeHandle h) override
    {
        if (m_calls > 0 && m_after == After::MovesAndSyncsFail) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        return InstalledCalls::sync(h);
    }

private:
    Fault m_fault;
    After m_after;
    int m_calls = 0;
};

// ReplaceFileW moves the old file away and fails; another program then
// creates a file at the name. GetFileAttributesW of that name fails with
// `error`: ERROR_FILE_NOT_FOUND where it came just after the look.
class NameTakenMeanwhile final : public InstalledCalls
{
public:
    NameTakenMeanwhile(DWORD error, QByteArray other) : m_error(error), m_other(std::move(other)) {}

    bool replaceFile(const QByteArray &target, const QByteArray &,
                     const QByteArray &backup) override
    {
        if (!InstalledCalls::rename(target, backup, Rename::NoReplace))
            qFatal("cannot move the old file away");
        writeBytes(osfile::decodeName(target), m_other);
        m_target = target;
        ::SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
        return false;
    }
    quint32 fileAttributes(const QByteArray &path) override
    {
        if (path != m_target)
            return InstalledCalls::fileAttributes(path);
        ::SetLastError(m_error);
        return INVALID_FILE_ATTRIBUTES;
    }

private:
    DWORD m_error;
    QByteArray m_other;
    QByteArray m_target;
};

// ReplaceFileW goes through, and then another program holds the old file
// under its backup name, with no sharing of its deletion, for as long as
// this lives: the save cannot delete it.
class OldFileHeld final : public InstalledCalls
{
public:
    ~OldFileHeld() override
    {
        if (m_held != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_held);
    }
    Q_DISABLE_COPY_MOVE(OldFileHeld)
    OldFileHeld() = default;

    bool replaceFile(const QByteArray &target, const QByteArray &replacement,
                     const QByteArray &backup) override
    {
        if (!InstalledCalls::replaceFile(target, replacement, backup))
            return false;
        m_held = ::CreateFileW(osfile::win::wideName(backup).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_held == INVALID_HANDLE_VALUE)
            qFatal("cannot hold the old file");
        return true;
    }

private:
    HANDLE m_held = INVALID_HANDLE_VALUE;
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
Q_DECLARE_METATYPE(After)

class TestWinReplace : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<TestFolder>(); }
    void replaceFails_data();
    void replaceFails();
    void nameTakenMeanwhile_data();
    void nameTakenMeanwhile();
    void undeletableOldFile();
    void keptCopyNamedAsSpelled();
    void killedBetweenReplaceSteps();

private:
    std::unique_ptr<TestFolder> m_dir;
};

void TestWinReplace::replaceFails_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<After>("after");
    QTest::addColumn<QString>("message"); // "" for a save; how it starts otherwise
    QTest::addColumn<QString>("kept");    // where the error says a copy is, in the folder
    QTest::addColumn<bool>("keptIsOld");  // what that copy holds
    QTest::addRow("held a moment") << Fault::HeldTwice << After::AllWorks << ""
                                   << "" << false;
    QTest::addRow("denied a moment") << Fault::DeniedTwice << After::AllWorks << ""
                                     << "" << false;
    QTest::addRow("held for good") << Fault::HeldForGood << After::AllWorks << "Access denied"
                                   << "" << false;
    // The move ReplaceFileW could not make is finished.
    QTest::addRow("old file moved away, the move finished")
        << Fault::OldMovedAway << After::AllWorks << ""
        << "" << false;
    QTest::addRow("old file gone, the move finished") << Fault::OldGone << After::AllWorks << ""
                                                      << "" << false;
    // Where it cannot be finished, no copy is dropped, and the error says
    // where the one that is not in its place went: to a name that no
    // clean-up takes, by a copy where it cannot be moved.
    const QString oldKept =
        "Unknown Run-Time error : 1177\rThe old content could not be written back: it is kept in ";
    const QString newKept =
        "Unknown Run-Time error : 1176\rThe old file is gone; the new content is kept in ";
    QTest::addRow("old file moved away for good")
        << Fault::OldMovedAway << After::MovesFail << oldKept << "cars.before-save" << true;
    QTest::addRow("old file gone, the new one unmovable")
        << Fault::OldGone << After::MovesFail << newKept << "cars.before-save" << false;
    // Where no copy can be made either, the file keeps its name, read-only.
    QTest::addRow("old file gone, the new one neither moved nor copied")
        << Fault::OldGone << After::MovesAndSyncsFail << newKept << "" << false;
}

void TestWinReplace::replaceFails()
{
    QFETCH(Fault, fault);
    QFETCH(After, after);
    QFETCH(QString, message);
    QFETCH(QString, kept);
    QFETCH(bool, keptIsOld);
    const QString cars = m_dir->path("cars");
    const QByteArray old = table(300, 1);
    const QByteArray fresh = table(200, 2);
    writeBytes(cars, old);
    const QString got = saveWith<FailingReplace>(cars, fresh, fault, after);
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
    const QString named = got.mid(message.size());
    if (kept.isEmpty()) {
        QVERIFY2(named.startsWith(m_dir->path(".cars.cartable-save-")), qPrintable(named));
        const DWORD attributes =
            ::GetFileAttributesW(osfile::win::wideName(encoded(named)).c_str());
        QVERIFY(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY));
    } else {
        QCOMPARE(named, m_dir->path(kept));
        QCOMPARE(m_dir->entries(), QStringList{kept});
    }
    QCOMPARE(readBytes(named), keptIsOld ? old : fresh);

    // A later save leaves it: it may be the only copy of what it holds.
    const QByteArray later = table(100, 3);
    QCOMPARE(save(cars, later), QString());
    QCOMPARE(readBytes(cars), later);
    QCOMPARE(readBytes(named), keptIsOld ? old : fresh);
}

void TestWinReplace::nameTakenMeanwhile_data()
{
    QTest::addColumn<DWORD>("error"); // GetFileAttributesW's, of the name
    QTest::addRow("the name cannot be looked at") << DWORD(ERROR_ACCESS_DENIED);
    QTest::addRow("the name looked free") << DWORD(ERROR_FILE_NOT_FOUND);
}

void TestWinReplace::nameTakenMeanwhile()
{
    // ReplaceFileW failed with the old file moved away, and another
    // program's file took the name: neither move may replace it.
    QFETCH(DWORD, error);
    const QString cars = m_dir->path("cars");
    const QByteArray old = table(300, 1);
    const QByteArray other = table(10, 9);
    writeBytes(cars, old);
    const QString got = saveWith<NameTakenMeanwhile>(cars, table(200, 2), error, other);
    QCOMPARE(got, "Unknown Run-Time error : 1177\rThe old content could not be written back: it "
                  "is kept in " +
                      m_dir->path("cars.before-save"));
    QCOMPARE(readBytes(cars), other);
    QCOMPARE(readBytes(m_dir->path("cars.before-save")), old);
    QCOMPARE(m_dir->entries(), QStringList({"cars", "cars.before-save"}));
}

void TestWinReplace::undeletableOldFile()
{
    // The old file stays where ReplaceFileW put it while another program
    // holds it; the next save's clean-up takes it, so that they never pile up.
    const QString cars = m_dir->path("cars");
    writeBytes(cars, table(300, 1));
    QCOMPARE(saveWith<OldFileHeld>(cars, table(200, 2)), QString());
    const QStringList left = m_dir->entries();
    QCOMPARE(left.size(), 2);
    QVERIFY2(left.at(0).startsWith(".cars.cartable-save-") && left.at(0).endsWith(".old"),
             qPrintable(left.at(0)));
    QCOMPARE(readBytes(m_dir->path(left.at(0))), table(300, 1));
    QCOMPARE(save(cars, table(100, 3)), QString());
    QCOMPARE(readBytes(cars), table(100, 3));
    QCOMPARE(m_dir->entries(), QStringList{"cars"});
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
    const QString got = saveWith<FailingSyncs>(cars, table(200, 2));
    const QString copy = folder + QStringLiteral("/cars.before-save");
    QCOMPARE(got, "Unknown Run-Time error : 160\rThe old content could not be written back: it "
                  "is kept in " +
                      copy);
    QCOMPARE(readBytes(copy), old);
}

void TestWinReplace::killedBetweenReplaceSteps()
{
    // ReplaceFileW moves the old file away, then the new one in; killed in
    // between, it leaves no file at the name, the old table in ".old" and
    // the new one in ".tmp". The next save keeps both, under names no
    // clean-up takes.
    const QString cars = m_dir->path("cars");
    const QByteArray old = table(300, 1);
    const QByteArray fresh = table(200, 2);
    writeBytes(m_dir->path(".cars.cartable-save-00000000000000aa.old"), old);
    writeBytes(m_dir->path(".cars.cartable-save-00000000000000bb.tmp"), fresh);
    QCOMPARE(save(cars, table(100, 3)), QString());
    QCOMPARE(readBytes(cars), table(100, 3));
    QCOMPARE(m_dir->entries(), QStringList({"cars", "cars.before-save", "cars.before-save.2"}));
    QCOMPARE(QSet<QByteArray>({readBytes(m_dir->path("cars.before-save")),
                               readBytes(m_dir->path("cars.before-save.2"))}),
             QSet<QByteArray>({old, fresh}));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestWinReplace test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileio_replace_win.moc"
