// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "limitedcgroup.h"
#include "recordfixtures.h"

#include <QProcess>
#include <QTest>

#include <climits>

using namespace testsupport;

namespace {

// A sparse file: its size is all that is looked at before an Open is
// refused, and each record reads as empty texts and zeros.
bool makeSparseFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(bytes);
}

// The child ends normally, having printed `result` and shown that it goes on.
void expectGoesOn(QProcess &child, const QString &result)
{
    QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit,
             ("crashed: " + child.readAllStandardError().right(2000)).constData());
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()),
             result + QStringLiteral("\ngoes on\n"));
}

QString childProgram()
{
    return QCoreApplication::applicationDirPath() + "/memorychild";
}

} // namespace

// Before the table grows, the memory it needs is compared with what the
// process can have; a shortfall is "Out of memory", never a crash.
class TestMemoryLimit : public QObject
{
    Q_OBJECT

private slots:
    void refusedUnderLimit_data();
    void refusedUnderLimit();
    void paintsWithNoThreadToSpare();
    void refusedInCgroup_data();
    void refusedInCgroup();
    void clipboardUnderLimit_data();
    void clipboardUnderLimit();
    void copyInCgroup_data();
    void copyInCgroup();
};

// The real program in a child process under prlimit: the command that makes
// the table grow is refused, and the program goes on.
void TestMemoryLimit::refusedUnderLimit_data()
{
    QTest::addColumn<QString>("limit"); // prlimit's option
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("command");
    QTest::addColumn<qint64>("size"); // rows, or records in the file
    QTest::addColumn<QString>("result");

    for (const qint64 limit : {qint64(300) << 20, qint64(1) << 30, qint64(3) << 30}) {
        const QByteArray mb = QByteArray::number(limit >> 20) + " MB";
        // Empty rows cost nothing, so every row count fits.
        QTest::addRow("%s, the largest row count", mb.constData())
            << "--as" << limit << "rows" << qint64(INT_MAX) << "ok, 2147483647 rows";
        QTest::addRow("%s, open a big file", mb.constData())
            << "--as" << limit << "open" << limit / 40 << "Out of memory, 5 rows";
        QTest::addRow("%s, open a file that fits", mb.constData())
            << "--as" << limit << "open" << qint64(100'000) << "ok, 100001 rows";
    }
    QTest::addRow("3072 MB, a row count that fits")
        << "--as" << (qint64(3) << 30) << "rows" << qint64(20'000'000) << "ok, 20000000 rows";
    QTest::addRow("1500 MB, a hundred million rows")
        << "--as" << (qint64(1500) << 20) << "rows" << qint64(100'000'000) << "ok, 100000000 rows";
    QTest::addRow("data limit, the largest row count")
        << "--data" << (qint64(300) << 20) << "rows" << qint64(INT_MAX) << "ok, 2147483647 rows";
}

void TestMemoryLimit::refusedUnderLimit()
{
    QFETCH(QString, limit);
    QFETCH(qint64, bytes);
    QFETCH(QString, command);
    QFETCH(qint64, size);
    QFETCH(QString, result);
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer's shadow memory does not fit under these limits");
#endif

    TestFolder folder;
    QString argument = QString::number(size);
    if (command == "open") {
        argument = folder.path("cars");
        QVERIFY(makeSparseFile(argument, size * TElem::Size));
    }
    QProcess child;
    child.start("prlimit",
                {limit + '=' + QString::number(bytes), "--", childProgram(), command, argument});
    expectGoesOn(child, result);
}

// Qt shares large paints out among threads and waits for them. Under a
// stack limit larger than the address space no thread can be made at all:
// the window is painted all the same and the program goes on.
void TestMemoryLimit::paintsWithNoThreadToSpare()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer's shadow memory does not fit under these limits");
#endif
    QProcess child;
    child.start("prlimit", {"--as=" + QString::number(qint64(3) << 30),
                            "--stack=" + QString::number(qint64(4) << 30), "--", childProgram(),
                            "rows", "100"});
    expectGoesOn(child, "ok, 100 rows");
}

// The real program in a child process in a cgroup of its own with a real
// memory limit, as in a container: an Open past the limit is refused
// rather than killed by the kernel, and page cache the kernel would
// reclaim does not count against it.
void TestMemoryLimit::refusedInCgroup_data()
{
    QTest::addColumn<qint64>("records");
    QTest::addColumn<bool>("cacheFirst"); // the cgroup's page cache filled first
    QTest::addColumn<QString>("result");

    QTest::addRow("15 M records (840 MB)")
        << qint64(15'000'000) << false << "Out of memory, 5 rows";
    QTest::addRow("4 M records after reading 1000 MB")
        << qint64(4'000'000) << true << "ok, 4000001 rows";
}

// Skips, or fails under CI, where the cgroup could not be made.
#define REQUIRE_CGROUP(cgroup)                                                                     \
    do {                                                                                           \
        if (!(cgroup).problem().isEmpty()) {                                                       \
            const QByteArray why =                                                                 \
                "No memory cgroup to run in: " + (cgroup).problem().toLocal8Bit();                 \
            /* CI runs as root on a machine that has one. */                                       \
            if (qEnvironmentVariable("CI") == "true")                                              \
                QFAIL(why);                                                                        \
            QSKIP(why);                                                                            \
        }                                                                                          \
    } while (false)

void TestMemoryLimit::refusedInCgroup()
{
    QFETCH(qint64, records);
    QFETCH(bool, cacheFirst);
    QFETCH(QString, result);

    constexpr qint64 Limit = 600 << 20;
    LimitedCgroup cgroup(Limit);
    REQUIRE_CGROUP(cgroup);
    TestFolder folder;
    const QString table = folder.path("cars");
    QVERIFY(makeSparseFile(table, records * TElem::Size));
    if (cacheFirst) {
        // Pages read by a process in the cgroup are charged to it.
        const QString big = folder.path("big");
        QVERIFY(makeSparseFile(big, qint64(1000) << 20));
        // The machine's own reclaim (a busy host taking memory back) can
        // empty the cache as it fills: read it again, a few times at most.
        for (int tries = 0; tries < 3 && cgroup.usage() <= Limit - (64 << 20); ++tries) {
            QProcess cat;
            cat.setStandardOutputFile(QProcess::nullDevice());
            cgroup.start(cat, "cat", {big});
            QVERIFY(cat.waitForFinished(60000));
            QCOMPARE(cat.exitCode(), 0);
        }
        if (cgroup.usage() <= Limit - (64 << 20))
            QSKIP("the machine kept the cgroup's page cache from filling");
    }
    QProcess child;
    cgroup.start(child, childProgram(), {"open", table});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(cgroup.oomKills(), 0);
    expectGoesOn(child, result);
}

// Copy, cut and paste of a whole loaded table through the grid's keys,
// with only a little address space to spare for them: refused with "Out
// of memory", the table and the clipboard as they were; and with room to
// spare, done. The same for Ctrl+Z.
void TestMemoryLimit::clipboardUnderLimit_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<qint64>("spare"); // bytes of address space
    QTest::addColumn<QString>("result");

    // A million rows: 34 MB of text; a paste of them takes about 40 MB of
    // rows. 30 MB leave 14 MB past the budget's reserve.
    const qint64 little = qint64(30) << 20, enough = qint64(400) << 20;
    const QString rows = QStringLiteral("1000001 rows, ");
    const QString loaded = QStringLiteral("first Lada Niva|ABC-123, last Lada Niva, ");
    QTest::addRow("copy, little to spare")
        << "copy" << little << "Out of memory, " + rows + loaded + "clipboard kept";
    QTest::addRow("copy, enough") << "copy" << enough
                                  << "ok, " + rows + loaded + "clipboard Lada Niva";
    QTest::addRow("cut, little to spare")
        << "cut" << little << "Out of memory, " + rows + loaded + "clipboard kept";
    QTest::addRow("cut, enough") << "cut" << enough
                                 << "ok, " + rows + "first |, last , clipboard Lada Niva";
    QTest::addRow("paste, little to spare")
        << "paste" << little << "Out of memory, " + rows + loaded + "clipboard x";
    QTest::addRow("paste, enough")
        << "paste" << enough << "ok, " + rows + "first x|p, last x, clipboard x";
    // Undoing a row count of 1 brings back the rows the history kept; the
    // view costs nothing per row, so a little to spare is enough.
    QTest::addRow("undo, little to spare")
        << "undo" << (qint64(8) << 20) << "ok, " + rows + "then 5 rows, last -";
    QTest::addRow("undo, enough") << "undo" << enough << "ok, " + rows + "then 5 rows, last -";
    // Pasting a million rows into the emptied table takes about 40 MB: only
    // once the history has let the cut rows' 56 MB go. No action fails for
    // the history.
    QTest::addRow("history given up for an action")
        << "reclaim" << (qint64(40) << 20) << "ok, 1000001 rows, steps 2 then 1";
    // Replace all in every row makes a million rows of its own, about
    // 60 MB, before any is written: refused with the table as it was, and
    // the Open's step kept, since giving it up would not have made room.
    QTest::addRow("replace all, little to spare")
        << "replace" << little
        << "Out of memory, " + rows + "first Lada Niva, last Lada Niva, steps 1";
    QTest::addRow("replace all, enough")
        << "replace" << enough << "ok, " + rows + "first Zaz Niva, last Zaz Niva, steps 2";
}

void TestMemoryLimit::clipboardUnderLimit()
{
    QFETCH(QString, command);
    QFETCH(qint64, spare);
    QFETCH(QString, result);
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer's shadow memory does not fit under these limits");
#endif

    TestFolder folder;
    writeBytes(folder.path("cars"),
               record("Lada Niva", 70, 1200, "piros", "ABC-123").repeated(1'000'000));
    QProcess child;
    child.start(childProgram(), {command, folder.path("cars"), QString::number(spare)});
    expectGoesOn(child, result);
}

// Copy of a whole loaded table where the process's cgroup leaves too
// little for its text, as in a container: "Out of memory" with the
// clipboard kept, not the kernel's kill; the address space is unlimited,
// so the allocation itself would not fail.
void TestMemoryLimit::copyInCgroup_data()
{
    QTest::addColumn<qint64>("spare"); // bytes the cgroup may still charge
    QTest::addColumn<QString>("result");
    const QString loaded =
        QStringLiteral("1000001 rows, first Lada Niva|ABC-123, last Lada Niva, ");
    QTest::addRow("little to spare") << qint64(30) << "Out of memory, " + loaded + "clipboard kept";
    QTest::addRow("enough") << qint64(400) << "ok, " + loaded + "clipboard Lada Niva";
}

void TestMemoryLimit::copyInCgroup()
{
    QFETCH(qint64, spare);
    QFETCH(QString, result);
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer's shadow memory does not fit under these limits");
#endif
    // Limited to what the loaded table leaves, once it is loaded.
    LimitedCgroup cgroup(qint64(4) << 30);
    REQUIRE_CGROUP(cgroup);
    TestFolder folder;
    writeBytes(folder.path("cars"),
               record("Lada Niva", 70, 1200, "piros", "ABC-123").repeated(1'000'000));
    QProcess child;
    cgroup.start(child, childProgram(),
                 {"copy", folder.path("cars"), QString::number(spare << 20), cgroup.folder()});
    QVERIFY(child.waitForFinished(120000));
    // Said apart from other crashes: the kernel killed it for the limit.
    QCOMPARE(cgroup.oomKills(), 0);
    expectGoesOn(child, result);
}

QTEST_MAIN(TestMemoryLimit)
#include "tst_mainwindow_memorylimit.moc"
