#include "base/memorybudget.h"
#include "filefixtures.h"
#include "limitedcgroup.h"

#include <QProcess>
#include <QTest>

using namespace testsupport;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    writeBytes(path, bytes);
}

// Made-up files under a root folder; a null text is a file that is missing.
using Files = QMap<QByteArray, QByteArray>;

Files operator|(Files a, const Files &b)
{
    a.insert(b);
    return a;
}

Files v2(const QByteArray &folder, const QByteArray &max, const QByteArray &current,
         const QByteArray &stat = {})
{
    return {{folder + "/memory.max", max},
            {folder + "/memory.current", current},
            {folder + "/memory.stat", stat}};
}

Files v1(const QByteArray &folder, const QByteArray &limit, const QByteArray &usage,
         const QByteArray &stat = {})
{
    return {{folder + "/memory.limit_in_bytes", limit},
            {folder + "/memory.usage_in_bytes", usage},
            {folder + "/memory.stat", stat}};
}

// Lines of /proc/self/mountinfo.
const QByteArray V2Mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid,relatime shared:4 - cgroup2 "
                           "cgroup2 rw,nsdelegate\n";
const QByteArray V1Mount =
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n";
const QByteArray HybridMounts =
    "32 23 0:29 / /sys/fs/cgroup ro,relatime - tmpfs tmpfs ro,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n" +
    V1Mount + "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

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
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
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
    void availableBytes_data();
    void availableBytes();
    void refusedUnderLimit_data();
    void refusedUnderLimit();
    void refusedInCgroup_data();
    void refusedInCgroup();
    void clipboardUnderLimit_data();
    void clipboardUnderLimit();
    void copyInCgroup_data();
    void copyInCgroup();
};

// Each case is a made-up /proc and cgroup tree.
void TestMemoryLimit::availableBytes_data()
{
    QTest::addColumn<QByteArray>("cgroup"); // /proc/self/cgroup
    QTest::addColumn<QByteArray>("mounts"); // /proc/self/mountinfo
    QTest::addColumn<Files>("files");
    QTest::addColumn<qint64>("expected");

    const qint64 machine = (3'000'000 + 24) * qint64(1024); // MemAvailable plus SwapFree
    const QByteArray a = "sys/fs/cgroup/a";
    const QByteArray m = "sys/fs/cgroup/memory";
    QTest::addRow("machine only") << QByteArray() << QByteArray() << Files{} << machine;

    QTest::addRow("v2, max") << QByteArray("0::/a\n") << V2Mount << v2(a, "max", "5000") << machine;
    QTest::addRow("v2, limit") << QByteArray("0::/a\n") << V2Mount
                               << v2(a, "500000000", "100000000") << qint64(4e8);
    QTest::addRow("v2, reclaimable cache")
        << QByteArray("0::/a\n") << V2Mount
        << v2(a, "500000000", "450000000",
              "anon 100000000\nfile 350000000\nactive_file 150000000\ninactive_file 200000000\n")
        << qint64(2.5e8);
    QTest::addRow("v2, limit of a cgroup above")
        << QByteArray("0::/a/b\n") << V2Mount
        << (v2(a, "500000000", "100000000") | v2(a + "/b", "max", "90000000")) << qint64(4e8);
    QTest::addRow("v2, tighter inner cgroup")
        << QByteArray("0::/a/b\n") << V2Mount
        << (v2(a, "500000000", "100000000") | v2(a + "/b", "300000000", "250000000"))
        << qint64(5e7);
    QTest::addRow("v2, inner cgroup without the controller")
        << QByteArray("0::/a/b\n") << V2Mount
        << (v2(a, "500000000", "100000000") | v2(a + "/b", {}, {})) << qint64(4e8);
    QTest::addRow("v2, over its limit")
        << QByteArray("0::/a\n") << V2Mount << v2(a, "100", "200") << qint64(-100);
    QTest::addRow("v2, a container's own top")
        << QByteArray("0::/\n") << V2Mount << v2("sys/fs/cgroup", "600000000", "100000000")
        << qint64(5e8);

    QTest::addRow("v1, limit, cache of the cgroups below")
        << QByteArray("4:memory:/a\n") << V1Mount
        << v1(m + "/a", "600000000", "500000000",
              "cache 1\ninactive_file 1\ntotal_cache 350000000\ntotal_inactive_file 300000000\n")
        << qint64(4e8);
    QTest::addRow("v1, no total_inactive_file")
        << QByteArray("4:memory:/a\n") << V1Mount
        << v1(m + "/a", "600000000", "500000000", "inactive_file 300000000\n") << qint64(4e8);
    QTest::addRow("v1, no limit") << QByteArray("4:memory:/a\n") << V1Mount
                                  << v1(m + "/a", "9223372036854771712", "500000000") << machine;
    QTest::addRow("v1, tightest in the middle")
        << QByteArray("4:memory:/a/b/c\n") << V1Mount
        << (v1(m + "/a", "1000000000", "300000000") | v1(m + "/a/b", "500000000", "300000000") |
            v1(m + "/a/b/c", "9223372036854771712", "100000000"))
        << qint64(2e8);
    QTest::addRow("v1, memory beside other controllers")
        << QByteArray("5:cpu,memory:/a\n3:pids:/a\n")
        << QByteArray("33 32 0:30 / /sys/fs/cgroup/cpu,memory rw - cgroup cgroup rw,cpu,memory\n")
        << v1("sys/fs/cgroup/cpu,memory/a", "600000000", "100000000") << qint64(5e8);
    QTest::addRow("v1, a container's own cgroup at the mount")
        << QByteArray("4:memory:/docker/abc\n")
        << QByteArray("36 32 0:33 /docker/abc /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n")
        << v1(m, "600000000", "100000000") << qint64(5e8);
    QTest::addRow("v1, a blank in the mount point")
        << QByteArray("4:memory:/a\n")
        << QByteArray("36 32 0:33 / /sys/fs/cgroup/my\\040memory rw - cgroup cgroup rw,memory\n")
        << v1("sys/fs/cgroup/my memory/a", "600000000", "100000000") << qint64(5e8);

    QTest::addRow("hybrid, the limit in v1")
        << QByteArray("4:memory:/a\n1:cpu:/\n0::/a\n") << HybridMounts
        << (v1(m + "/a", "600000000", "500000000") | v2("sys/fs/cgroup/unified/a", {}, {}))
        << qint64(1e8);
    QTest::addRow("hybrid, both limited")
        << QByteArray("4:memory:/a\n0::/a\n") << HybridMounts
        << (v1(m + "/a", "600000000", "100000000") |
            v2("sys/fs/cgroup/unified/a", "300000000", "100000000"))
        << qint64(2e8);
    QTest::addRow("a cgroup that no mount shows")
        << QByteArray("0::/a\n")
        << QByteArray("30 23 0:26 /b /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n")
        << v2(a, "100000000", "0") << machine;
}

void TestMemoryLimit::availableBytes()
{
    QFETCH(QByteArray, cgroup);
    QFETCH(QByteArray, mounts);
    QFETCH(Files, files);
    QFETCH(qint64, expected);

    TestFolder root;
    files.insert("proc/meminfo", "MemTotal:       8000000 kB\n"
                                 "MemFree:         100000 kB\n"
                                 "MemAvailable:   3000000 kB\n"
                                 "SwapTotal:        40000 kB\n"
                                 "SwapFree:            24 kB\n");
    files.insert("proc/self/statm", "1000 500 100 10 0 400 0\n");
    files.insert("proc/self/cgroup", cgroup);
    files.insert("proc/self/mountinfo", mounts);
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        if (!file.value().isNull())
            writeFile(root.path(QString::fromUtf8(file.key())), file.value());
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
        argument = folder.path("cars");
        QVERIFY(makeSparseFile(argument, size * TElem::Size));
    }
    QProcess child;
    child.start("prlimit",
                {limit + '=' + QString::number(bytes), "--", childProgram(), command, argument});
    expectGoesOn(child, result);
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
        QProcess cat;
        cat.setStandardOutputFile(QProcess::nullDevice());
        cgroup.start(cat, "cat", {big});
        QVERIFY(cat.waitForFinished(60000));
        QCOMPARE(cat.exitCode(), 0);
        QVERIFY2(cgroup.usage() > Limit - (64 << 20), "the cgroup's page cache did not fill");
    }
    QProcess child;
    cgroup.start(child, childProgram(), {"open", table});
    expectGoesOn(child, result);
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
    expectGoesOn(child, result);
}

QTEST_MAIN(TestMemoryLimit)
#include "tst_memorylimit.moc"
