#include "gridstorage/rowstore.h"

#include <QVarLengthArray>

#include <algorithm>
#include <climits>

RowStore::RowStore(int rows, int columns) : m_rows(rows), m_columns(columns)
{
    Q_ASSERT(columns <= MaxColumns);
}

const cellrow::Row *RowStore::ownRow(int row) const
{
    const size_t page = size_t(row / PageRows);
    if (page >= m_pages.size() || !m_pages[page])
        return nullptr;
    return &(*m_pages[page])[size_t(row % PageRows)];
}

cellrow::Row &RowStore::ownSlot(int row)
{
    const size_t page = size_t(row / PageRows);
    if (page >= m_pages.size())
        m_pages.resize(page + 1);
    if (!m_pages[page])
        m_pages[page] = std::make_unique<Page>();
    return (*m_pages[page])[size_t(row % PageRows)];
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
    if (m_lastSegment < m_segments.size() && holds(m_segments[m_lastSegment]))
        return &m_segments[m_lastSegment];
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
        s->source->rowTexts(s->sourceRow + (row - s->first), m_cached);
        m_cachedEmptied = s->emptied;
    }
    m_cachedRow = row;
}

QByteArrayView RowStore::sourceText(int column) const
{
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
    const int shown = std::min(m_columns, m_cached.size());
    for (int c = 0; c < shown; ++c)
        texts[c] = m_cachedEmptied >> c & 1 ? QByteArrayView() : m_cached[c];
    std::fill(texts + shown, texts + m_columns, QByteArrayView());
}

bool RowStore::setText(int column, int row, QByteArrayView text)
{
    text = cellrow::upToZero(text);
    // A text read from another source row would not outlive reading this one.
    QByteArray copy;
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
        made = cellrow::withCell(own->get(), m_columns, column, text, covered);
    } else {
        QVarLengthArray<QByteArrayView, 8> texts(m_columns);
        for (int c = 0; c < m_columns; ++c)
            texts[c] = c == column ? text : this->text(c, row);
        made = cellrow::make(texts, covered);
    }
    if (made || own)
        ownSlot(row) = std::move(made);
    return true;
}

void RowStore::setRowTexts(int row, std::span<const QByteArrayView> texts)
{
    place(row, make(row, texts));
}

cellrow::Row RowStore::make(int row, std::span<const QByteArrayView> texts)
{
    QVarLengthArray<QByteArrayView, 8> cut(qsizetype(texts.size()));
    for (size_t c = 0; c < texts.size(); ++c)
        cut[qsizetype(c)] = cellrow::upToZero(texts[c]);
    cellrow::Row made = cellrow::make(cut, segmentAt(row) != nullptr);
    if (made)
        ownSlot(row); // its page, so that placing it takes nothing more
    return made;
}

void RowStore::place(int row, cellrow::Row made) noexcept
{
    if (made || ownRow(row))
        ownSlot(row) = std::move(made);
}

void RowStore::clearCells(int first, int end, int firstColumn, int endColumn)
{
    first = std::max(first, 0);
    end = std::min(end, m_rows);
    firstColumn = std::max(firstColumn, 0);
    endColumn = std::min(endColumn, m_columns);
    if (first >= end || firstColumn >= endColumn)
        return;
    m_cachedRow = -1;
    if (firstColumn == 0 && endColumn == m_columns) {
        // Whole rows: nothing is left to show.
        cutSegments(first, end);
        dropOwnRows(first, end);
        return;
    }
    const int count = endColumn - firstColumn;
    const std::uint64_t columns =
        (count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1) << firstColumn;
    m_segments.reserve(m_segments.size() + 2);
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
        for (; m_pages[page] && row < pageEnd; ++row) {
            cellrow::Row &own = (*m_pages[page])[size_t(row % PageRows)];
            if (own && cellrow::clearCells(own.get(), m_columns, columns) && !segmentAt(row))
                own.reset();
        }
        row = pageEnd;
    }
}

qsizetype RowStore::ownRowCount() const
{
    qsizetype count = 0;
    for (const std::unique_ptr<Page> &page : m_pages)
        if (page)
            count += std::count_if(page->begin(), page->end(),
                                   [](const cellrow::Row &row) { return bool(row); });
    return count;
}

void RowStore::dropOwnRows(int first, int end)
{
    for (int row = first; row < end;) {
        const size_t page = size_t(row / PageRows);
        if (page >= m_pages.size())
            break;
        const int pageEnd = endOfPage(page);
        if (row % PageRows == 0 && end >= pageEnd) {
            m_pages[page].reset();
        } else if (m_pages[page]) {
            for (int r = row; r < std::min(end, pageEnd); ++r)
                (*m_pages[page])[size_t(r % PageRows)].reset();
        }
        row = pageEnd;
    }
    while (!m_pages.empty() && !m_pages.back())
        m_pages.pop_back();
}

void RowStore::cutSegments(int first, int end)
{
    std::vector<Segment> kept;
    kept.reserve(m_segments.size() + 1);
    for (Segment &s : m_segments) {
        const int sEnd = s.first + s.rows;
        if (sEnd <= first || s.first >= end) {
            kept.push_back(std::move(s));
            continue;
        }
        if (s.first < first)
            kept.push_back({s.first, first - s.first, s.source, s.sourceRow, s.emptied});
        if (sEnd > end)
            kept.push_back({end, sEnd - end, s.source, s.sourceRow + (end - s.first), s.emptied});
    }
    m_segments = std::move(kept);
}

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
    s.rows = row - s.first;
    m_segments.insert(after, std::move(tail));
}

void RowStore::resize(int rows)
{
    if (rows < m_rows) {
        dropOwnRows(rows, m_rows);
        cutSegments(rows, m_rows);
        m_pages.shrink_to_fit();
    }
    m_rows = rows;
    m_cachedRow = -1;
}

void RowStore::showSource(int first, std::shared_ptr<const RowSource> source, int rows)
{
    if (rows <= 0)
        return;
    const int end = first + rows;
    dropOwnRows(first, end);
    cutSegments(first, end);
    const auto at = std::upper_bound(m_segments.begin(), m_segments.end(), first,
                                     [](int r, const Segment &s) { return r < s.first; });
    m_segments.insert(at, {first, rows, std::move(source), 0});
    m_cachedRow = -1;
}

RowStore::SourceRun RowStore::sourceRun(int row) const
{
    const Segment *s = segmentAt(row);
    if (!s || s->emptied)
        return {};
    const int end = s->first + s->rows;
    int r = row;
    while (r < end) {
        const size_t page = size_t(r / PageRows);
        if (page >= m_pages.size())
            r = end;
        else if (!m_pages[page])
            r = std::min(end, endOfPage(page));
        else if ((*m_pages[page])[size_t(r % PageRows)])
            break;
        else
            ++r;
    }
    if (r == row)
        return {};
    return {s->source.get(), s->sourceRow + (row - s->first), r - row};
}
