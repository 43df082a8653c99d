// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "gridstorage/rowstore.h"

#include "gridstorage/leb128.h"
#include "gridstorage/tablejournal.h"

#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

// Resolves each row's texts in layers: a row's own packed texts win, else the source segment
// covering it minus its emptied columns, else nothing. Reads go through ownRow() and then
// readSource(), which caches one source row, so views into the cache last until another row is
// read. Writes build the new row first, hand the old one to the journal if there is one, and then
// store the new one. Bulk changes reserve memory, cut segments at the range's edges with
// splitSegment(), and move rows out as a Block that swapRows() can put back. Changes to what a
// source shows must reset m_cachedRow, or text() would answer from the old state.
RowStore::RowStore(int rows, int columns) : m_rows(rows), m_columns(columns)
{
    Q_ASSERT(columns <= MaxColumns);
}

// The result has two levels: a null pointer means the row's whole page is absent, while a pointer
// to a null Row means the page exists but this row has no texts. Callers that want texts test
// both; copyRows() uses the first case to skip a page at once.
const cellrow::Row *RowStore::ownRow(int row) const
{
    const Page *page = m_pages.at(size_t(row / PageRows));
    return page ? &(*page)[size_t(row % PageRows)] : nullptr;
}

// Creates the page when it is absent, so this can allocate and throw. A caller that must not fail
// later calls it early, as make() and placeAll() do.
cellrow::Row &RowStore::ownSlot(int row)
{
    std::unique_ptr<Page> &page = m_pages.slot(size_t(row / PageRows));
    if (!page)
        page = std::make_unique<Page>();
    return (*page)[size_t(row % PageRows)];
}

int RowStore::endOfPage(size_t page)
{
    // The last page of INT_MAX rows ends at INT_MAX, not one past it.
    return int(std::min<qint64>(INT_MAX, qint64(page + 1) * PageRows));
}

const RowStore::Segment *RowStore::segmentAt(int row) const
{
    // Rows are mostly read in order: try the segment found last first.
    const auto holds = [row](const Segment &s) { return row >= s.first && row < s.first + s.rows; };
    // The remembered index may be stale after segments were inserted or erased. It is checked
    // against the size and the row before use, so those changes need not reset it.
    if (m_lastSegment < m_segments.size() && holds(m_segments[m_lastSegment]))
        return &m_segments[m_lastSegment];
    // Finds the first segment starting after the row, so only the one before it can hold the row.
    // With segments 0..9 and 20..29, row 12 leads back to the first, which ends at 9, and the
    // result is null.
    auto after = std::upper_bound(m_segments.begin(), m_segments.end(), row,
                                  [](int r, const Segment &s) { return r < s.first; });
    if (after == m_segments.begin() || !holds(*(after - 1)))
        return nullptr;
    m_lastSegment = size_t(after - 1 - m_segments.begin());
    return &*(after - 1);
}

void RowStore::readSource(int row) const
{
    if (m_cachedRow == row)
        return;
    // A row no source covers is kept too, as one with no texts.
    m_cached.clear();
    m_cachedEmptied = 0;
    if (const Segment *s = segmentAt(row)) {
        // The segment need not start at the source's first row: a segment at row 10 showing source
        // row 4 answers row 13 from source row 7.
        s->source->rowTexts(s->sourceRow + (row - s->first), m_cached);
        m_cachedEmptied = s->emptied;
    }
    m_cachedRow = row;
}

QByteArrayView RowStore::sourceText(int column) const
{
    // A source may give fewer texts than the grid has columns; the columns past its last read as
    // empty.
    if (m_cachedEmptied >> column & 1 || column >= m_cached.size())
        return {};
    return m_cached[column];
}

QByteArrayView RowStore::text(int column, int row) const
{
    const cellrow::Row *own = ownRow(row);
    if (own && *own)
        return cellrow::cell(own->get(), column);
    readSource(row);
    return sourceText(column);
}

void RowStore::rowTexts(int row, QByteArrayView *texts) const
{
    const cellrow::Row *own = ownRow(row);
    if (own && *own)
        return cellrow::cells(own->get(), m_columns, texts);
    readSource(row);
    // The views are written straight into the caller's array, and the columns the source does not
    // reach are filled with empty views, so all m_columns entries are set.
    const int shown = std::min(m_columns, m_cached.size());
    for (int c = 0; c < shown; ++c)
        texts[c] = m_cachedEmptied >> c & 1 ? QByteArrayView() : m_cached[c];
    std::fill(texts + shown, texts + m_columns, QByteArrayView());
}

// Compares first, so writing the text a cell already shows gives the row no storage and the
// journal no entry. The cache may stay as it is, since it holds what the source shows and own
// texts are looked up before it.
bool RowStore::setText(int column, int row, QByteArrayView text)
{
    text = cellrow::upToZero(text);
    // A text read from another source row would not outlive reading this one.
    QByteArray copy;
    // The comparison below may read another row into the cache, which would leave a view into the
    // old contents dangling. A text held there is copied out first.
    if (m_cached.holds(text.data())) {
        copy = text.toByteArray();
        text = copy;
    }
    if (this->text(column, row) == text)
        return false;
    // A written row covered by a source needs storage even when empty, to
    // hide the source's row.
    const bool covered = segmentAt(row) != nullptr;
    const cellrow::Row *own = ownRow(row);
    cellrow::Row made;
    if (own && *own) {
        // The new row is built beside the old one, which stays in its slot until the end, so the
        // text passed in may itself be a view into the old row.
        made = cellrow::withCell(own->get(), m_columns, column, text, covered);
    } else {
        // First write to this row: the texts it shows now are gathered so that the other columns
        // keep them. The views stay valid together because reading the same row again leaves the
        // cache alone.
        QVarLengthArray<QByteArrayView, 8> texts(m_columns);
        for (int c = 0; c < m_columns; ++c)
            texts[c] = c == column ? text : this->text(c, row);
        made = cellrow::make(texts, covered);
    }
    // A null result still has to be stored when the row's page exists, to clear the slot. With
    // neither a result nor a page there is nothing to change.
    if (made || own) {
        // Kept first: a journal that cannot keep it leaves the cell as it was.
        cellrow::Row &slot = ownSlot(row);
        if (m_journal)
            m_journal->keepRow(row, std::move(slot), m_columns);
        slot = std::move(made);
    }
    return true;
}

void RowStore::setRowTexts(int row, std::span<const QByteArrayView> texts)
{
    place(row, make(row, texts));
}

cellrow::Row RowStore::make(int row, std::span<const QByteArrayView> texts)
{
    cellrow::Row own = made(row, texts);
    if (own)
        ownSlot(row); // its page, so that placing it takes nothing more
    return own;
}

// Whether a source covers the row is settled here and built into the result. If segments changed
// before placing, a row of empty texts could fail to hide its source or take storage for nothing.
cellrow::Row RowStore::made(int row, std::span<const QByteArrayView> texts) const
{
    QVarLengthArray<QByteArrayView, 8> cut(qsizetype(texts.size()));
    for (size_t c = 0; c < texts.size(); ++c)
        cut[qsizetype(c)] = cellrow::upToZero(texts[c]);
    return cellrow::make(cut, segmentAt(row) != nullptr);
}

void RowStore::placeAll(std::span<MadeRow> rows)
{
    // First pass: the pages of all rows that have texts. Rows without texts need none, since
    // place() skips them when their page is absent.
    for (const MadeRow &made : rows)
        if (made.texts)
            ownSlot(made.row);
    for (MadeRow &made : rows)
        place(made.row, std::move(made.texts));
}

// Relies on ascending rows: a page is counted when it differs from the previous row's page, so
// unordered rows would count it more than once.
qint64 RowStore::placingBytes(std::span<const MadeRow> rows) const
{
    qint64 pages = 0, kept = 0;
    size_t lastPage = SIZE_MAX;
    int lastRow = -1;
    for (const MadeRow &made : rows) {
        const size_t page = size_t(made.row / PageRows);
        if (page != lastPage && (page >= m_pages.size() || !m_pages.at(page)))
            ++pages;
        lastPage = page;
        // A journal keeps each row's distance from the one before and the
        // old texts it had of its own.
        const cellrow::Row *own = ownRow(made.row);
        // The distance is shifted left by one bit before its encoded size is taken. Row 99 after
        // row 9 gives 90 << 1 = 180, which needs two LEB128 bytes; a distance of 10 gives 20 and
        // needs one.
        kept += qint64(leb128::size(size_t(made.row - lastRow) << 1)) +
                (own && *own ? qint64(sizeof(cellrow::Row)) : 0);
        lastRow = made.row;
    }
    // The journal's arrays grow by doubling: up to twice what they hold.
    return pages * qint64(sizeof(Page)) +
           (pages / qint64(PageTable::ChunkPages) + 1) *
               qint64(PageTable::ChunkPages * sizeof(std::unique_ptr<Page>)) +
           2 * kept;
}

void RowStore::makeJournalRoom(size_t entries)
{
    if (m_journal)
        m_journal->makeRoom(entries);
}

void RowStore::place(int row, cellrow::Row made)
{
    // Nothing to store and no page means the row has no own texts to remove, so neither a page nor
    // a journal entry is made.
    if (!made && !ownRow(row))
        return;
    cellrow::Row &slot = ownSlot(row);
    // Runs for an empty slot too, so the journal also learns of rows that had no texts of their
    // own.
    if (m_journal)
        m_journal->keepRow(row, std::move(slot), m_columns);
    slot = std::move(made);
}

void RowStore::clearCells(int first, int end, int firstColumn, int endColumn)
{
    first = std::max(first, 0);
    end = std::min(end, m_rows);
    firstColumn = std::max(firstColumn, 0);
    endColumn = std::min(endColumn, m_columns);
    if (first >= end || firstColumn >= endColumn)
        return;
    // The emptied columns of the cached row's segment may change below, and the cache keeps a copy
    // of them.
    m_cachedRow = -1;
    if (firstColumn == 0 && endColumn == m_columns) {
        // Whole rows: nothing is left to show.
        makeJournalRoom();
        keep(takeRows(first, end));
        return;
    }
    // All that can fail comes first: a journal that cannot keep the copy
    // fails the change with nothing changed.
    m_segments.reserve(m_segments.size() + 2);
    if (m_journal) {
        // The rows change in place: what they showed is kept as a copy.
        Block copy = copyRows(first, end);
        m_journal->makeRoom();
        m_journal->keepRows(std::move(copy));
    }
    const int count = endColumn - firstColumn;
    // One bit for each cleared column. Clearing columns 2 to 4 gives count 3, (1 << 3) - 1 = 7,
    // and 7 << 2 = 28, which is bits 2, 3 and 4.
    const std::uint64_t columns =
        (count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1) << firstColumn;
    // Cutting at both edges makes each segment lie wholly inside or outside the range, so marking
    // columns emptied cannot touch rows beyond it.
    splitSegment(first);
    splitSegment(end);
    for (Segment &s : m_segments)
        if (s.first >= first && s.first < end)
            s.emptied |= columns;
    for (int row = first; row < end;) {
        const size_t page = size_t(row / PageRows);
        if (page >= m_pages.size())
            break;
        const int pageEnd = std::min(end, endOfPage(page));
        for (Page *own = m_pages.at(page); own && row < pageEnd; ++row) {
            cellrow::Row &texts = (*own)[size_t(row % PageRows)];
            // A row the call reports as left without texts is freed only where no source covers
            // it. Over a source the empty row has to stay, or the source's texts would show again.
            if (texts && cellrow::clearCells(texts.get(), m_columns, columns) && !segmentAt(row))
                texts.reset();
        }
        row = pageEnd;
    }
}

qsizetype RowStore::ownRowCount() const
{
    qsizetype count = 0;
    m_pages.forEachPage([&](const Page &page) {
        count += std::count_if(page.begin(), page.end(),
                               [](const cellrow::Row &row) { return bool(row); });
    });
    return count;
}

// Cuts the segment holding the row in two so that a segment starts there; at a segment's edge or
// outside one it does nothing. Rows 10..19 from source row 0, cut at 14, become 10..13 from row 0
// and 14..19 from row 4, with the same emptied columns. It inserts at most one segment, for which
// callers reserve room.
void RowStore::splitSegment(int row)
{
    const auto after = std::upper_bound(m_segments.begin(), m_segments.end(), row,
                                        [](int r, const Segment &s) { return r < s.first; });
    if (after == m_segments.begin())
        return;
    Segment &s = *(after - 1);
    if (row <= s.first || row >= s.first + s.rows)
        return;
    Segment tail{row, s.first + s.rows - row, s.source, s.sourceRow + (row - s.first), s.emptied};
    // Shortened before the insert, which moves elements and so ends the use of this reference.
    s.rows = row - s.first;
    m_segments.insert(after, std::move(tail));
}

void RowStore::resize(int rows)
{
    if (rows == m_rows)
        return;
    // Two entries: the rows cut off and the old row count.
    makeJournalRoom(2);
    if (rows < m_rows) {
        // Rows that held nothing need nothing to come back.
        Block removed = takeRows(rows, m_rows);
        if (!removed.isEmpty())
            keep(std::move(removed));
        m_pages.shrink();
    }
    if (m_journal)
        m_journal->keepRowCount(m_rows);
    m_rows = rows;
    m_cachedRow = -1;
}

void RowStore::showSource(int first, std::shared_ptr<const RowSource> source, int rows)
{
    if (rows <= 0)
        return;
    // Room for up to two cuts made by takeRows() and for the new segment, so that the insert after
    // the old rows are gone does not reallocate.
    m_segments.reserve(m_segments.size() + 3);
    makeJournalRoom();
    keep(takeRows(first, first + rows));
    const auto at = std::upper_bound(m_segments.begin(), m_segments.end(), first,
                                     [](int r, const Segment &s) { return r < s.first; });
    m_segments.insert(at, {first, rows, std::move(source), 0});
    m_cachedRow = -1;
}

RowStore::SourceRun RowStore::sourceRun(int row) const
{
    const Segment *s = segmentAt(row);
    // A segment with emptied columns gives no run, because its source alone no longer tells what
    // the rows show.
    if (!s || s->emptied)
        return {};
    const int end = s->first + s->rows;
    int r = row;
    // Extends the run a whole page at a time where no page exists, and row by row elsewhere, until
    // a row with own texts or the segment's end. With a segment over 10..19 and own texts in row
    // 15, asking for row 12 gives 3 rows.
    while (r < end) {
        const size_t page = size_t(r / PageRows);
        const Page *own = m_pages.at(page);
        if (page >= m_pages.size())
            r = end;
        else if (!own)
            r = std::min(end, endOfPage(page));
        else if ((*own)[size_t(r % PageRows)])
            break;
        else
            ++r;
    }
    if (r == row)
        return {};
    return {s->source.get(), s->sourceRow + (row - s->first), r - row};
}

int RowStore::nextFilledRow(int row) const
{
    row = std::max(row, 0);
    if (row >= m_rows)
        return m_rows;
    int found = m_rows;
    const auto after = std::upper_bound(m_segments.begin(), m_segments.end(), row,
                                        [](int r, const Segment &s) { return r < s.first; });
    // Only the last segment starting at or before the row can cover it, and a covered row counts
    // as filled even if its source texts are empty.
    if (after != m_segments.begin() && (after - 1)->first + (after - 1)->rows > row)
        return row;
    if (after != m_segments.end())
        found = std::min(found, after->first);
    // The next segment's start limits the search: own rows matter only if they come earlier. From
    // row 10 with a segment at 40, an own row at 25 is returned; without it the answer is 40.
    for (size_t page = m_pages.nextPage(size_t(row / PageRows));
         page < m_pages.size() && qint64(page) * PageRows < found;
         page = m_pages.nextPage(page + 1)) {
        const Page &own = *m_pages.at(page);
        const int end = std::min(found, endOfPage(page));
        for (int r = std::max<int>(row, int(page * PageRows)); r < end; ++r)
            if (own[size_t(r % PageRows)])
                return r;
    }
    return found;
}

// Mirrors nextFilledRow(): the end of the nearest segment above is the candidate, and pages are
// searched downwards only while they reach beyond it.
int RowStore::previousFilledRow(int row) const
{
    row = std::min(row, m_rows - 1);
    if (row < 0)
        return -1;
    int found = -1;
    const auto after = std::upper_bound(m_segments.begin(), m_segments.end(), row,
                                        [](int r, const Segment &s) { return r < s.first; });
    if (after != m_segments.begin()) {
        const Segment &s = *(after - 1);
        if (s.first + s.rows > row)
            return row;
        found = s.first + s.rows - 1;
    }
    for (qint64 page = m_pages.previousPage(row / PageRows);
         page >= 0 && endOfPage(size_t(page)) - 1 > found; page = m_pages.previousPage(page - 1)) {
        const Page &own = *m_pages.at(size_t(page));
        const int first = std::max<int>(found + 1, int(page * PageRows));
        for (int r = std::min(row, endOfPage(size_t(page)) - 1); r >= first; --r)
            if (own[size_t(r % PageRows)])
                return r;
    }
    return found;
}

// The own rows of a page that a walk reads next, and the slots of the page
// after, fetched while it reads the rows between: they lie apart on the
// heap, and each would wait for memory. A row of a few texts can straddle
// two cache lines: both are fetched.
void RowStore::prefetchRows(const Page &page, int first, int end, const Page *after)
{
    // A prefetch is only a hint and does not fault on a bad address, so reaching 63 bytes on may
    // pass the end of a short row.
    for (int slot = first; slot < end; ++slot)
        if (const char *row = page[size_t(slot)].get())
            __builtin_prefetch(row), __builtin_prefetch(row + 63);
    if (after)
        for (size_t byte = 0; byte < sizeof(Page); byte += 64)
            __builtin_prefetch(reinterpret_cast<const char *>(after->data()) + byte);
}

bool RowStore::forEachOwnRow(int first, int end, RunVisitor &visitor) const
{
    for (int row = first; row < end;) {
        const size_t page = m_pages.nextPage(size_t(row / PageRows));
        // The page's start is computed in 64 bits and compared with the end, so a page beyond the
        // range ends the walk without the visitor having stopped it.
        if (page >= m_pages.size() || qint64(page) * PageRows >= end)
            return false;
        row = std::max(row, int(page * PageRows));
        const Page &own = *m_pages.at(page);
        const int pageEnd = std::min(end, endOfPage(page));
        prefetchRows(own, row % PageRows, pageEnd - int(page) * PageRows, m_pages.at(page + 1));
        for (; row < pageEnd; ++row)
            if (const char *texts = own[size_t(row % PageRows)].get())
                if (visitor.single(row, texts))
                    return true;
    }
    return false;
}

void RowStore::forEachRun(int first, int end, RunVisitor &visitor) const
{
    end = std::min(end, m_rows);
    for (int row = std::max(first, 0); row < end;) {
        row = nextFilledRow(row);
        if (row >= end)
            return;
        const Segment *s = segmentAt(row);
        if (!s) {
            // Up to the next source's rows, own rows alone: read in place
            // and fetched ahead, as a typed or pasted table's rows are.
            const auto after =
                std::upper_bound(m_segments.begin(), m_segments.end(), row,
                                 [](int r, const Segment &segment) { return r < segment.first; });
            const int to = after == m_segments.end() ? end : std::min(end, after->first);
            if (forEachOwnRow(row, to, visitor))
                return;
            row = to;
            continue;
        }
        // With columns emptied, handing on the source itself would reveal the hidden texts. Each
        // row goes out singly with a null pointer, even one with own texts, and the visitor reads
        // it through rowTexts().
        if (s->emptied) {
            if (visitor.single(row, nullptr))
                return;
            ++row;
            continue;
        }
        const int segmentEnd = int(std::min<qint64>(end, qint64(s->first) + s->rows));
        // Returns true only when the visitor stops the walk. Empty stretches, as before an own row
        // that starts a page, are not handed on.
        const auto run = [&](int from, int to) {
            return to > from &&
                   visitor.run(from, *s->source, s->sourceRow + (from - s->first), to - from);
        };
        while (row < segmentEnd) {
            // Up to the next page that holds rows, the source's rows alone.
            const size_t page = size_t(row / PageRows);
            const size_t next = m_pages.nextPage(page);
            if (next != page || next >= m_pages.size()) {
                const int to = next >= m_pages.size()
                                   ? segmentEnd
                                   : int(std::min<qint64>(segmentEnd, qint64(next) * PageRows));
                if (run(row, to))
                    return;
                row = to;
                continue;
            }
            const Page &own = *m_pages.at(page);
            const int pageEnd = std::min(segmentEnd, endOfPage(page));
            prefetchRows(own, row % PageRows, pageEnd - int(page) * PageRows, m_pages.at(page + 1));
            // The first row not yet handed on. Over source rows 10..19 on one page with own texts
            // in row 13, the visitor gets the run 10..12, the single row 13 and the run 14..19.
            int from = row;
            for (; row < pageEnd; ++row) {
                const char *texts = own[size_t(row % PageRows)].get();
                if (!texts)
                    continue;
                if (run(from, row) || visitor.single(row, texts))
                    return;
                from = row + 1;
            }
            // Runs end at the edge of a page that exists, so one segment may arrive as several
            // adjoining runs.
            if (run(from, pageEnd))
                return;
        }
    }
}

// Works in two passes over the same pages: the first counts what will move so that the lists can
// be reserved, the second moves it. Pages wholly inside the range move as they are, the others row
// by row.
RowStore::Block RowStore::take(int first, int end)
{
    Block block;
    block.first = first;
    block.end = end;
    if (first >= end)
        return block;
    // Room first, so that nothing moves until nothing can fail; splitting a
    // segment changes nothing that shows.
    size_t wholePages = 0;
    size_t rows = 0;
    // Counted in 64 bits because the end of the last possible page lies past INT_MAX.
    for (qint64 row = first; row < end;) {
        const size_t page = size_t(row / PageRows);
        if (page >= m_pages.size())
            break;
        const qint64 pageEnd = qint64(page + 1) * PageRows;
        if (const Page *own = m_pages.at(page)) {
            if (row % PageRows == 0 && end >= pageEnd)
                ++wholePages;
            else
                for (qint64 r = row; r < std::min<qint64>(end, pageEnd); ++r)
                    rows += bool((*own)[size_t(r % PageRows)]);
        }
        row = pageEnd;
    }
    m_segments.reserve(m_segments.size() + 2);
    splitSegment(first);
    splitSegment(end);
    const auto startingAt = [this](int row) {
        return std::lower_bound(m_segments.begin(), m_segments.end(), row,
                                [](const Segment &s, int r) { return s.first < r; });
    };
    // Looked up after both cuts, which may insert segments. Each segment from here up to the
    // second position now lies wholly inside the range.
    const auto from = startingAt(first);
    const auto to = startingAt(end);
    block.segments.reserve(size_t(to - from));
    block.pages.reserve(wholePages);
    block.rows.reserve(rows);
    // Counted once the lists have their capacity; the loops below add only what the moved items
    // hold.
    block.m_bytes += block.listBytes();

    // Nothing fails from here on.
    m_cachedRow = -1;
    for (auto s = from; s != to; ++s) {
        block.m_bytes += segmentBytes(*s);
        block.segments.push_back(std::move(*s));
    }
    m_segments.erase(from, to);
    for (qint64 row = first; row < end;) {
        const size_t page = size_t(row / PageRows);
        if (page >= m_pages.size())
            break;
        const qint64 pageEnd = qint64(page + 1) * PageRows;
        Page *own = m_pages.at(page);
        if (!own) {
        } else if (row % PageRows == 0 && end >= pageEnd) {
            block.m_bytes += cellrow::heapBlock(qint64(sizeof(Page)));
            for (const cellrow::Row &r : *own)
                block.m_bytes += cellrow::heapBytes(r.get(), m_columns);
            // The page's slot exists: taking it allocates nothing.
            block.pages.emplace_back(page, std::move(m_pages.slot(page)));
        } else {
            for (qint64 r = row; r < std::min<qint64>(end, pageEnd); ++r) {
                cellrow::Row &slot = (*own)[size_t(r % PageRows)];
                if (!slot)
                    continue;
                block.m_bytes += cellrow::heapBytes(slot.get(), m_columns);
                block.rows.emplace_back(int(r), std::move(slot));
            }
        }
        row = pageEnd;
    }
    return block;
}

void RowStore::dropEmptyPages() noexcept
{
    m_pages.trim();
}

void RowStore::dropEmptyPages(int first, int end) noexcept
{
    if (first < end)
        m_pages.dropEmpty(size_t(first / PageRows), size_t((qint64(end) - 1) / PageRows) + 1);
}

RowStore::Block RowStore::takeRows(int first, int end)
{
    Block block = take(first, end);
    dropEmptyPages();
    return block;
}

// The returned block covers the same range as the one passed in, so swapping it in again restores
// the former state. That is how one operation can serve both directions.
RowStore::Block RowStore::swapRows(Block &&block)
{
    // Room first: the slots of the pages the rows go to, fresh pages for
    // those that will have none, and the segments' places.
    for (const auto &[index, page] : block.pages)
        m_pages.slot(index);
    for (const auto &[row, texts] : block.rows)
        m_pages.slot(size_t(row / PageRows));
    std::vector<std::unique_ptr<Page>> fresh;
    // One spare page for each distinct page among the single rows, which come in ascending order:
    // rows on pages 0, 0 and 1 give two. Some may go unused when the page survives, and are freed
    // on return.
    for (size_t i = 0; i < block.rows.size(); ++i)
        if (i == 0 || block.rows[i].first / PageRows != block.rows[i - 1].first / PageRows)
            fresh.push_back(std::make_unique<Page>());
    m_segments.reserve(m_segments.size() + block.segments.size() + 2);
    // Uses take() rather than takeRows(), whose trimming could drop the page slots just made.
    Block taken = take(block.first, block.end);

    // Nothing fails from here on.
    for (auto &[index, page] : block.pages)
        m_pages.slot(index) = std::move(page);
    for (auto &[row, texts] : block.rows) {
        std::unique_ptr<Page> &page = m_pages.slot(size_t(row / PageRows));
        if (!page) {
            page = std::move(fresh.back());
            fresh.pop_back();
        }
        (*page)[size_t(row % PageRows)] = std::move(texts);
    }
    // The range holds no segments now, so the block's segments go in as one group at this place
    // and the order is kept.
    const auto at = std::lower_bound(m_segments.begin(), m_segments.end(), block.first,
                                     [](const Segment &s, int r) { return s.first < r; });
    m_segments.insert(at, std::make_move_iterator(block.segments.begin()),
                      std::make_move_iterator(block.segments.end()));
    dropEmptyPages();
    m_cachedRow = -1;
    return taken;
}

// With texts to put in, the row's page must exist already, as prepareOwnRow() ensures; it is used
// here without a check. Without texts a missing page is allowed.
cellrow::Row RowStore::exchangeOwnRow(int row, cellrow::Row texts) noexcept
{
    if (!texts)
        return takeOwnRow(row);
    m_cachedRow = -1;
    return std::exchange((*m_pages.at(size_t(row / PageRows)))[size_t(row % PageRows)],
                         std::move(texts));
}

cellrow::Row RowStore::takeOwnRow(int row) noexcept
{
    Page *page = m_pages.at(size_t(row / PageRows));
    if (!page)
        return nullptr;
    m_cachedRow = -1;
    return std::exchange((*page)[size_t(row % PageRows)], nullptr);
}

// Copies the own texts but shares the sources, cutting segments to the range in the copy only. For
// rows 12..15 of a segment 10..19 from source row 0, the copy holds rows 12..15 from source row 2.
RowStore::Block RowStore::copyRows(int first, int end) const
{
    Block block;
    block.first = first;
    block.end = end;
    for (const Segment &s : m_segments) {
        const int from = std::max(first, s.first);
        const int to = std::min(end, s.first + s.rows);
        if (from >= to)
            continue;
        block.segments.push_back(
            {from, to - from, s.source, s.sourceRow + (from - s.first), s.emptied});
        block.m_bytes += segmentBytes(block.segments.back());
    }
    for (int row = first; row < end; ++row) {
        const cellrow::Row *own = ownRow(row);
        if (!own) {
            // Goes to the last row of the missing page, so that the loop's own step lands on the
            // next page.
            row = endOfPage(size_t(row / PageRows)) - 1;
            continue;
        }
        if (!*own)
            continue;
        block.rows.emplace_back(row, cellrow::copy(own->get(), m_columns));
        block.m_bytes += cellrow::heapBytes(own->get(), m_columns);
    }
    block.m_bytes += block.listBytes();
    return block;
}

// Without a journal the block is left to its owner, whose destruction frees the rows.
void RowStore::keep(Block &&block)
{
    if (m_journal)
        m_journal->keepRows(std::move(block));
}

// Charges the source by the rows shown, not by what it holds in all, so the parts of a split
// segment add up through their row counts.
qint64 RowStore::segmentBytes(const Segment &segment) const
{
    return qint64(sizeof(Segment)) + segment.rows * segment.source->bytesPerRow();
}

qint64 RowStore::bytes() const
{
    qint64 total = m_pages.bytes() + qint64(m_segments.capacity() * sizeof(Segment));
    m_pages.forEachPage([&](const Page &page) {
        total += cellrow::heapBlock(qint64(sizeof(Page)));
        for (const cellrow::Row &r : page)
            total += cellrow::heapBytes(r.get(), m_columns);
    });
    for (const Segment &s : m_segments)
        total += segmentBytes(s);
    return total;
}
