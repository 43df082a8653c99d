// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "findbench.h"

#include "find/replaceall.h"
#include "find/tablesearch.h"
#include "fixtures.h"
#include "grid/tstringgrid.h"
#include "mainwindow/tform1.h"
#include "records/telem.h"
#include "shell/tapplication.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

namespace {

volatile qint64 sink = 0;

constexpr std::string_view Marked = "Wartburg";     // in every tenth record
constexpr std::string_view Replacement = "Barkas";  // what replace all writes
constexpr std::string_view Absent = "Moszkvics";    // in no record
constexpr std::string_view AbsentNumber = "777777"; // in no number

// The car file with every tenth make and model a Wartburg.
QByteArray markedFile(const QString &path, qint64 records)
{
    writeCarFile(path, records);
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(path));
    QByteArray bytes = f.readAll();
    for (qint64 i = 0; i < records; i += 10) {
        TElem e = TElem::fromBytes(bytes.constData() + i * TElem::Size);
        e.MakeModel.setText("Wartburg 353");
        e.toBytes(bytes.data() + i * TElem::Size);
    }
    f.seek(0);
    f.write(bytes);
    return bytes;
}

// A record's text field as the grid shows it, done by hand.
std::string_view field(const char *record, int offset, int capacity)
{
    const char *p = record + offset;
    const int length = std::min(static_cast<unsigned char>(p[0]) + 0, capacity);
    const void *zero = std::memchr(p + 1, 0, size_t(length));
    return {p + 1, zero ? size_t(static_cast<const char *>(zero) - (p + 1)) : size_t(length)};
}

bool decimalText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

// The bare find: each record's five fields looked through for the text,
// the numbers' decimal texts made only where the text could be in one.
// Returns the records that hold it.
qint64 bareFind(const QByteArray &records, std::string_view text)
{
    const bool numbers = decimalText(text);
    qint64 found = 0;
    for (const char *r = records.constData(); r < records.constData() + records.size();
         r += TElem::Size) {
        bool hit = field(r, 0, 30).find(text) != std::string_view::npos ||
                   field(r, 40, 7).find(text) != std::string_view::npos ||
                   field(r, 48, 7).find(text) != std::string_view::npos;
        for (int at = 32; numbers && !hit && at <= 36; at += 4) {
            qint32 value;
            std::memcpy(&value, r + at, 4);
            char digits[12];
            const auto end = std::to_chars(digits, digits + 12, value).ptr;
            hit =
                std::string_view(digits, size_t(end - digits)).find(text) != std::string_view::npos;
        }
        found += hit;
    }
    return found;
}

// The bare replace all: bareFind(), and for each record that holds the
// text its row's five texts, the text replaced, written into one new
// allocation as a length byte and the bytes of each.
std::vector<std::unique_ptr<char[]>> bareReplace(const QByteArray &records, std::string_view text,
                                                 std::string_view with)
{
    std::vector<std::unique_ptr<char[]>> rows;
    for (const char *r = records.constData(); r < records.constData() + records.size();
         r += TElem::Size) {
        std::string_view texts[5] = {field(r, 0, 30), {}, {}, field(r, 40, 7), field(r, 48, 7)};
        if (texts[0].find(text) == std::string_view::npos &&
            texts[3].find(text) == std::string_view::npos &&
            texts[4].find(text) == std::string_view::npos)
            continue;
        char numbers[2][12];
        for (int k = 0; k < 2; ++k) {
            qint32 value;
            std::memcpy(&value, r + 32 + 4 * k, 4);
            const auto end = std::to_chars(numbers[k], numbers[k] + 12, value).ptr;
            texts[1 + k] = std::string_view(numbers[k], size_t(end - numbers[k]));
        }
        char out[5 * 64];
        char *p = out;
        for (const std::string_view t : texts) {
            char *length = p++;
            for (size_t i = 0; i < t.size();) {
                if (t.substr(i, text.size()) == text) {
                    std::memcpy(p, with.data(), with.size());
                    p += with.size();
                    i += text.size();
                } else {
                    *p++ = t[i++];
                }
            }
            *length = char(p - length - 1);
        }
        auto row = std::make_unique_for_overwrite<char[]>(size_t(p - out));
        std::memcpy(row.get(), out, size_t(p - out));
        rows.push_back(std::move(row));
    }
    return rows;
}

// What the find dialog hands the search: a look at the clock now and then.
TableSearch::Progress dialogsProgress()
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [clock](qint64, qint64) { return clock->elapsed() >= 0; };
}

double findMs(const TStringGrid &grid, std::string_view text, bool matchCase)
{
    const CellMatch match(QString::fromLatin1(text.data(), qsizetype(text.size())), matchCase,
                          false);
    TableSearch search(grid.dataRows(), match, dialogsProgress());
    const double start = nowMs();
    const TableSearch::Result result = search.next(QPoint(0, 0), false);
    const double ms = nowMs() - start;
    if (result.outcome != TableSearch::Outcome::NotFound)
        qFatal("found %s", text.data());
    return ms;
}

// The program's and the baseline's times of one measure, run by run.
struct Times
{
    std::vector<double> program, baseline;
    double programMs() const { return median(program); }
    double baselineMs() const { return median(baseline); }
};

// One table open in a window, with what is measured on it.
struct Table
{
    Table(const QString &folder, qint64 count)
        : records(count), bytes(markedFile(path(folder, count), count)),
          form(*qobject_cast<TApplication *>(QCoreApplication::instance()))
    {
        form.show();
        form.openTable(path(folder, count));
        form.StringGrid1->history().clear();
    }
    static QString path(const QString &folder, qint64 count)
    {
        return folder + "/find-" + QString::number(count);
    }
    TStringGrid &grid() { return *form.StringGrid1; }

    // One run of each find on the table as it is.
    void findLoaded()
    {
        findAbsent(loaded);
        caseless.program.push_back(findMs(grid(), "moszkvics", false));
        caseless.baseline.push_back(loaded.program.back());
        number.program.push_back(findMs(grid(), AbsentNumber, true));
        const double start = nowMs();
        sink = sink + bareFind(bytes, AbsentNumber);
        number.baseline.push_back(nowMs() - start);
    }
    void findAbsent(Times &times)
    {
        times.program.push_back(findMs(grid(), Absent, true));
        const double start = nowMs();
        sink = sink + bareFind(bytes, Absent);
        times.baseline.push_back(nowMs() - start);
    }
    // Replace all of the marked rows, undone afterwards.
    void replace()
    {
        const CellMatch match(QString::fromLatin1(Marked.data(), qsizetype(Marked.size())), true,
                              false);
        const QByteArray with(Replacement.data(), qsizetype(Replacement.size()));
        double start = nowMs();
        changed = replaceAll(grid(), match, with, dialogsProgress()).value_or(-1);
        replaced.program.push_back(nowMs() - start);
        history = grid().history().bytes();
        grid().undo();
        grid().history().clear();
        start = nowMs();
        const auto rows = bareReplace(bytes, Marked, Replacement);
        replaced.baseline.push_back(nowMs() - start);
        if (qint64(rows.size()) != changed)
            qFatal("replaced %lld cells, the baseline %zu rows", changed, rows.size());
    }
    // A tenth of the rows edited, between the loaded ones.
    void edit()
    {
        for (int r = 5; r <= records; r += 10)
            grid().setCells(0, r, "Zastava 750");
        grid().history().clear();
    }

    void report() const
    {
        const auto size = [this](const char *what) {
            static char name[80];
            std::snprintf(name, sizeof name, "%s, %.0fM", what, double(records) / 1e6);
            return name;
        };
        const auto line = [&](const char *what, const Times &t, const char *target) {
            std::printf("%-34s program %10.1f ms  baseline %10.1f ms  ratio %5.2f  (target %s)\n",
                        size(what), t.programMs(), t.baselineMs(), t.programMs() / t.baselineMs(),
                        target);
        };
        line("Find, absent, loaded", loaded, "<= 1.5");
        line("  a number, absent", number, "<= 1.5");
        line("  any case, against match case", caseless, "<= 2");
        line("Replace all, a tenth of the rows", replaced, "<= 2");
        std::printf("%-34s history %.1f MB for %lld cells, %.1f B a cell, %.1f MB of texts "
                    "changed\n",
                    "  memory", double(history) / 1e6, changed, double(history) / double(changed),
                    double(changed) * double(Marked.size()) / 1e6);
        line("Find, absent, a tenth edited", edited, "<= 1.5");
        std::fflush(stdout);
    }

    const qint64 records;
    const QByteArray bytes;
    TForm1 form;
    Times loaded, number, caseless, replaced, edited;
    qint64 history = 0, changed = 0;
};

} // namespace

void findMeasures(const QString &folder, qint64 small, qint64 large)
{
    // Both tables measured in turn, run by run, so that a change in the
    // machine's load between them does not show as growth.
    constexpr int Runs = 5;
    Table tables[] = {{folder, small}, {folder, large}};
    const auto each = [&](void (Table::*measure)()) {
        for (int i = 0; i < Runs; ++i)
            for (Table &t : tables)
                (t.*measure)();
    };
    each(&Table::findLoaded);
    each(&Table::replace);
    for (Table &t : tables)
        t.edit();
    for (int i = 0; i < Runs; ++i)
        for (Table &t : tables)
            t.findAbsent(t.edited);
    for (const Table &t : tables)
        t.report();
    std::printf("%-34s for x%.0f records (target 8 to 12):\n", "Growth",
                double(large) / double(small));
    for (const auto &[name, times] : {std::pair{"find, loaded", &Table::loaded},
                                      {"find, edited", &Table::edited},
                                      {"find, any case", &Table::caseless},
                                      {"replace all", &Table::replaced}})
        std::printf("%-34s %s x%.2f\n", "", name,
                    (tables[1].*times).programMs() / (tables[0].*times).programMs());
}
