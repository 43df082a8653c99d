// Measures Open, Save, memory, row counts and start-up of the program,
// each against a bare baseline in the same run, and prints the ratios.
//
//   cartable_bench [--quick] [--memory GB]
//                 (--quick: 100,000 and 1,000,000 records, and no largest
//                 table; --memory: the most the largest table may take, 4 GB
//                 unless told)
//   cartable_bench --clipboard    (the clipboard measures only)
//   cartable_bench --undo         (the undo measures only)
//   cartable_bench --view         (the view measures only)
//   cartable_bench --open         (Open at both sizes only)
//   cartable_bench --cold         (Open from a cold cache only; as root)
//   cartable_bench --find         (find and replace all only)
//
// A measure that meets an error of the program's (an "Access denied" while
// another program holds one of its files) prints it on its line, and the
// others go on; the exit status is 1 then.

#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "baseline.h"
#include "findbench.h"
#include "fixtures.h"
#include "mainwindow/tform1.h"
#include "records/telem.h"
#include "rows.h"
#include "shell/tapplication.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <map>
#include <span>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double timeMs(const std::function<void()> &work)
{
    const double start = nowMs();
    work();
    return nowMs() - start;
}

// Interleaves them so that all see the same machine; each says how long
// it took. `untimed` runs before each round.
std::vector<double> timedMedians(int runs, const std::vector<std::function<double()>> &works,
                                 const std::function<void()> &untimed = {})
{
    std::vector<std::vector<double>> times(works.size());
    for (int i = 0; i < runs; ++i) {
        if (untimed)
            untimed();
        for (size_t w = works.size(); w-- > 0;)
            times[w].push_back(works[w]());
    }
    std::vector<double> result;
    for (const std::vector<double> &t : times)
        result.push_back(median(t));
    return result;
}

// The same for works timed whole.
std::vector<double> medians(int runs, const std::vector<std::function<void()>> &works,
                            const std::function<void()> &untimed = {})
{
    std::vector<std::function<double()>> timed;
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

volatile qint64 sink = 0;

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

double worst = 0;
int failedMeasures = 0;

// Runs one measure. An error that the program raises on one of the
// benchmark's own files (an "Access denied" while another program holds
// it) ends that measure alone: its line says so, and the others go on.
void measured(const QByteArray &name, const std::function<void()> &measure)
{
    try {
        measure();
    } catch (const Exception &e) {
        ++failedMeasures;
        std::printf("%-34s FAILED: %s\n", name.constData(),
                    qPrintable(QString(e.message()).replace(u'\r', u' ')));
        std::fflush(stdout);
    }
}

void report(const char *name, double program, double baseline, const char *unit, const char *target,
            bool counts = true)
{
    const double ratio = program / baseline;
    if (counts)
        worst = std::max(worst, ratio);
    std::printf("%-34s program %10.1f %s  baseline %10.1f %s  ratio %5.2f  (target %s)\n", name,
                program, unit, baseline, unit, ratio, target);
    std::fflush(stdout);
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

std::unique_ptr<TForm1> shownForm()
{
    auto form =
        std::make_unique<TForm1>(*qobject_cast<TApplication *>(QCoreApplication::instance()));
    form->show();
    settle();
    return form;
}

// The form, and the table's memory with it, goes after the clock stops.
double openMs(const QString &file)
{
    auto form = shownForm();
    const double start = nowMs();
    form->openTable(file);
    settle();
    return nowMs() - start;
}

// Ctrl+A and then Ctrl+C or Ctrl+X on the loaded table, each against the
// bare formatting loop, with how much the peak resident memory grows; or
// Ctrl+V of the table's text into as many empty rows, against a bare
// parse. Prints the medians.
int clipboardChild(const QString &mode, const QString &file)
{
    const QByteArray records = fileBytes(file);
    auto form = shownForm();
    TStringGrid *grid = form->StringGrid1;
    grid->setFocus();
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(grid, key, Qt::ControlModifier);
        settle();
    };
    const auto clipboardBytes = [] {
        return QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain"));
    };
    constexpr int Runs = 3;
    if (mode == "paste") {
        form->openTable(file);
        press(Qt::Key_A);
        press(Qt::Key_C);
        const QByteArray text = clipboardBytes();
        std::vector<double> program, baseline;
        for (int i = 0; i < Runs; ++i) {
            grid->setRowCount(1);
            grid->setRowCount(records.size() / TElem::Size + 1);
            settle();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            program.push_back(timeMs([&] { press(Qt::Key_V); }));
            std::vector<std::unique_ptr<char[]>> rows;
            baseline.push_back(timeMs([&] { rows = bareParse(text); }));
            sink = sink + qint64(rows.size());
        }
        std::printf("%.1f %.1f %s\n", median(program), median(baseline),
                    grid->Cells(0, grid->RowCount() - 1).constData());
        return 0;
    }
    std::vector<double> copy, cut, baseline;
    double copyPeak = 0, cutPeak = 0, textBytes = 0;
    for (int i = 0; i < Runs; ++i) {
        BareText bare;
        baseline.push_back(timeMs([&] { bare = bareFormat(records); }));
        textBytes = double(bare.size);
        bare = BareText();
        for (const auto &[key, times, peak] :
             {std::tuple{Qt::Key_C, &copy, &copyPeak}, std::tuple{Qt::Key_X, &cut, &cutPeak}}) {
            QGuiApplication::clipboard()->clear();
            form->openTable(file);
            press(Qt::Key_A);
            malloc_trim(0);
            const qint64 before = residentBytes();
            resetPeakResident();
            times->push_back(timeMs([&] { press(key); }));
            *peak = std::max(*peak, double(peakResidentBytes() - before));
            if (clipboardBytes().size() != bare.size && bare.size)
                qFatal("the clipboard's text is not the bare loop's");
        }
    }
    std::printf("%.1f %.1f %.1f %.2f %.2f %.0f\n", median(copy), median(cut), median(baseline),
                copyPeak / textBytes, cutPeak / textBytes, textBytes);
    return 0;
}

// The slowest of the grid's scroll steps on the table shown: keys, the
// scroll bar dragged to the middle and to the end, an edit of the last row.
double slowestScrollStep(TStringGrid *grid)
{
    grid->setFocus();
    double slowest = 0;
    const auto step = [&](const std::function<void()> &input) {
        const double start = nowMs();
        input();
        settle();
        grid->viewport()->repaint();
        slowest = std::max(slowest, nowMs() - start);
    };
    QScrollBar *bar = grid->verticalScrollBar();
    const auto drag = [bar](int value) {
        bar->setSliderDown(true);
        bar->setSliderPosition(value);
        bar->setSliderDown(false);
    };
    step([&] { QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier); });
    step([&] { QTest::keyClick(grid, Qt::Key_PageUp); });
    step([&] { QTest::keyClick(grid, Qt::Key_PageDown); });
    step([&] { QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier); });
    step([&] { drag(bar->maximum() / 2); });
    step([&] { drag(bar->maximum()); });
    step([&] { QTest::keyClick(grid, Qt::Key_Down); });
    step([&] { QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier); });
    step([&] { QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier); });
    for (const char c : QByteArray("Lada"))
        step([&] { QTest::keyClick(QApplication::focusWidget(), c); });
    step([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
    return slowest;
}

// Opens the table in a fresh process: the bytes it takes per record, the
// Open's time and the slowest scroll step. Prints them.
int viewChild(const QString &file)
{
    auto form = shownForm();
    malloc_trim(0);
    const qint64 before = residentBytes();
    const double open = timeMs([&] {
        form->openTable(file);
        settle();
    });
    const int records = form->StringGrid1->RowCount() - 1;
    const double perRecord = double(residentBytes() - before) / double(records);
    const double slowest = slowestScrollStep(form->StringGrid1);
    std::printf("%.2f %.1f %.1f %d\n", perRecord, open, slowest, records);
    return 0;
}

// Each step on the larger table, then Ctrl+Z and Ctrl+Y, through the
// grid's keys: the step's time, the undo's and the redo's, the history's
// bytes once the step is done and the bytes the step changed. Prints one
// line of these five for each step.
int undoChild(const QString &largeFile, const QString &smallFile)
{
    auto form = shownForm();
    TStringGrid *grid = form->StringGrid1;
    grid->setFocus();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(grid, key, modifiers);
        settle();
    };
    const qint64 largeBytes = fileBytes(largeFile).size();
    // What the table shows, to tell that each key did its work.
    const auto shown = [&] {
        const int last = grid->RowCount() - 1;
        return QByteArray::number(last) + ' ' + (last > 0 ? grid->Cells(0, last) : "") + ' ' +
               QByteArray::number(grid->history().index());
    };
    const auto measure = [&](const char *name, const std::function<void()> &step, qint64 changed) {
        const QByteArray before = shown();
        const double stepMs = timeMs([&] {
            step();
            settle();
        });
        const QByteArray after = shown();
        const qint64 history = grid->history().bytes();
        const double undoMs = timeMs([&] { press(Qt::Key_Z); });
        if (shown() != before)
            qFatal("%s: the undo shows %s, not %s", name, shown().constData(), before.constData());
        const double redoMs = timeMs([&] { press(Qt::Key_Y); });
        if (shown() != after)
            qFatal("%s: the redo shows %s, not %s", name, shown().constData(), after.constData());
        std::printf("%s %.1f %.1f %.1f %lld %lld\n", name, stepMs, undoMs, redoMs, history,
                    changed);
        std::fflush(stdout);
    };

    // The paste's text first, while the table is small.
    form->openTable(smallFile);
    press(Qt::Key_A);
    press(Qt::Key_C);
    const QByteArray text = QGuiApplication::clipboard()->mimeData()->data("text/plain");
    const int pasteRows = grid->RowCount() - 1;

    form->openTable(largeFile);
    settle();
    grid->history().clear();
    measure(
        "cut",
        [&] {
            press(Qt::Key_A);
            press(Qt::Key_X);
        },
        largeBytes);
    // Each step starts from the loaded table again.
    const auto back = [&] {
        press(Qt::Key_Z);
        grid->history().clear();
    };
    back();
    QGuiApplication::clipboard()->clear();
    measure(
        "rowcount", [&] { grid->setRowCount(1); }, largeBytes);
    back();
    measure(
        "open", [&] { form->openTable(largeFile); }, largeBytes);
    back();
    // The other way: empty rows added, which change no bytes.
    grid->setRowCount(1);
    grid->history().clear();
    measure(
        "grow", [&] { grid->setRowCount(largeBytes / TElem::Size + 1); }, 0);
    back();

    grid->setRowCount(1);
    grid->setRowCount(pasteRows + 1);
    grid->history().clear();
    settle();
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), text);
    QGuiApplication::clipboard()->setMimeData(mime);
    grid->setCurrentIndex(grid->model()->index(0, 0));
    measure(
        "paste", [&] { press(Qt::Key_V); }, text.size());
    return 0;
}

// Child processes: memory and start-up are measured in a fresh process.
int child(const QString &mode, const QString &file)
{
    if (mode == "mem-baseline") {
        malloc_trim(0);
        const qint64 before = residentBytes();
        const std::vector<BareRow> rows = bareRead(file);
        std::printf("%.1f\n", double(residentBytes() - before) / double(rows.size()));
        return 0;
    }
    int argc = 1;
    char name[] = "cartable";
    char *argv[] = {name, nullptr};
    if (mode == "rowcount") {
        TApplication app(argc, argv);
        auto form = shownForm();
        TStringGrid *grid = form->StringGrid1;
        const qint64 rows = file.toLongLong();
        const auto [p, b] = medians(
            3,
            [&] {
                grid->setRowCount(rows);
                settle();
                grid->setRowCount(5);
                settle();
            },
            [&] {
                std::vector<void *> v;
                v.resize(size_t(rows));
                v.back() = &v;
                sink = sink + qint64(v.size());
                v.resize(5);
                v.shrink_to_fit();
            });
        std::printf("%.1f %.1f\n", p, b);
        return 0;
    }
    if (mode == "clipboard" || mode == "paste") {
        TApplication app(argc, argv);
        return clipboardChild(mode, file);
    }
    if (mode == "view") {
        TApplication app(argc, argv);
        return viewChild(file);
    }
    if (mode == "undo") {
        TApplication app(argc, argv);
        const QStringList files = file.split('|');
        return undoChild(files.value(0), files.value(1));
    }
    if (mode == "mem-grid") {
        TApplication app(argc, argv);
        auto form = shownForm();
        malloc_trim(0);
        const qint64 before = residentBytes();
        form->openTable(file);
        settle();
        std::printf("%.1f\n",
                    double(residentBytes() - before) / double(form->StringGrid1->RowCount() - 1));
        return 0;
    }
    // Start-up: from the parent's clock reading to the first exposed window.
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QWidget> window;
    if (mode == "startup-program") {
        app = std::make_unique<TApplication>(argc, argv);
        static_cast<TApplication *>(app.get())->CreateForm(Form1);
        window.reset(Form1);
        window->show();
    } else {
        app = std::make_unique<QApplication>(argc, argv);
        window = std::make_unique<QWidget>();
        window->resize(370, 193);
        if (mode == "startup-label") // the same, with the font set-up any text needs
            new QLabel(QStringLiteral("StringGrid kezelése"), window.get());
        window->show();
    }
    while (!window->windowHandle() || !window->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    std::printf("%.3f\n", nowMs());
    std::fflush(stdout);
    std::_Exit(0);
}

// What a measuring child printed; an error it raised (see main) is raised
// here again, for the measure it was part of.
QByteArray childOutput(const QStringList &args)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        throw Exception(error.isEmpty() ? QStringLiteral("its measuring process failed") : error);
    }
    return p.readAllStandardOutput().trimmed();
}

double childValue(const QStringList &args)
{
    return childOutput(args).toDouble();
}

double startupMs(const char *mode)
{
    const double start = nowMs();
    return childValue({"--child", mode}) - start;
}

// Each in a fresh process.
void clipboardMeasures(const QString &largeFile, const QString &smallFile)
{
    const QList<QByteArray> c = childOutput({"--child", "clipboard", largeFile}).split(' ');
    report("Ctrl+A Ctrl+C, more records", c.value(0).toDouble(), c.value(2).toDouble(), "ms",
           "<= 2");
    report("Ctrl+A Ctrl+X, more records", c.value(1).toDouble(), c.value(2).toDouble(), "ms",
           "<= 2");
    std::printf("%-34s peak growth %.2f (copy) and %.2f (cut) x the text of %.0f MB  (target <= "
                "3)\n",
                "  memory", c.value(3).toDouble(), c.value(4).toDouble(),
                c.value(5).toDouble() / 1e6);
    const QList<QByteArray> p = childOutput({"--child", "paste", smallFile}).split(' ');
    report("Ctrl+V of the fewer records", p.value(0).toDouble(), p.value(1).toDouble(), "ms",
           "<= 2");
}

// The figures of one table size, for the growth from one to the next.
struct Figures
{
    double open = 0, coldOpen = 0, save = 0, feltSave = 0, scroll = 0, memory = 0;
};

struct SizeFigures
{
    qint64 records;
    QString file;
    Figures figures;
};

QByteArray sizeName(const char *measure, qint64 records)
{
    return QByteArray(measure) + ", " + QByteArray::number(double(records) / 1e6) + " M";
}

qint64 largestRecords(const QString &folder, qint64 share, qint64 atLeast)
{
    const qint64 memory = std::min(memorybudget::availableBytes() / 2, share);
    const QStorageInfo disk(folder);
    const qint64 space = disk.bytesAvailable() / 4; // the table, saved, and two copies
    const qint64 records = std::min(memory / 2, space) / TElem::Size / 1'000'000 * 1'000'000;
    return records > atLeast ? records : 0;
}

// Open against reading the file into fresh memory and, where `full`,
// against a bare decode; the Open's median.
double openMeasure(qint64 records, const QString &file, int runs, bool full)
{
    // Each side frees its memory after its clock stops. Open goes first in
    // each round, right after memory as large was touched and freed.
    FileBuffer buffer;
    std::vector<BareRow> decoded;
    std::vector<std::function<double()>> works;
    if (full)
        works.push_back([&] { return timeMs([&] { decoded = bareRead(file); }); });
    works.push_back([&] { return timeMs([&] { buffer = bufferRead(file); }); });
    works.push_back([&] { return openMs(file); });
    const std::vector<double> open = timedMedians(runs, works, [&] {
        sink = sink + buffer.lengths;
        buffer = FileBuffer();
        decoded = {};
        touchFreshMemory(QFileInfo(file).size());
    });
    report(sizeName("Open", records).constData(), open.back(), open.end()[-2], "ms", "<= 1.5");
    if (full)
        report("  against a bare decode", open.back(), open[0], "ms", "none", false);
    return open.back();
}

// Open and Save against the physical limits, and, where `full`, against a
// bare decode and with 1000 rows edited.
void openAndSave(SizeFigures &size, const QTemporaryDir &dir, bool full, int runs)
{
    const QString &file = size.file;
    size.figures.open = openMeasure(size.records, file, runs, full);

    auto form = shownForm();
    form->openTable(file);
    const QString saved = dir.filePath("saved");
    form->saveTable(saved);
    std::vector<BareRow> rows;
    if (full)
        rows = bareRead(file);
    const auto save = [&] {
        form->saveTable(saved);
        settle();
    };
    {
        const QByteArray bytes = fileBytes(saved);
        std::vector<std::function<void()>> works{save,
                                                 [&] { syncedWrite(bytes, dir.filePath("bare")); }};
        if (full)
            works.push_back([&] { bareWrite(rows, dir.filePath("bare")); });
        const std::vector<double> unedited = medians(runs, works);
        size.figures.save = unedited[0];
        report(sizeName("Save", size.records).constData(), unedited[0], unedited[1], "ms",
               "<= 1.2");
        if (full)
            report("  against a bare encode", unedited[0], unedited[2], "ms", "none", false);
    }
    if (!full)
        return;

    // A thousand rows edited, spread over the table.
    TStringGrid *grid = form->StringGrid1;
    for (int i = 0; i < 1000; ++i) {
        const int row = 1 + int(qint64(i) * (grid->RowCount() - 1) / 1000);
        grid->setCells(0, row, "Lada Niva " + QByteArray::number(i));
        grid->setCells(1, row, QByteArray::number(i));
    }
    form->saveTable(saved);
    const QByteArray editedBytes = fileBytes(saved);
    const auto [pe, be] =
        medians(runs, save, [&] { syncedWrite(editedBytes, dir.filePath("bare")); });
    report("  with 1000 rows edited", pe, be, "ms", "<= 1.2");
}

// A program of the system's, timed from its start to its exit.
double commandMs(const QString &program, const QStringList &args)
{
    QProcess p;
    const double start = nowMs();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return nowMs() - start;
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
void coldOpen(SizeFigures &size, const QTemporaryDir &)
{
    const QByteArray name = sizeName("Open from a cold cache", size.records);
    const QString dd = QStandardPaths::findExecutable(QStringLiteral("dd"));
    if (dd.isEmpty()) {
        std::printf("%-34s skipped: no dd to compare with\n", name.constData());
        return;
    }
    std::vector<double> program, baseline;
    for (int i = 0; i < 3; ++i) {
        if (!dropPageCache(size.file)) {
            std::printf("%-34s skipped: only root may drop the page cache\n", name.constData());
            return;
        }
        baseline.push_back(commandMs(
            dd, {"if=" + size.file, QStringLiteral("of=/dev/null"), QStringLiteral("bs=1M")}));
        dropPageCache(size.file);
        touchFreshMemory(QFileInfo(size.file).size());
        program.push_back(openMs(size.file));
    }
    size.figures.coldOpen = median(program);
    report(name.constData(), size.figures.coldOpen, median(baseline), "ms", "<= 1.1");
    // What the grid itself takes for as many rows, with no file at all.
    std::vector<double> rows;
    for (int i = 0; i < 3; ++i) {
        auto form = shownForm();
        rows.push_back(timeMs([&] {
            form->StringGrid1->setRowCount(int(size.records + 1));
            settle();
        }));
    }
    std::printf("%-34s %.1f ms of it the grid's row count alone\n", "", median(rows));
}

// Save through the window's command against dd writing the same bytes over
// a file as large and syncing them (conv=fsync).
void feltSave(SizeFigures &size, const QTemporaryDir &dir)
{
    const QByteArray name = sizeName("Save against dd conv=fsync", size.records);
    const QString dd = QStandardPaths::findExecutable(QStringLiteral("dd"));
    if (dd.isEmpty()) {
        std::printf("%-34s skipped: no dd to compare with\n", name.constData());
        return;
    }
    auto form = shownForm();
    form->openTable(size.file);
    const QString saved = dir.filePath("saved");
    form->saveTable(saved);
    const QString copy = dir.filePath("bare");
    const QStringList args{"if=" + saved, "of=" + copy, QStringLiteral("bs=1M"),
                           QStringLiteral("conv=fsync")};
    commandMs(dd, args);
    const auto [p, b] = medians(
        3,
        [&] {
            form->saveTable(saved);
            settle();
        },
        [&] { commandMs(dd, args); });
    size.figures.feltSave = p;
    report(name.constData(), p, b, "ms", "<= 1.2");
}

// The table opened in a fresh window: the slowest of the interface steps
// that scroll to the last row and edit a cell there, whether the edit took,
// and the Save that follows.
struct EditFigures
{
    double slowest = 0;
    bool edited = false;
    double save = 0;
};

EditFigures scrollEditAndSave(const QString &file, const QString &savedAs)
{
    auto form = shownForm();
    form->openTable(file);
    settle();
    TStringGrid *grid = form->StringGrid1;
    EditFigures figures;
    figures.slowest = slowestScrollStep(grid);
    figures.edited = grid->Cells(4, grid->RowCount() - 1) == "Lada";
    figures.save = timeMs([&] {
        form->saveTable(savedAs);
        settle();
    });
    return figures;
}

void scrollAndEdit(SizeFigures &size, const QTemporaryDir &dir)
{
    const EditFigures edit = scrollEditAndSave(size.file, dir.filePath("edited"));
    size.figures.scroll = edit.slowest;
    std::printf("%-34s slowest step %.1f ms (target <= 100), last cell edited: %s, then Save %.0f "
                "ms\n",
                sizeName("Scroll and edit", size.records).constData(), edit.slowest,
                edit.edited ? "yes" : "NO", edit.save);
}

// Each in a fresh process, three times; the medians.
void undoMeasures(const QString &largeFile, const QString &smallFile)
{
    std::map<QByteArray, std::vector<std::vector<double>>> runs;
    std::vector<QByteArray> order;
    for (int i = 0; i < 3; ++i) {
        const QByteArray out = childOutput({"--child", "undo", largeFile + '|' + smallFile});
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> f = line.trimmed().split(' ');
            if (f.size() != 6)
                continue;
            if (!runs.count(f[0]))
                order.push_back(f[0]);
            auto &measures = runs[f[0]];
            measures.resize(5);
            for (int k = 0; k < 5; ++k)
                measures[size_t(k)].push_back(f[k + 1].toDouble());
        }
    }
    const std::map<QByteArray, const char *> names = {{"cut", "Ctrl+A Ctrl+X, more records"},
                                                      {"rowcount", "RowCount more records -> 1"},
                                                      {"grow", "RowCount 1 -> more records"},
                                                      {"open", "Open over more records"},
                                                      {"paste", "Ctrl+V of the fewer records"}};
    for (const QByteArray &step : order) {
        const auto &m = runs[step];
        const double stepMs = median(m[0]);
        char name[80];
        std::snprintf(name, sizeof name, "Undo of %s", names.at(step));
        report(name, median(m[0 + 1]), stepMs, "ms", "<= 1.2");
        std::snprintf(name, sizeof name, "  redo");
        report(name, median(m[2]), stepMs, "ms", "<= 1.2");
        if (median(m[4]) > 0)
            std::printf("%-34s history %.1f MB for %.1f MB changed, ratio %.2f\n", "  memory",
                        median(m[3]) / 1e6, median(m[4]) / 1e6, median(m[3]) / median(m[4]));
        else
            std::printf("%-34s history %.3f MB for no bytes changed\n", "  memory",
                        median(m[3]) / 1e6);
    }
    // Undoing a shrink adds the rows back, and adding rows costs what Qt's
    // row header takes for them: the same work as growing the table by hand.
    if (runs.count("rowcount") && runs.count("grow"))
        report("  undo, against growing by hand", median(runs["rowcount"][1]),
               median(runs["grow"][0]), "ms", "<= 1.2");
}

} // namespace

// The view at each size, up to the largest table this machine's memory
// holds with room to spare (CARTABLE_BENCH_MAX_BYTES caps its file), then
// the interface steps on the larger table once it is loaded.
void viewMeasures(const QTemporaryDir &dir, const QString &smallFile, const QString &largeFile,
                  double scale)
{
    const qint64 large = QFileInfo(largeFile).size() / TElem::Size;
    qint64 largest =
        std::min<qint64>(INT_MAX - 1, memorybudget::availableBytes() / 3 / TElem::Size);
    if (qEnvironmentVariableIsSet("CARTABLE_BENCH_MAX_BYTES"))
        largest = std::min(largest, qEnvironmentVariable("CARTABLE_BENCH_MAX_BYTES").toLongLong() /
                                        TElem::Size);
    QList<QString> files = {smallFile, largeFile};
    if (largest > large) {
        files << dir.filePath("largest");
        writeCarFile(files.last(), largest);
    } else {
        std::printf("%-34s skipped: memory holds no more than %lld records\n",
                    "View, largest table", largest);
    }
    QList<QList<QByteArray>> views;
    for (const QString &file : files) {
        views << childOutput({"--child", "view", file}).split(' ');
        const QList<QByteArray> &v = views.last();
        std::printf("%-34s %s records: %.2f B a record resident (target <= 56 + 8), "
                    "Open %.0f ms, slowest scroll step %.1f ms (target <= 100)\n",
                    "View", v.value(3).constData(), v.value(0).toDouble(), v.value(1).toDouble(),
                    v.value(2).toDouble());
    }
    std::printf("%-34s bytes a record x%.2f, slowest step x%.2f for x%.0f records  "
                "(target about 1: nothing of the view grows)\n",
                "  growth", views[1].value(0).toDouble() / views[0].value(0).toDouble(),
                views[1].value(2).toDouble() / views[0].value(2).toDouble(), scale);
    if (files.size() > 2)
        QFile::remove(files.last());

    // Interface steps on the large table, once it is loaded.
    const EditFigures edit = scrollEditAndSave(largeFile, dir.filePath("edited"));
    std::printf(
        "%-34s slowest step %.1f ms (target <= 100), last cell edited: %s, then Save %.0f ms\n",
        "Large table: scroll and edit", edit.slowest, edit.edited ? "yes" : "NO", edit.save);
}

// RowCount 2147483647 on an empty table: its time and memory, then scroll
// steps and an edit of its last row.
void emptyTableMeasure()
{
    auto form = shownForm();
    TStringGrid *grid = form->StringGrid1;
    form->Edit1->setText(QStringLiteral("2147483647"));
    malloc_trim(0);
    const qint64 before = residentBytes();
    QString message;
    const double took = timeMs([&] {
        try {
            form->Button4Click();
            settle();
        } catch (const Exception &e) {
            message = e.message();
        }
    });
    const qint64 set = residentBytes() - before;
    const double slowest = slowestScrollStep(grid);
    const bool edited = grid->Cells(4, grid->RowCount() - 1) == "Lada";
    std::printf("%-34s \"%s\" in %.3f ms (target <= 1000), rows %d, memory %+lld B "
                "(target a few MB), %+lld B after scroll steps (slowest %.1f ms) and an "
                "edit of its last row (%s)\n",
                "RowCount 2147483647", qPrintable(message), took, grid->RowCount(), set,
                residentBytes() - before, slowest, edited ? "done" : "NOT DONE");
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        // An error goes to the parent, for the line of its measure.
        try {
            return child(QString::fromLocal8Bit(argv[2]),
                         argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
        } catch (const Exception &e) {
            std::fprintf(stderr, "%s\n", qPrintable(QString(e.message()).replace(u'\r', u' ')));
            return 1;
        }
    }
    const bool quick = argc > 1 && QByteArray(argv[1]) == "--quick";
    const bool clipboardOnly = argc > 1 && QByteArray(argv[1]) == "--clipboard";
    // --memory GB: the most the largest table's measures may take.
    qint64 memoryShare = qint64(4) << 30;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--memory")
            memoryShare = qint64(QByteArray(argv[i + 1]).toDouble() * double(1 << 30));
    const bool undoOnly = argc > 1 && QByteArray(argv[1]) == "--undo";
    const bool viewOnly = argc > 1 && QByteArray(argv[1]) == "--view";
    const bool openOnly = argc > 1 && QByteArray(argv[1]) == "--open";
    const bool coldOnly = argc > 1 && QByteArray(argv[1]) == "--cold";
    const bool findOnly = argc > 1 && QByteArray(argv[1]) == "--find";
    const bool rowsOnly = argc > 1 && QByteArray(argv[1]) == "--rows";

    TApplication app(argc, argv);
    QTemporaryDir dir(QDir::currentPath() + "/cartable-bench-XXXXXX");
    const qint64 small = quick ? 100'000 : 1'000'000;
    const qint64 large = quick ? 1'000'000 : 10'000'000;
    const QString smallFile = dir.filePath("small");
    const QString largeFile = dir.filePath("large");
    writeCarFile(smallFile, small);
    writeCarFile(largeFile, large);
    std::printf("records: %lld and %lld, medians of 3 to 5 runs\n", small, large);
    if (freePageReporting())
        std::printf("note: this virtual machine hands free memory back to its host; figures "
                    "of fresh memory vary from run to run\n");
    // The exit status says whether any measure failed.
    const auto finished = [] {
        if (failedMeasures > 0)
            std::printf("measures that failed: %d\n", failedMeasures);
        return failedMeasures > 0 ? 1 : 0;
    };
    if (findOnly) {
        measured("Find", [&] { findMeasures(dir.path(), small, large); });
        return finished();
    }
    if (rowsOnly) {
        measured("Rows", [&] { rowMeasures(dir.path(), small, large); });
        return finished();
    }
    if (clipboardOnly) {
        measured("Clipboard", [&] { clipboardMeasures(largeFile, smallFile); });
        return finished();
    }
    if (undoOnly) {
        measured("Undo", [&] { undoMeasures(largeFile, smallFile); });
        return finished();
    }
    if (openOnly) {
        for (const auto &[records, file] : {std::pair{small, smallFile}, {large, largeFile}})
            measured(sizeName("Open", records),
                     [&] { openMeasure(records, file, records > 2'000'000 ? 3 : 5, true); });
        return finished();
    }
    if (coldOnly) {
        for (SizeFigures size : {SizeFigures{small, smallFile, {}}, {large, largeFile, {}}})
            measured(sizeName("Open from a cold cache", size.records),
                     [&] { coldOpen(size, dir); });
        return finished();
    }
    if (viewOnly) {
        measured("View",
                 [&] { viewMeasures(dir, smallFile, largeFile, double(large) / double(small)); });
        measured("RowCount 2147483647", [&] { emptyTableMeasure(); });
        return finished();
    }

    // The largest table: as many records as half the memory this process
    // can have holds twice (the table and a baseline's copy), up to the
    // share asked for, and as a quarter of the folder's free space holds.
    const qint64 largest = quick ? 0 : largestRecords(dir.path(), memoryShare, large);
    const QString largestFile = dir.filePath("largest");
    if (largest > 0) {
        writeCarFile(largestFile, largest);
        std::printf("%-34s %lld records, %.1f GB\n", "Largest table", largest,
                    double(largest) * TElem::Size / 1e9);
    } else if (!quick)
        std::printf("%-34s skipped: memory or disk space for no more than %lld records\n",
                    "Largest table", large);

    std::vector<SizeFigures> sizes{{small, smallFile, {}}, {large, largeFile, {}}};
    if (largest > 0)
        sizes.push_back({largest, largestFile, {}});
    for (SizeFigures &size : sizes) {
        const bool full = size.records <= large;
        measured(sizeName("Open and Save", size.records), [&] {
            openAndSave(size, dir, full, full ? (size.records > 2'000'000 ? 3 : 5) : 3);
        });
    }
    // Against the system's own tools, at 1 and 10 million records only: at
    // the largest size they would take the benchmark past five minutes.
    for (SizeFigures &size : std::span(sizes).first(2))
        measured(sizeName("Open from a cold cache", size.records), [&] { coldOpen(size, dir); });
    for (SizeFigures &size : std::span(sizes).first(2))
        measured(sizeName("Save against dd conv=fsync", size.records),
                 [&] { feltSave(size, dir); });

    // Memory per loaded record, each in a fresh process; the bare decode,
    // at 179 B a record, only where it is small enough.
    for (SizeFigures &size : sizes)
        measured(sizeName("Memory per loaded record", size.records), [&] {
            std::vector<double> mg, mb;
            for (int i = 0; i < 3; ++i) {
                if (size.records <= large)
                    mb.push_back(childValue({"--child", "mem-baseline", size.file}));
                mg.push_back(childValue({"--child", "mem-grid", size.file}));
            }
            size.figures.memory = median(mg);
            const QByteArray name = sizeName("Memory per loaded record", size.records);
            if (mb.empty())
                std::printf("%-34s program %10.1f B   (target <= 64 B)\n", name.constData(),
                            size.figures.memory);
            else
                report(name.constData(), size.figures.memory, median(mb), "B ", "<= 64 B", false);
        });

    for (SizeFigures &size : sizes)
        measured(sizeName("Scroll and edit", size.records), [&] { scrollAndEdit(size, dir); });

    const auto growth = [&](const char *name, double Figures::*figure) {
        const double from = sizes[0].figures.*figure;
        const double to = sizes[1].figures.*figure;
        std::printf("%-34s %s x%.2f\n", "", name, from > 0 ? to / from : 0.0);
    };
    std::printf("%-34s for x%.0f records (target 8 to 12 for times, 1 for memory):\n", "Growth",
                double(large) / double(small));
    growth("open", &Figures::open);
    growth("open from a cold cache", &Figures::coldOpen);
    growth("save", &Figures::save);
    growth("save through the window", &Figures::feltSave);
    growth("slowest scroll step", &Figures::scroll);
    growth("memory per record", &Figures::memory);

    measured("View",
             [&] { viewMeasures(dir, smallFile, largeFile, double(large) / double(small)); });

    measured("Clipboard", [&] { clipboardMeasures(largeFile, smallFile); });
    measured("Undo", [&] { undoMeasures(largeFile, smallFile); });
    measured("Find", [&] { findMeasures(dir.path(), small, large); });

    // Row counts: in a fresh process, so that neither side finds pages freed
    // by the work above ready in the heap.
    measured("RowCount to many rows and back", [&] {
        const QList<QByteArray> times =
            childOutput({"--child", "rowcount", QString::number(large)}).split(' ');
        report("RowCount to many rows and back", times.value(0).toDouble(),
               times.value(1).toDouble(), "ms", "<= 5");
    });
    measured("RowCount 2147483647", [&] { emptyTableMeasure(); });

    // Start-up to the first shown window.
    measured("Start-up to the first window", [&] {
        std::vector<double> p, b, l;
        for (int i = 0; i < 9; ++i) {
            b.push_back(startupMs("startup-minimal"));
            l.push_back(startupMs("startup-label"));
            p.push_back(startupMs("startup-program"));
        }
        report("Start-up to the first window", median(p), median(l), "ms", "<= 1.2");
        report("  against a bare window", median(p), median(b), "ms", "none", false);
    });

    std::printf("worst ratio: %.2f\n", worst);
    return finished();
}
