// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

#include "rows.h"

#include "baseline.h"
#include "fixtures.h"
#include "grid/tstringgrid.h"
#include "mainwindow/tform1.h"
#include "records/telem.h"
#include "shell/tapplication.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Measures inserting, deleting and sorting rows in two loaded tables, and saving and undoing the
// sorts. Each Table keeps its file's raw bytes beside the window that opened it, and the bare
// baselines work on those bytes. rowMeasures() runs every measure on both tables, round by round,
// collecting times in Times, then prints the medians and the growth. The measures share one
// window, so each must leave the table as loaded and its history empty for the next. This sink is
// separate from the one in measure.h; including that header here would make the name ambiguous.
volatile qint64 sink = 0;

struct Times
{
    std::vector<double> program, baseline;
    // A ratio of medians, not a median of ratios: one slow run on either side hardly moves it.
    double ratio() const { return median(program) / median(baseline); }
};

// One loaded table in a window, with what is measured on it.
struct Table
{
    // Needs a living TApplication, since the form is built from the instance. Failures here go
    // through qFatal, which ends the whole run, not just this measure.
    Table(const QString &folder, qint64 count)
        : records(count), file(folder + "/rows-" + QString::number(count)),
          form(*qobject_cast<TApplication *>(QCoreApplication::instance()))
    {
        writeCarFile(file, records);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot open %s", qPrintable(file));
        bytes = f.readAll();
        f.close(); // a file open elsewhere is not shared
        form.show();
        form.openTable(file);
        // sorted() expects its sort to be the first step in the history.
        grid().history().clear();
    }
    TStringGrid &grid() { return *form.StringGrid1; }

    // A row inserted above the first data row and deleted again, against
    // moving the table's bytes by a record.
    void insertAndDelete()
    {
        // Row 0 is the header, so row 1 is the first data row.
        grid().selectCells(0, 1, 0, 1);
        double start = nowMs();
        grid().insertRows();
        inserted.program.push_back(nowMs() - start);
        start = nowMs();
        grid().deleteRows();
        deleted.program.push_back(nowMs() - start);
        // The count includes the header. An empty first cell would mean that a loaded row was
        // deleted and the blank one kept.
        if (grid().RowCount() != records + 1 || grid().Cells(0, 1).isEmpty())
            qFatal("insert and delete changed the table");
        grid().history().clear();
        QByteArray moved(bytes.size() + TElem::Size, Qt::Uninitialized);
        // Filled before the clock starts, so the timed move does not also pay for first touching
        // the new pages.
        std::memcpy(moved.data(), bytes.constData(), size_t(bytes.size()));
        start = nowMs();
        // Source and target overlap in all but one record, which memcpy does not allow.
        std::memmove(moved.data() + TElem::Size, moved.constData(), size_t(bytes.size()));
        const double ms = nowMs() - start;
        sink = sink + moved[TElem::Size];
        inserted.baseline.push_back(ms);
        // One move stands as the baseline of both, as either operation shifts the rows below by
        // one record.
        deleted.baseline.push_back(ms);
    }

    // Sorted by horsepower, against a bare stable sort of (key, row) pairs.
    void sortByNumber()
    {
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs(static_cast<size_t>(records));
        for (qint64 r = 0; r < records; ++r) {
            std::int32_t hp;
            // The number lies 32 bytes into the record; memcpy reads it whatever its alignment.
            std::memcpy(&hp, bytes.constData() + r * TElem::Size + 32, 4);
            pairs[size_t(r)] = {hp, std::int32_t(r)};
        }
        double start = nowMs();
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        byNumber.baseline.push_back(nowMs() - start);
        sink = sink + pairs.front().second;
        pairs = {};
        sorted(1, byNumber);
    }

    // Sorted by make, against a bare stable sort of the same texts by
    // memcmp.
    void sortByText()
    {
        std::vector<std::string_view> texts(static_cast<size_t>(records));
        for (qint64 r = 0; r < records; ++r) {
            const char *p = bytes.constData() + r * TElem::Size;
            // The first byte holds the text's length, taken as unsigned so that 200 does not turn
            // negative, and cut to 30 so that the text stays within its field.
            const size_t length = std::min<size_t>(static_cast<unsigned char>(p[0]), 30);
            const void *zero = std::memchr(p + 1, 0, length);
            // A zero byte ends the text early: length 5 over "Ford" and a zero gives 4. The views
            // point into `bytes`, which must not change while they are in use.
            texts[size_t(r)] = {p + 1,
                                zero ? size_t(static_cast<const char *>(zero) - (p + 1)) : length};
        }
        double start = nowMs();
        std::stable_sort(texts.begin(), texts.end(), [](std::string_view a, std::string_view b) {
            const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
            // Where one text begins the other, the shorter comes first: "Fiat" before "Fiat 500".
            return c < 0 || (c == 0 && a.size() < b.size());
        });
        byText.baseline.push_back(nowMs() - start);
        sink = sink + qint64(texts.front().size());
        texts = {};
        sorted(0, byText);
    }

    // The sort through the grid, what it keeps, Save of the sorted table
    // and the undo, which leaves the table as loaded.
    void sorted(int column, Times &times)
    {
        const qint64 before = grid().dataRows().bytes();
        double start = nowMs();
        grid().sortRows(column, Qt::AscendingOrder);
        const double sortMs = nowMs() - start;
        times.program.push_back(sortMs);
        // The history was empty, so index 1 means exactly one step, the one that undo() below
        // takes back.
        if (grid().history().index() != 1)
            qFatal("the sort made no step");
        // Each sort overwrites both figures. report() calls them those of the sort by make, which
        // holds because rowMeasures() runs sortByText() last.
        keptPerRow = double(grid().dataRows().bytes() - before) / double(records);
        stepPerRow = double(grid().history().bytes()) / double(records);
        const QString saved = file + ".sorted";
        start = nowMs();
        form.saveTable(saved);
        save.program.push_back(nowMs() - start);
        QFile f(saved);
        // Sorting only reorders records, so the saved file must be as long as the loaded one.
        if (!f.open(QIODevice::ReadOnly) || f.size() != bytes.size())
            qFatal("Save of the sorted table: %lld bytes", qint64(f.size()));
        start = nowMs();
        syncedWrite(f.readAll(), saved + ".copy");
        save.baseline.push_back(nowMs() - start);
        QFile::remove(saved);
        QFile::remove(saved + ".copy");
        start = nowMs();
        grid().undo();
        undo.program.push_back(nowMs() - start);
        // Undo is set against the sort it reverses: 50 ms after a sort of 500 ms is a ratio of
        // 0.1, within the target of 0.2.
        undo.baseline.push_back(sortMs);
        grid().history().clear();
    }

    // Prints its own lines without calling the report() of measure.h, so these ratios do not enter
    // worstRatio().
    void report() const
    {
        const auto line = [&](const char *what, const Times &t, const char *target) {
            char name[80];
            std::snprintf(name, sizeof name, "%s, %.0fM", what, double(records) / 1e6);
            std::printf("%-34s program %10.2f ms  baseline %10.2f ms  ratio %6.3f  (target %s)\n",
                        name, median(t.program), median(t.baseline), t.ratio(), target);
        };
        line("Insert a row at the top", inserted, "<= 0.01");
        line("Delete the top row", deleted, "<= 0.01");
        line("Sort by horsepower", byNumber, "<= 1.5");
        line("Sort by make", byText, "<= 1.5");
        line("  Save of the sorted table", save, "<= 1.3");
        line("  undo against the sort", undo, "<= 0.2");
        std::printf("%-34s %.2f B more a row, the undo step %.2f B a row (targets <= 8, <= 4)\n",
                    "  memory of the sort by make", keptPerRow, stepPerRow);
        std::fflush(stdout);
    }

    const qint64 records;
    const QString file;
    QByteArray bytes;
    TForm1 form;
    Times inserted, deleted, byNumber, byText, save, undo;
    double keptPerRow = 0, stepPerRow = 0;
};

} // namespace

void rowMeasures(const QString &folder, qint64 small, qint64 large)
{
    // Both tables in turn, run by run, so that a change in the machine's
    // load between them does not show as growth.
    constexpr int Runs = 3;
    // The smaller table must come first, as the growth below divides the figures of tables[1] by
    // those of tables[0]. Both stay loaded throughout, so memory has to hold the two together.
    Table tables[] = {{folder, small}, {folder, large}};
    for (int i = 0; i < Runs; ++i)
        for (Table &t : tables) {
            t.insertAndDelete();
            t.sortByNumber();
            t.sortByText();
        }
    for (const Table &t : tables)
        t.report();
    std::printf("%-34s for x%.0f records (insert, delete: <= x2; sorts: x8 to x14):\n", "Growth",
                double(large) / double(small));
    // Pointers to members pick the same Times out of either table. Medians of 20 ms and 210 ms
    // print as x10.50.
    for (const auto &[name, times] : {std::pair{"insert", &Table::inserted},
                                      {"delete", &Table::deleted},
                                      {"sort by horsepower", &Table::byNumber},
                                      {"sort by make", &Table::byText}})
        std::printf("%-34s %s x%.2f\n", "", name,
                    median((tables[1].*times).program) / median((tables[0].*times).program));
}
