// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
//
// Open, each run in a fresh process, as a user's first Open meets fresh
// memory: from the command through the window until its event loop answers
// again, against reading the file into one buffer of fresh pages.

#include "baseline.h"
#include "fixtures.h"
#include "grid/tstringgrid.h"
#include "groups.h"
#include "mainwindow/tform1.h"
#include "measure.h"
#include "shell/tapplication.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// From Open to the window answering the next event: what the user waits.
double feltOpenMs(const QString &file)
{
    const std::unique_ptr<TApplication> app = childApplication();
    auto form = shownForm();
    const double start = nowMs();
    form->openTable(file);
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    return nowMs() - start;
}

QStringList child(const char *mode, const QString &file)
{
    return {QStringLiteral("open"), QString::fromLatin1(mode), file};
}

// Open against the buffer read and, where `full`, a bare decode; the
// Open's median.
double openLine(qint64 records, const QString &file, int runs, bool full)
{
    std::vector<QStringList> children{child("window", file), child("buffer", file)};
    if (full)
        children.push_back(child("decode", file));
    const std::vector<std::vector<double>> times = freshRuns(runs, children);
    reportRuns(sizeName("Open", records), times[0], times[1], "<= 1.0");
    if (full)
        reportRuns("  against a bare decode", times[0], times[2], "none", false);
    return spread(times[0]).median;
}

// The share of the file's pages in the page cache.
double cachedShare(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return 1;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size_t(st.st_size) + page - 1) / page);
    double share = 1;
    if (::mincore(map, size_t(st.st_size), resident.data()) == 0)
        share = double(std::count_if(resident.begin(), resident.end(),
                                     [](unsigned char r) { return r & 1; })) /
                double(resident.size());
    ::munmap(map, size_t(st.st_size));
    return share;
}

// Empties the page cache (only root may); false where it may not, or where
// the file stays cached all the same.
bool dropPageCache(const QString &file)
{
    {
        QFile f(file); // its pages must be clean to be dropped
        if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0)
            return false;
    }
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (!drop.open(QIODevice::WriteOnly) || drop.write("3\n") != 2)
        return false;
    drop.close();
    return cachedShare(file) < 0.01;
}

// Open with nothing of the file in the page cache, against a cold read of
// it by dd (1 MB blocks), both from a cache dropped just before.
double coldOpen(qint64 records, const QString &file)
{
    const QByteArray name = sizeName("Open from a cold cache", records);
    const QString dd = QStandardPaths::findExecutable(QStringLiteral("dd"));
    if (dd.isEmpty()) {
        std::printf("%-34s skipped: no dd to compare with\n", name.constData());
        return 0;
    }
    std::vector<double> program, baseline;
    for (int i = 0; i < 5; ++i) {
        if (!dropPageCache(file)) {
            std::printf("%-34s skipped: only root may drop the page cache\n", name.constData());
            return 0;
        }
        baseline.push_back(
            commandMs(dd, {"if=" + file, QStringLiteral("of=/dev/null"), QStringLiteral("bs=1M")}));
        dropPageCache(file);
        program.push_back(childValue(child("window", file)));
    }
    reportRuns(name, program, baseline, "<= 1.1");
    // What the grid itself takes for as many rows, with no file at all.
    std::vector<double> rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back(
            childValue({QStringLiteral("open"), QStringLiteral("rows"), QString::number(records)}));
    std::printf("%-34s %.1f ms of it the grid's row count alone\n", "", spread(rows).median);
    return spread(program).median;
}

} // namespace

void openMeasures(Tables &tables)
{
    double opened[2] = {};
    int at = 0;
    for (const auto &[records, file] :
         {std::pair{tables.small, tables.smallFile}, {tables.large, tables.largeFile}}) {
        measured(sizeName("Open", records), [&] { opened[at] = openLine(records, file, 5, true); });
        ++at;
    }
    reportGrowth("open", opened[0], opened[1], double(tables.large) / double(tables.small));
    if (const qint64 largest = tables.largest())
        measured(sizeName("Open", largest),
                 [&] { openLine(largest, tables.largestFile(), 3, false); });
}

void coldMeasures(Tables &tables)
{
    double opened[2] = {};
    int at = 0;
    for (const auto &[records, file] :
         {std::pair{tables.small, tables.smallFile}, {tables.large, tables.largeFile}}) {
        measured(sizeName("Open from a cold cache", records),
                 [&] { opened[at] = coldOpen(records, file); });
        ++at;
    }
    reportGrowth("open from a cold cache", opened[0], opened[1],
                 double(tables.large) / double(tables.small));
}

int openChild(const QStringList &args)
{
    const QString mode = args.value(0);
    const QString file = args.value(1);
    double ms = 0;
    if (mode == "window") {
        ms = feltOpenMs(file);
    } else if (mode == "buffer") {
        FileBuffer buffer;
        ms = timeMs([&] { buffer = bufferRead(file); });
        sink = sink + buffer.lengths;
    } else if (mode == "decode") {
        std::vector<BareRow> rows;
        ms = timeMs([&] { rows = bareRead(file); });
        sink = sink + qint64(rows.size());
    } else if (mode == "rows") {
        const std::unique_ptr<TApplication> app = childApplication();
        auto form = shownForm();
        ms = timeMs([&] {
            form->StringGrid1->setRowCount(int(file.toLongLong() + 1));
            settle();
        });
    } else {
        return 2;
    }
    std::printf("%.2f\n", ms);
    return 0;
}
