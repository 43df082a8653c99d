// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "measure.h"

#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "fixtures.h"
#include "grid/tstringgrid.h"
#include "mainwindow/tform1.h"
#include "records/telem.h"
#include "shell/tapplication.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStorageInfo>

#include <algorithm>
#include <cstdio>

// Times the benchmark's works against their baselines and prints the results. Works in this
// process take turns in timedMedians(), while freshRuns() starts this program again with --child
// for each run and reads the number it prints. The figures go to report() or reportRuns(), which
// raise the shared worst ratio, and measured() counts the measures that ended in an Exception;
// main() reads both totals last. Works add their results to sink, which is volatile so that the
// compiler has to keep those writes.
volatile qint64 sink = 0;

namespace {

double worst = 0;
int failed = 0;

} // namespace

qint64 Tables::largest()
{
    // -1 means not asked yet; 0 is an answer too, so a table that was skipped is not tried or
    // announced again.
    if (m_largest >= 0)
        return m_largest;
    m_largest = 0;
    if (quick)
        return 0;
    // As many records as half the memory this process can have holds twice
    // (the table and a baseline's copy), up to the share asked for, and as
    // a quarter of the folder's free space holds (the table, saved, and
    // two copies).
    const qint64 memory = std::min(memorybudget::availableBytes() / 2, memoryShare);
    const qint64 space = QStorageInfo(folder).bytesAvailable() / 4;
    // The last division and multiplication round down to whole millions: room for 57,340,000
    // records gives 57,000,000. With 16 GiB available and a share of 4 GiB, memory is 4 GiB and
    // the table itself gets at most 2 GiB of it.
    const qint64 records = std::min(memory / 2, space) / TElem::Size / 1'000'000 * 1'000'000;
    if (records > large) {
        m_largest = records;
        writeCarFile(largestFile(), records);
        std::printf("%-34s %lld records, %.1f GB\n", "Largest table", records,
                    double(records) * TElem::Size / 1e9);
    } else {
        std::printf("%-34s skipped: memory or disk space for no more than %lld records\n",
                    "Largest table", large);
    }
    return m_largest;
}

QString Tables::largestFile() const
{
    return QDir(folder).filePath(QStringLiteral("largest"));
}

double timeMs(const std::function<void()> &work)
{
    const double start = nowMs();
    work();
    return nowMs() - start;
}

std::vector<double> timedMedians(int runs, const std::vector<std::function<double()>> &works,
                                 const std::function<void()> &untimed)
{
    std::vector<std::vector<double>> times(works.size());
    for (int i = 0; i < runs; ++i) {
        // Calling an empty std::function throws, and `untimed` is empty by default.
        if (untimed)
            untimed();
        // Counts down without w passing below zero inside the body: three works run as 2, 1, 0. A
        // baseline listed last therefore runs first in its round, while the results keep the order
        // of `works`.
        for (size_t w = works.size(); w-- > 0;)
            times[w].push_back(works[w]());
    }
    std::vector<double> result;
    for (const std::vector<double> &t : times)
        result.push_back(median(t));
    return result;
}

std::vector<double> medians(int runs, const std::vector<std::function<void()>> &works,
                            const std::function<void()> &untimed)
{
    std::vector<std::function<double()>> timed;
    // The lambda refers to the element of `works` itself, not to a copy that ends with the loop
    // step, so it stays valid through the call below.
    for (const std::function<void()> &work : works)
        timed.push_back([&work] { return timeMs(work); });
    return timedMedians(runs, timed, untimed);
}

std::pair<double, double> medians(int runs, const std::function<void()> &program,
                                  const std::function<void()> &baseline)
{
    const std::vector<double> m = medians(runs, {program, baseline});
    return {m[0], m[1]};
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // qFatal ends the whole process; measured() catches only an Exception.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

QByteArray sizeName(const char *measure, qint64 records)
{
    // 10,000,000 records give "Open, 10 M" and 100,000 give "Open, 0.1 M".
    return QByteArray(measure) + ", " + QByteArray::number(double(records) / 1e6) + " M";
}

void measured(const QByteArray &name, const std::function<void()> &measure)
{
    try {
        measure();
    } catch (const Exception &e) {
        ++failed;
        // A carriage return in the message would send a terminal back to the start of the line,
        // over what is already printed.
        std::printf("%-34s FAILED: %s\n", name.constData(),
                    qPrintable(QString(e.message()).replace(u'\r', u' ')));
        std::fflush(stdout);
    }
}

int failedMeasures()
{
    return failed;
}

double worstRatio()
{
    return worst;
}

void report(const char *name, double program, double baseline, const char *unit, const char *target,
            bool counts)
{
    const double ratio = program / baseline;
    if (counts)
        worst = std::max(worst, ratio);
    std::printf("%-34s program %10.1f %s  baseline %10.1f %s  ratio %5.2f  (target %s)\n", name,
                program, unit, baseline, unit, ratio, target);
    std::fflush(stdout);
}

// Takes its own copy, so sorting leaves the caller's runs in the order they were made. Runs of 5,
// 3 and 9 give 3, 5 and 9; no runs give three zeros.
Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), median(v), v.back()};
}

void reportRuns(const QByteArray &name, const std::vector<double> &program,
                const std::vector<double> &baseline, const char *target, bool counts)
{
    const Spread p = spread(program);
    const Spread b = spread(baseline);
    const double ratio = p.median / b.median;
    if (counts)
        worst = std::max(worst, ratio);
    std::printf("%-34s program %7.1f ms (%.1f to %.1f)  baseline %7.1f ms (%.1f to %.1f)  "
                "ratio %5.2f  (target %s)\n",
                name.constData(), p.median, p.min, p.max, b.median, b.min, b.max, ratio, target);
    std::fflush(stdout);
}

void reportGrowth(const char *name, double small, double large, double scale)
{
    // A smaller figure of 0 comes from a measure that failed or was skipped, and prints as x0.00
    // instead of dividing by zero.
    std::printf("%-34s %s x%.2f for x%.0f records (target 8 to 12)\n", "  growth", name,
                small > 0 ? large / small : 0.0, scale);
}

double commandMs(const QString &program, const QStringList &args)
{
    QProcess p;
    const double start = nowMs();
    p.start(program, args);
    // -1 waits without limit, where the default would give up after 30 seconds. The exit code
    // means something only after a normal exit, so that is tested first.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return nowMs() - start;
}

std::unique_ptr<TApplication> childApplication()
{
    // Qt keeps referring to argc and argv for as long as the application object lives, so they
    // must outlast this function.
    static int argc = 1;
    static char name[] = "cartable";
    static char *argv[] = {name, nullptr};
    return std::make_unique<TApplication>(argc, argv);
}

void settle()
{
    // Handling one event can post others, such as a repaint after a layout; the later passes take
    // those up. Timers not yet due are not waited for.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

std::unique_ptr<TForm1> shownForm()
{
    // The application object must exist already: a child calls childApplication() first, or the
    // cast yields null and is dereferenced here.
    auto form =
        std::make_unique<TForm1>(*qobject_cast<TApplication *>(QCoreApplication::instance()));
    form->show();
    settle();
    return form;
}

void readyForPaste(TStringGrid *grid, qint64 rows, const QByteArray &text)
{
    grid->setRowCount(1);
    // One row more for the header; the int limits `rows` to 2147483646.
    grid->setRowCount(int(rows + 1));
    grid->history().clear();
    settle();
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), text);
    // The clipboard takes ownership of the object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    grid->setCurrentIndex(grid->model()->index(0, 0));
}

double openMs(const QString &file)
{
    // Built, shown and settled before the clock starts, so that only the opening is timed.
    auto form = shownForm();
    const double start = nowMs();
    form->openTable(file);
    settle();
    return nowMs() - start;
}

QByteArray childOutput(const QStringList &args)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + args);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        // runChild() writes an Exception's text to stderr and exits with 1. A child that exits
        // with 2 for an unknown mode writes nothing, hence the general text.
        throw Exception(error.isEmpty() ? QStringLiteral("its measuring process failed") : error);
    }
    return p.readAllStandardOutput().trimmed();
}

double childValue(const QStringList &args)
{
    return childOutput(args).toDouble();
}

std::vector<std::vector<double>> freshRuns(int runs, const std::vector<QStringList> &children)
{
    std::vector<std::vector<double>> times(children.size());
    for (int i = 0; i < runs; ++i)
        for (size_t c = children.size(); c-- > 0;)
            times[c].push_back(childValue(children[c]));
    return times;
}
