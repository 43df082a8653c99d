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

void report(const char *name, double program, double baseline, const char *target)
{
    std::printf("%-34s program %10.1f ms  baseline %10.1f ms  ratio %5.2f  (target %s)\n", name,
                program, baseline, program / baseline, target);
    std::fflush(stdout);
}

struct Figures
{
    double findLoaded = 0, findEdited = 0, replace = 0, caseless = 0;
};

Figures measureSize(const QString &folder, qint64 records)
{
    constexpr int Runs = 3;
    const QString path = folder + "/find-" + QString::number(records);
    const QByteArray bytes = markedFile(path, records);
    TForm1 form(*qobject_cast<TApplication *>(QCoreApplication::instance()));
    form.show();
    form.openTable(path);
    TStringGrid &grid = *form.StringGrid1;
    grid.history().clear();
    const auto size = [records](const char *what) {
        static char name[80];
        std::snprintf(name, sizeof name, "%s, %.0fM", what, double(records) / 1e6);
        return name;
    };
    Figures f;

    std::vector<double> program, caseless, number, baseline, numberBaseline;
    for (int i = 0; i < Runs; ++i) {
        program.push_back(findMs(grid, Absent, true));
        caseless.push_back(findMs(grid, "moszkvics", false));
        number.push_back(findMs(grid, AbsentNumber, true));
        const double start = nowMs();
        sink = sink + bareFind(bytes, Absent);
        baseline.push_back(nowMs() - start);
        const double numberStart = nowMs();
        sink = sink + bareFind(bytes, AbsentNumber);
        numberBaseline.push_back(nowMs() - numberStart);
    }
    f.findLoaded = median(program);
    f.caseless = median(caseless);
    report(size("Find, absent, loaded"), f.findLoaded, median(baseline), "<= 1.5");
    report(size("  a number, absent"), median(number), median(numberBaseline), "<= 1.5");
    report(size("  any case, against match case"), f.caseless, f.findLoaded, "<= 2");

    // Replace all of the marked rows, undone after each run.
    program.clear();
    baseline.clear();
    qint64 history = 0, changed = 0;
    for (int i = 0; i < Runs; ++i) {
        const CellMatch match(QString::fromLatin1(Marked.data(), qsizetype(Marked.size())), true,
                              false);
        const QByteArray with(Replacement.data(), qsizetype(Replacement.size()));
        double start = nowMs();
        changed = replaceAll(grid, match, with, dialogsProgress()).value_or(-1);
        program.push_back(nowMs() - start);
        history = grid.history().bytes();
        grid.undo();
        grid.history().clear();
        start = nowMs();
        const auto rows = bareReplace(bytes, Marked, Replacement);
        baseline.push_back(nowMs() - start);
        if (qint64(rows.size()) != changed)
            qFatal("replaced %lld cells, the baseline %zu rows", changed, rows.size());
    }
    f.replace = median(program);
    report(size("Replace all, a tenth of the rows"), f.replace, median(baseline), "<= 2");
    std::printf("%-34s history %.1f MB for %lld cells, %.1f B a cell, %.1f MB of texts changed\n",
                "  memory", double(history) / 1e6, changed, double(history) / double(changed),
                double(changed) * double(Marked.size()) / 1e6);

    // A tenth of the rows edited, between the loaded ones.
    for (int r = 5; r <= records; r += 10)
        grid.setCells(0, r, "Zastava 750");
    grid.history().clear();
    program.clear();
    baseline.clear();
    for (int i = 0; i < Runs; ++i) {
        program.push_back(findMs(grid, Absent, true));
        const double start = nowMs();
        sink = sink + bareFind(bytes, Absent);
        baseline.push_back(nowMs() - start);
    }
    f.findEdited = median(program);
    report(size("Find, absent, a tenth edited"), f.findEdited, median(baseline), "<= 1.5");
    return f;
}

} // namespace

void findMeasures(const QString &folder, qint64 small, qint64 large)
{
    const Figures from = measureSize(folder, small);
    const Figures to = measureSize(folder, large);
    std::printf("%-34s for x%.0f records (target 8 to 12):\n", "Growth",
                double(large) / double(small));
    for (const auto &[name, figure] : {std::pair{"find, loaded", &Figures::findLoaded},
                                       {"find, edited", &Figures::findEdited},
                                       {"find, any case", &Figures::caseless},
                                       {"replace all", &Figures::replace}})
        std::printf("%-34s %s x%.2f\n", "", name, to.*figure / from.*figure);
}
