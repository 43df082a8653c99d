// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "base/pagememory.h"
#include "threadcount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>

namespace {

// Creates the parent folders first, as the cgroup files lie several levels deep. A QVERIFY that
// fails here returns from this helper only: the calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
}

// Made-up files under a root folder; a null text is a file that is missing.
using Files = QMap<QByteArray, QByteArray>;

// Lets a row stack the files of several cgroups. `a` is a copy, so neither operand changes; where
// both hold the same path, the text from `b` wins.
Files operator|(Files a, const Files &b)
{
    a.insert(b);
    return a;
}

// `folder` has no leading slash, as it is joined to the temporary root. An argument given as {} is
// a null text, so that file is not written: this is how a row shows a cgroup that lacks its memory
// files.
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
// V1Mount has to stay defined above this line: constants of one source file are initialised in
// order, and this one is built from it.
const QByteArray HybridMounts =
    "32 23 0:29 / /sys/fs/cgroup ro,relatime - tmpfs tmpfs ro,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n" +
    V1Mount + "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

} // namespace

// What each limit on the process leaves, read from /proc and the cgroup
// files: the least of them is what the table may still take.
class TestMemoryBudget : public QObject
{
    Q_OBJECT

private slots:
    void availableBytes_data();
    void availableBytes();
    void reclaimsOnlyWhatMakesItFit_data();
    void reclaimsOnlyWhatMakesItFit();
    void pageBlocks_data();
    void pageBlocks();
};

// Each case is a made-up /proc and cgroup tree.
void TestMemoryBudget::availableBytes_data()
{
    // The column names must match the QFETCH names in availableBytes(), and each row must stream
    // its values in this order and with exactly these types, hence the qint64 casts around the
    // expected sums.
    QTest::addColumn<QByteArray>("cgroup"); // /proc/self/cgroup
    QTest::addColumn<QByteArray>("mounts"); // /proc/self/mountinfo
    QTest::addColumn<Files>("files");
    QTest::addColumn<qint64>("expected");

    // 3'000'024 kB are 3,072,024,576 bytes. It must agree with the meminfo text that
    // availableBytes() writes, and it is the answer wherever no cgroup leaves less.
    const qint64 machine = (3'000'000 + 24) * qint64(1024); // MemAvailable plus SwapFree
    const QByteArray a = "sys/fs/cgroup/a";
    const QByteArray m = "sys/fs/cgroup/memory";
    QTest::addRow("machine only") << QByteArray() << QByteArray() << Files{} << machine;

    QTest::addRow("v2, max") << QByteArray("0::/a\n") << V2Mount << v2(a, "max", "5000") << machine;
    QTest::addRow("v2, limit") << QByteArray("0::/a\n") << V2Mount
                               << v2(a, "500000000", "100000000") << qint64(4e8);
    // 500 million less 450 million used leaves 50 million; the 200 million of inactive_file count
    // as free again, which gives 250 million. The active_file pages are not added.
    QTest::addRow("v2, reclaimable cache")
        << QByteArray("0::/a\n") << V2Mount
        << v2(a, "500000000", "450000000",
              "anon 100000000\nfile 350000000\nactive_file 150000000\ninactive_file 200000000\n")
        << qint64(2.5e8);
    // The inner cgroup sets no limit itself, so the answer comes from its parent: 500 - 100 = 400
    // million.
    QTest::addRow("v2, limit of a cgroup above")
        << QByteArray("0::/a/b\n") << V2Mount
        << (v2(a, "500000000", "100000000") | v2(a + "/b", "max", "90000000")) << qint64(4e8);
    QTest::addRow("v2, tighter inner cgroup")
        << QByteArray("0::/a/b\n") << V2Mount
        << (v2(a, "500000000", "100000000") | v2(a + "/b", "300000000", "250000000"))
        << qint64(5e7);
    // The files of /a/b are missing; the search must go on to /a rather than stop there.
    QTest::addRow("v2, inner cgroup without the controller")
        << QByteArray("0::/a/b\n") << V2Mount
        << (v2(a, "500000000", "100000000") | v2(a + "/b", {}, {})) << qint64(4e8);
    // Usage above the limit gives a negative result, which is not raised to zero.
    QTest::addRow("v2, over its limit")
        << QByteArray("0::/a\n") << V2Mount << v2(a, "100", "200") << qint64(-100);
    QTest::addRow("v2, a container's own top")
        << QByteArray("0::/\n") << V2Mount << v2("sys/fs/cgroup", "600000000", "100000000")
        << qint64(5e8);

    // The total_ line is the one that counts: 600 - 500 + 300 = 400 million. Adding the plain
    // inactive_file of 1 as well would show as one byte too many.
    QTest::addRow("v1, limit, cache of the cgroups below")
        << QByteArray("4:memory:/a\n") << V1Mount
        << v1(m + "/a", "600000000", "500000000",
              "cache 1\ninactive_file 1\ntotal_cache 350000000\ntotal_inactive_file 300000000\n")
        << qint64(4e8);
    QTest::addRow("v1, no total_inactive_file")
        << QByteArray("4:memory:/a\n") << V1Mount
        << v1(m + "/a", "600000000", "500000000", "inactive_file 300000000\n") << qint64(4e8);
    // The huge limit less the usage is still far above the machine's figure, so the machine's
    // figure is the least.
    QTest::addRow("v1, no limit") << QByteArray("4:memory:/a\n") << V1Mount
                                  << v1(m + "/a", "9223372036854771712", "500000000") << machine;
    // The three levels leave 700 million, 200 million and practically no bound, so neither the
    // first nor the last level alone gives the answer.
    QTest::addRow("v1, tightest in the middle")
        << QByteArray("4:memory:/a/b/c\n") << V1Mount
        << (v1(m + "/a", "1000000000", "300000000") | v1(m + "/a/b", "500000000", "300000000") |
            v1(m + "/a/b/c", "9223372036854771712", "100000000"))
        << qint64(2e8);
    QTest::addRow("v1, memory beside other controllers")
        << QByteArray("5:cpu,memory:/a\n3:pids:/a\n")
        << QByteArray("33 32 0:30 / /sys/fs/cgroup/cpu,memory rw - cgroup cgroup rw,cpu,memory\n")
        << v1("sys/fs/cgroup/cpu,memory/a", "600000000", "100000000") << qint64(5e8);
    // The mount shows /docker/abc as its top, so that prefix is taken off the cgroup's path and
    // the files are looked for at the mount point itself.
    QTest::addRow("v1, a container's own cgroup at the mount")
        << QByteArray("4:memory:/docker/abc\n")
        << QByteArray("36 32 0:33 /docker/abc /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n")
        << v1(m, "600000000", "100000000") << qint64(5e8);
    // mountinfo writes a blank as the octal escape \040, which must be decoded before the path is
    // opened.
    QTest::addRow("v1, a blank in the mount point")
        << QByteArray("4:memory:/a\n")
        << QByteArray("36 32 0:33 / /sys/fs/cgroup/my\\040memory rw - cgroup cgroup rw,memory\n")
        << v1("sys/fs/cgroup/my memory/a", "600000000", "100000000") << qint64(5e8);

    QTest::addRow("hybrid, the limit in v1")
        << QByteArray("4:memory:/a\n1:cpu:/\n0::/a\n") << HybridMounts
        << (v1(m + "/a", "600000000", "500000000") | v2("sys/fs/cgroup/unified/a", {}, {}))
        << qint64(1e8);
    // The v1 side leaves 500 million and the v2 side 200 million: both are looked at and the
    // lesser one counts.
    QTest::addRow("hybrid, both limited")
        << QByteArray("4:memory:/a\n0::/a\n") << HybridMounts
        << (v1(m + "/a", "600000000", "100000000") |
            v2("sys/fs/cgroup/unified/a", "300000000", "100000000"))
        << qint64(2e8);
    // The mount shows only /b, while the process is in /a. The files at sys/fs/cgroup/a are a
    // trap: taking them for the process's own would give 100 million.
    QTest::addRow("a cgroup that no mount shows")
        << QByteArray("0::/a\n")
        << QByteArray("30 23 0:26 /b /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n")
        << v2(a, "100000000", "0") << machine;
}

void TestMemoryBudget::availableBytes()
{
    QFETCH(QByteArray, cgroup);
    QFETCH(QByteArray, mounts);
    QFETCH(Files, files);
    QFETCH(qint64, expected);

    // Removed with all its files when the test function returns, also after a failed check.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Only MemAvailable and SwapFree enter the expected sum; the other lines have different
    // values, so that picking a wrong one shows.
    files.insert("proc/meminfo", "MemTotal:       8000000 kB\n"
                                 "MemFree:         100000 kB\n"
                                 "MemAvailable:   3000000 kB\n"
                                 "SwapTotal:        40000 kB\n"
                                 "SwapFree:            24 kB\n");
    files.insert("proc/self/statm", "1000 500 100 10 0 400 0\n");
    // In the "machine only" row this text and the mounts are null, so the loop below leaves both
    // files out.
    files.insert("proc/self/cgroup", cgroup);
    files.insert("proc/self/mountinfo", mounts);
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        if (!file.value().isNull())
            writeFile(root.filePath(QString::fromUtf8(file.key())), file.value());
    QCOMPARE(memorybudget::availableBytes(root.path()), expected);
}

// What the reclaimer keeps (an undo history) is given up only where that
// could make the work fit: for work that cannot fit anyway, nothing goes.
void TestMemoryBudget::reclaimsOnlyWhatMakesItFit_data()
{
    QTest::addColumn<qint64>("reclaimable");
    QTest::addColumn<int>("drops");
    QTest::addRow("too little to free") << qint64(1) << 0;
    // Half the maximum is more than the quarter that the test asks for, so the work seems able to
    // fit, and there is still room to add the available bytes without overflow.
    QTest::addRow("enough to free, as far as it knows")
        << std::numeric_limits<qint64>::max() / 2 << 3;
}

void TestMemoryBudget::reclaimsOnlyWhatMakesItFit()
{
    QFETCH(qint64, reclaimable);
    QFETCH(int, drops);
    int left = 3, dropped = 0;
    // The first callback drops one item per call and returns false once none is left; the second
    // only claims an amount. As nothing is really freed, require() still throws after all three
    // drops.
    memorybudget::setReclaimer(
        [&] {
            if (left == 0)
                return false;
            --left;
            ++dropped;
            return true;
        },
        [&] { return reclaimable; });
    // The callbacks refer to locals of this function, so they must be unset on every way out, a
    // failed check included. Declared after those locals, the guard runs before they are gone.
    const auto reset = qScopeGuard([] { memorybudget::setReclaimer({}, {}); });
    // More than any machine has.
    QVERIFY_THROWS_EXCEPTION(EOutOfMemory,
                             memorybudget::require(std::numeric_limits<qint64>::max() / 4));
    QCOMPARE(dropped, drops);
}

void TestMemoryBudget::pageBlocks_data()
{
    QTest::addColumn<qsizetype>("bytes");
    // Below, at and past the sizes whose pages are taken by threads, in
    // parts that end off a page and off the block.
    for (const qsizetype bytes :
         {qsizetype(0), qsizetype(1), qsizetype(4095), (qsizetype(8) << 20) - 1,
          qsizetype(16) << 20, (qsizetype(24) << 20) + 4097, (qsizetype(100) << 20) + 56})
        QTest::addRow("%lld bytes", qlonglong(bytes)) << bytes;
}

// A block is zeroed and writable to its last byte, and the threads that
// took its pages are gone when it is handed out.
void TestMemoryBudget::pageBlocks()
{
    QFETCH(qsizetype, bytes);
    // Counted before the allocation, as the baseline for the check that no helper thread is left.
    const int threads = testsupport::threadCount();
    const pagememory::Block block = pagememory::allocateBlock(size_t(bytes));
    // Holds for the row of 0 bytes too: an empty block is still not null.
    QVERIFY(block);
    QCOMPARE(testsupport::threadCount(), threads);
    QVERIFY(std::all_of(block.get(), block.get() + bytes, [](char c) { return c == 0; }));
    // With 0 bytes there is no last byte, and the index would be -1. With 1 byte both writes hit
    // the same one.
    if (bytes > 0) {
        block[0] = 1;
        block[bytes - 1] = 1;
    }
}

QTEST_GUILESS_MAIN(TestMemoryBudget)
#include "tst_base.moc"
