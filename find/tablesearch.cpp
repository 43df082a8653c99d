// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "find/tablesearch.h"

#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace {

// Rows a source searches between two looks at the progress.
constexpr int Slice = 1 << 16;
// Rows searched back from the end at a time when searching backward.
constexpr int BackwardChunk = 1 << 12;

// Bits 0 .. n - 1.
std::uint64_t lowBits(int n)
{
    // A shift by 64 is undefined, so 64 and above are answered apart. lowBits(3) is binary 111,
    // columns 0 to 2.
    return n <= 0 ? 0 : n >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
}

int lowest(std::uint64_t bits)
{
    return std::countr_zero(bits);
}

// As with lowest(), `bits` must not be 0. Binary 10100 has 2 as its lowest and 4 as its highest.
int highest(std::uint64_t bits)
{
    return 63 - std::countl_zero(bits);
}

} // namespace

// Rows and match are held by reference, so both must outlive the search.
TableSearch::TableSearch(const RowStore &rows, const CellMatch &match, Progress progress)
    : m_rows(rows), m_match(match), m_progress(std::move(progress))
{
}

std::uint64_t TableSearch::matchingColumns(int row) const
{
    const int columns = m_rows.columnCount();
    QVarLengthArray<QByteArrayView, 8> texts(columns);
    m_rows.rowTexts(row, texts.data());
    std::uint64_t found = 0;
    for (int c = 0; c < columns; ++c)
        if (m_match.matches(texts[c]))
            found |= std::uint64_t(1) << c;
    return found;
}

// The backward search passes rows downward, hence the absolute value. The callback runs only when
// at least Slice rows (65536) have gone by since its last call. The counts run on over later
// searches by the same object, so the reported figure is capped at the row count.
bool TableSearch::passed(int from, int to)
{
    m_done += std::abs(qint64(to) - from);
    if (!m_progress || m_done - m_reported < Slice)
        return true;
    m_reported = m_done;
    return m_progress(std::min<qint64>(m_done, m_rows.rowCount()), m_rows.rowCount());
}

// Walks rows for the search: each match goes to `found`, which says
// whether to go on; the rows are counted as they are passed, for the
// progress.
class TableSearch::Walk final : public RowStore::RunVisitor
{
public:
    Walk(TableSearch &search, int from, std::function<bool(int)> found)
        : m_search(search), m_reached(from), m_found(std::move(found))
    {
    }
    bool stopped() const { return m_stopped; }
    bool ended() const { return m_ended; }
    int reached() const { return m_reached; }

    bool run(int row, const RowSource &source, qsizetype sourceRow, int rows) override
    {
        // m_reached may lie before this run when rows were skipped; those are counted first.
        if (pass(row))
            return true;
        for (int done = 0; done < rows;) {
            const int n = std::min(Slice, rows - done);
            const qsizetype from = sourceRow + done;
            const qsizetype at = source.findRow(from, from + n, m_search.m_match);
            if (at < from + n) {
                // findRow() answers in source rows. With row 10, sourceRow 3 and a hit at 5, the
                // match is grid row 12 and `done` becomes 3, so the next look starts at source row
                // 6.
                const int match = row + done + int(at - from);
                // The matching row is counted before it is handed over, so a caller that ends here
                // and starts again at match + 1 counts no row twice.
                if (pass(match + 1) || found(match))
                    return true;
                done = match + 1 - row;
                continue;
            }
            done += n;
            if (pass(row + done))
                return true;
        }
        return false;
    }
    bool single(int row, const char *own) override
    {
        if (pass(row + 1))
            return true;
        if (!own)
            return m_search.matchingColumns(row) != 0 && found(row);
        // Read in place: no look-up of the row again, and its texts, which
        // lie one after another, looked over at once first.
        QVarLengthArray<QByteArrayView, 8> texts(m_search.m_rows.columnCount());
        cellrow::cells(own, int(texts.size()), texts.data());
        // One look over the whole stretch can rule the row out; a yes is not yet a match, so each
        // text is then tried by itself.
        if (texts.isEmpty() ||
            !m_search.m_match.mayOccurIn(QByteArrayView(own, texts.back().end())))
            return false;
        return std::any_of(
                   texts.begin(), texts.end(),
                   [this](QByteArrayView text) { return m_search.m_match.matches(text); }) &&
               found(row);
    }

private:
    bool pass(int row)
    {
        m_stopped = !m_search.passed(m_reached, row);
        m_reached = row;
        return m_stopped;
    }
    bool found(int row)
    {
        m_ended = !m_found(row);
        return m_ended;
    }

    TableSearch &m_search;
    int m_reached;
    std::function<bool(int)> m_found;
    bool m_stopped = false;
    bool m_ended = false;
};

std::optional<int> TableSearch::firstRow(int first, int end)
{
    int match = end;
    Walk walk(*this, first, [&match](int row) {
        match = row;
        return false;
    });
    m_rows.forEachRun(first, end, walk);
    // The rows after the last one visited are counted only when the walk ran to its end; a match
    // ends it early and leaves the rest uncounted.
    if (walk.stopped() || (!walk.ended() && !passed(walk.reached(), end)))
        return std::nullopt;
    return match;
}

std::optional<int> TableSearch::lastRow(int first, int end)
{
    // Forward through chunks taken from the end, each row looked at once.
    for (int top = end; top > first;) {
        const int filled = m_rows.previousFilledRow(top - 1);
        if (!passed(top, std::max(filled + 1, first)))
            return std::nullopt;
        if (filled < first)
            break;
        // With `filled` at 9000 and `first` at 0 the chunk is rows 4905 to 9000, 4096 of them.
        // firstRow() is called again after each match, and the last row it gives before the chunk
        // runs out is the answer.
        const int from = std::max(first, filled - BackwardChunk + 1);
        int last = -1;
        for (int row = from;;) {
            const std::optional<int> found = firstRow(row, filled + 1);
            if (!found)
                return std::nullopt;
            if (*found > filled)
                break;
            last = *found;
            row = last + 1;
        }
        if (last >= 0)
            return last;
        top = from;
    }
    return first - 1;
}

TableSearch::Result TableSearch::next(QPoint from, bool backward)
{
    const int rows = m_rows.rowCount();
    const int columns = m_rows.columnCount();
    if (rows == 0 || columns == 0 || !m_match.canMatch())
        return {};
    int row = from.y();
    int column = from.x();
    if (row < 0 || row >= rows || column < 0 || column >= columns) {
        row = backward ? rows - 1 : 0;
        // One step outside the row, on the side the search starts from: -1 puts every column after
        // the start, `columns` puts every column before it.
        column = backward ? columns : -1;
    }
    const auto found = [](int c, int r, bool wrapped) {
        return Result{Outcome::Found, QPoint(c, r), wrapped};
    };
    const std::uint64_t here = matchingColumns(row);
    if (!backward) {
        if (const std::uint64_t after = here & ~lowBits(column + 1))
            return found(lowest(after), row, false);
        for (const auto &[first, end, wrapped] :
             {std::tuple{row + 1, rows, false}, std::tuple{0, row, true}}) {
            const std::optional<int> r = firstRow(first, end);
            if (!r)
                return {Outcome::Stopped};
            if (*r < end)
                return found(lowest(matchingColumns(*r)), *r, wrapped);
        }
        // Reached only when no other cell matched. The mask includes the starting cell, and taking
        // the lowest bit leaves that cell for last.
        if (const std::uint64_t before = here & lowBits(column + 1))
            return found(lowest(before), row, true);
        return {};
    }
    // Without the + 1 of the forward case, the starting cell stays out of `before` and falls into
    // `after` below, where highest() reaches it last.
    if (const std::uint64_t before = here & lowBits(column))
        return found(highest(before), row, false);
    for (const auto &[first, end, wrapped] :
         {std::tuple{0, row, false}, std::tuple{row + 1, rows, true}}) {
        const std::optional<int> r = lastRow(first, end);
        if (!r)
            return {Outcome::Stopped};
        if (*r >= first)
            return found(highest(matchingColumns(*r)), *r, wrapped);
    }
    if (const std::uint64_t after = here & ~lowBits(column))
        return found(highest(after), row, true);
    return {};
}

bool TableSearch::forEachRow(const std::function<void(int row)> &visit)
{
    if (!m_match.canMatch())
        return true;
    // The walk is told to go on after each match, so only the progress callback can end it early.
    Walk walk(*this, 0, [&visit](int row) {
        visit(row);
        return true;
    });
    m_rows.forEachRun(0, m_rows.rowCount(), walk);
    return !walk.stopped();
}
