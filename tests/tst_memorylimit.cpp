#include "base/memorybudget.h"
#include "filefixtures.h"

#include <QProcess>
#include <QTest>

using namespace testsupport;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    writeBytes(path, bytes);
}

} // namespace

// Before the table grows, the memory it needs is compared with what the
// process can have; a shortfall is "Out of memory", never a crash.
class TestMemoryLimit : public QObject
{
    Q_OBJECT

private slots:
    void availableBytes_data();
    void availableBytes();
    void refusedUnderLimit_data();
    void refusedUnderLimit();
    void clipboardUnderLimit_data();
    void clipboardUnderLimit();
};

// Each case is a made-up /proc and cgroup tree.
void TestMemoryLimit::availableBytes_data()
{
    QTest::addColumn<QByteArray>("cgroup");        // this process's cgroup, "" for none
    QTest::addColumn<QList<QByteArray>>("limits"); // memory.max and memory.current, outermost first
    QTest::addColumn<qint64>("expected");

    const qint64 machine = (3'000'000 + 24) * qint64(1024); // MemAvailable plus SwapFree
    QTest::addRow("machine only") << QByteArray() << QList<QByteArray>{} << machine;
    QTest::addRow("unlimited cgroup")
        << QByteArray("/a") << QList<QByteArray>{"max", "5000"} << machine;
    QTest::addRow("cgroup limit") << QByteArray("/a") << QList<QByteArray>{"500000000", "100000000"}
                                  << qint64(4e8);
    QTest::addRow("limit of a cgroup above")
        << QByteArray("/a/b") << QList<QByteArray>{"500000000", "100000000", "max", "90000000"}
        << qint64(4e8);
    QTest::addRow("tighter inner cgroup")
        << QByteArray("/a/b")
        << QList<QByteArray>{"500000000", "100000000", "300000000", "250000000"} << qint64(5e7);
    QTest::addRow("cgroup over its limit")
        << QByteArray("/a") << QList<QByteArray>{"100", "200"} << qint64(-100);
}

void TestMemoryLimit::availableBytes()
{
    QFETCH(QByteArray, cgroup);
    QFETCH(QList<QByteArray>, limits);
    QFETCH(qint64, expected);

    TestFolder root;
    writeFile(root.path("proc/meminfo"), "MemTotal:       8000000 kB\n"
                                         "MemFree:         100000 kB\n"
                                         "MemAvailable:   3000000 kB\n"
                                         "SwapTotal:        40000 kB\n"
                                         "SwapFree:            24 kB\n");
    writeFile(root.path("proc/self/statm"), "1000 500 100 10 0 400 0\n");
    writeFile(root.path("proc/self/cgroup"), cgroup.isEmpty() ? "" : "0::" + cgroup + "\n");
    QByteArray folder = "sys/fs/cgroup";
    const QList<QByteArray> names = cgroup.split('/').mid(1);
    for (qsizetype i = 0; i + 1 < limits.size(); i += 2) {
        folder += '/' + names.value(i / 2);
        writeFile(root.path(folder + "/memory.max"), limits[i] + '\n');
        writeFile(root.path(folder + "/memory.current"), limits[i + 1] + '\n');
    }
    QCOMPARE(memorybudget::availableBytes(root.path()), expected);
}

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
        // Past what the limit leaves (at 3 GB, past the rows a grid can have).
        QTest::addRow("%s, row count", mb.constData())
            << "--as" << limit << "rows" << limit / 12 << "Out of memory, 5 rows";
        QTest::addRow("%s, open a big file", mb.constData())
            << "--as" << limit << "open" << limit / 40 << "Out of memory, 5 rows";
        QTest::addRow("%s, open a file that fits", mb.constData())
            << "--as" << limit << "open" << qint64(100'000) << "ok, 100001 rows";
    }
    QTest::addRow("3072 MB, a row count that fits")
        << "--as" << (qint64(3) << 30) << "rows" << qint64(20'000'000) << "ok, 20000000 rows";
    QTest::addRow("1500 MB, a hundred million rows")
        << "--as" << (qint64(1500) << 20) << "rows" << qint64(100'000'000)
        << "Out of memory, 5 rows";
    QTest::addRow("data limit, row count") << "--data" << (qint64(300) << 20) << "rows"
                                           << qint64(25'000'000) << "Out of memory, 5 rows";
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
        // A sparse file: its size is all that is looked at before refusing.
        argument = folder.path("cars");
        QFile file(argument);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size * TElem::Size));
    }
    QProcess child;
    child.start("prlimit",
                {limit + '=' + QString::number(bytes), "--",
                 QCoreApplication::applicationDirPath() + "/memorychild", command, argument});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()),
             result + QStringLiteral("\ngoes on\n"));
}

// Copy, cut and paste of a whole loaded table through the grid's keys,
// with only a little address space to spare for them: refused with "Out
// of memory", the table and the clipboard as they were; and with room to
// spare, done.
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
    child.start(QCoreApplication::applicationDirPath() + "/memorychild",
                {command, folder.path("cars"), QString::number(spare)});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()),
             result + QStringLiteral("\ngoes on\n"));
}

QTEST_MAIN(TestMemoryLimit)
#include "tst_memorylimit.moc"
