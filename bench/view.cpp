// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
//
// The view, memory per loaded record and the interface steps, each in a
// fresh process: nothing of the view may grow with the table.

#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "baseline.h"
#include "fixtures.h"
#include "grid/tstringgrid.h"
#include "groups.h"
#include "mainwindow/tform1.h"
#include "measure.h"
#include "records/telem.h"
#include "shell/tapplication.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QTest>

#include <climits>
#include <cstdio>
#include <malloc.h>

namespace {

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
int viewRun(const QString &file)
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

double scrollAndEdit(qint64 records, const QString &file, const QString &folder)
{
    const EditFigures edit = scrollEditAndSave(file, QDir(folder).filePath("edited"));
    std::printf("%-34s slowest step %.1f ms (target <= 100), last cell edited: %s, then Save %.0f "
                "ms\n",
                sizeName("Scroll and edit", records).constData(), edit.slowest,
                edit.edited ? "yes" : "NO", edit.save);
    return edit.slowest;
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

} // namespace

// The view at each size, up to the largest table this machine's memory
// holds with room to spare (CARTABLE_BENCH_MAX_BYTES caps its file), then
// the interface steps on the larger table once it is loaded, and a row
// count of 2147483647 on the empty table.
void viewMeasures(Tables &tables)
{
    measured("View", [&] {
        qint64 largest =
            std::min<qint64>(INT_MAX - 1, memorybudget::availableBytes() / 3 / TElem::Size);
        if (qEnvironmentVariableIsSet("CARTABLE_BENCH_MAX_BYTES"))
            largest =
                std::min(largest, qEnvironmentVariable("CARTABLE_BENCH_MAX_BYTES").toLongLong() /
                                      TElem::Size);
        const QDir dir(tables.folder);
        QList<QString> files = {tables.smallFile, tables.largeFile};
        if (largest > tables.large) {
            files << dir.filePath("viewed");
            writeCarFile(files.last(), largest);
        } else {
            std::printf("%-34s skipped: memory holds no more than %lld records\n",
                        "View, largest table", largest);
        }
        QList<QList<QByteArray>> views;
        for (const QString &file : files) {
            views << childOutput({"view", "view", file}).split(' ');
            const QList<QByteArray> &v = views.last();
            std::printf("%-34s %s records: %.2f B a record resident (target <= 56 + 8), "
                        "Open %.0f ms, slowest scroll step %.1f ms (target <= 100)\n",
                        "View", v.value(3).constData(), v.value(0).toDouble(),
                        v.value(1).toDouble(), v.value(2).toDouble());
        }
        std::printf("%-34s bytes a record x%.2f, slowest step x%.2f for x%.0f records  "
                    "(target about 1: nothing of the view grows)\n",
                    "  growth", views[1].value(0).toDouble() / views[0].value(0).toDouble(),
                    views[1].value(2).toDouble() / views[0].value(2).toDouble(),
                    double(tables.large) / double(tables.small));
        if (files.size() > 2)
            QFile::remove(files.last());

        // Interface steps on the large table, once it is loaded.
        const EditFigures edit = scrollEditAndSave(tables.largeFile, dir.filePath("edited"));
        std::printf(
            "%-34s slowest step %.1f ms (target <= 100), last cell edited: %s, then Save %.0f ms\n",
            "Large table: scroll and edit", edit.slowest, edit.edited ? "yes" : "NO", edit.save);
    });
    measured("RowCount 2147483647", [&] { emptyTableMeasure(); });
}

// Scroll steps and an edit at each size, the table loaded in this process.
void scrollMeasures(Tables &tables)
{
    double slowest[2] = {};
    int at = 0;
    for (const auto &[records, file] :
         {std::pair{tables.small, tables.smallFile}, {tables.large, tables.largeFile}}) {
        measured(sizeName("Scroll and edit", records),
                 [&] { slowest[at] = scrollAndEdit(records, file, tables.folder); });
        ++at;
    }
    std::printf("%-34s slowest scroll step x%.2f (target about 1)\n", "  growth",
                slowest[0] > 0 ? slowest[1] / slowest[0] : 0.0);
    if (const qint64 largest = tables.largest())
        measured(sizeName("Scroll and edit", largest),
                 [&] { scrollAndEdit(largest, tables.largestFile(), tables.folder); });
}

// Memory per loaded record, each in a fresh process; the bare decode, at
// 179 B a record, only where it is small enough.
void memoryMeasures(Tables &tables)
{
    std::vector<std::pair<qint64, QString>> sizes{{tables.small, tables.smallFile},
                                                  {tables.large, tables.largeFile}};
    if (const qint64 largest = tables.largest())
        sizes.emplace_back(largest, tables.largestFile());
    double perRecord[2] = {};
    for (size_t at = 0; at < sizes.size(); ++at) {
        const auto &[records, file] = sizes[at];
        const QByteArray name = sizeName("Memory per loaded record", records);
        measured(name, [&] {
            std::vector<double> mg, mb;
            for (int i = 0; i < 3; ++i) {
                if (records <= tables.large)
                    mb.push_back(childValue({"view", "mem-baseline", file}));
                mg.push_back(childValue({"view", "mem-grid", file}));
            }
            if (at < 2)
                perRecord[at] = median(mg);
            if (mb.empty())
                std::printf("%-34s program %10.1f B   (target <= 64 B)\n", name.constData(),
                            median(mg));
            else
                report(name.constData(), median(mg), median(mb), "B ", "<= 64 B", false);
        });
    }
    std::printf("%-34s memory per record x%.2f (target 1)\n", "  growth",
                perRecord[0] > 0 ? perRecord[1] / perRecord[0] : 0.0);
}

int viewChild(const QStringList &args)
{
    const QString mode = args.value(0);
    const QString file = args.value(1);
    if (mode == "mem-baseline") {
        malloc_trim(0);
        const qint64 before = residentBytes();
        const std::vector<BareRow> rows = bareRead(file);
        std::printf("%.1f\n", double(residentBytes() - before) / double(rows.size()));
        return 0;
    }
    const std::unique_ptr<TApplication> app = childApplication();
    if (mode == "mem-grid") {
        auto form = shownForm();
        malloc_trim(0);
        const qint64 before = residentBytes();
        form->openTable(file);
        settle();
        std::printf("%.1f\n",
                    double(residentBytes() - before) / double(form->StringGrid1->RowCount() - 1));
        return 0;
    }
    if (mode == "view")
        return viewRun(file);
    return 2;
}
