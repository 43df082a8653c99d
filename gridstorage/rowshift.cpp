// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

// Rows inserted and removed inside a store: the rows below move, the
// sources' segments by changing where they start, own rows slot by slot.
#include "gridstorage/rowstore.h"

#include "gridstorage/tablejournal.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Memory a fresh page takes, with the heap's share.
constexpr qint64 PageBytes =
    cellrow::heapBlock(qint64(sizeof(std::array<cellrow::Row, RowStore::PageRows>)));

} // namespace

void RowStore::insertRows(int row, int count)
{
    Q_ASSERT(row >= 0 && row <= m_rows && count >= 0 && count <= INT_MAX - m_rows);
    shiftRows(row, count);
}

void RowStore::removeRows(int first, int end)
{
    Q_ASSERT(first >= 0 && first <= end && end <= m_rows);
    shiftRows(end, first - end);
}

qint64 RowStore::insertBytes(int row) const
{
    return qint64(shiftPages(row, 1, 0, 0)) * PageBytes + qint64(sizeof(Segment)) * 2;
}

qint64 RowStore::removeBytes(int first, int end) const
{
    // What take() keeps of the rows (a slot each, about) and the segments.
    const qint64 rows = end - first;
    const qint64 kept = std::min<qint64>(rows, ownRowCount());
    return qint64(shiftPages(end, first - end, first, end)) * PageBytes +
           kept * qint64(sizeof(std::pair<int, cellrow::Row>)) +
           qint64(m_segments.size() + 2) * qint64(sizeof(Segment)) + rows / PageRows * 32;
}

size_t RowStore::shiftPages(int from, int delta, int first, int end) const
{
    // The pages own rows move to that lack one, or will once rows first ..
    // end - 1 are taken; counted once each.
    size_t count = 0;
    qint64 last = -1;
    for (size_t page = m_pages.nextPage(size_t(from / PageRows)); page < m_pages.size();
         page = m_pages.nextPage(page + 1)) {
        const Page &own = *m_pages.at(page);
        for (int slot = 0; slot < PageRows; ++slot) {
            const qint64 row = qint64(page) * PageRows + slot;
            if (row < from || !own[size_t(slot)])
                continue;
            const qint64 to = (row + delta) / PageRows;
            if (to == last)
                continue;
            last = to;
            const bool taken = to * PageRows >= first && (to + 1) * PageRows <= end;
            if (!m_pages.at(size_t(to)) || taken)
                ++count;
        }
    }
    return count;
}

std::vector<std::unique_ptr<RowStore::Page>> RowStore::shiftRoom(int from, int delta, int first,
                                                                 int end)
{
    std::vector<std::unique_ptr<Page>> room(shiftPages(from, delta, first, end));
    for (std::unique_ptr<Page> &page : room)
        page = std::make_unique<Page>();
    // The slots of the pages rows move to, beyond the last page too.
    for (size_t page = m_pages.nextPage(size_t(from / PageRows)); page < m_pages.size();
         page = m_pages.nextPage(page + 1)) {
        const qint64 firstRow = std::max<qint64>(from, qint64(page) * PageRows);
        m_pages.slot(size_t((firstRow + delta) / PageRows));
        m_pages.slot(size_t((qint64(page + 1) * PageRows - 1 + delta) / PageRows));
    }
    return room;
}

void RowStore::shiftRows(int from, int delta)
{
    if (delta == 0)
        return;
    m_segments.reserve(m_segments.size() + 2);
    // The journal's room for the shift, and for the rows moved over.
    makeJournalRoom(delta < 0 ? 2 : 1);
    std::vector<std::unique_ptr<Page>> room;
    try {
        room = shiftRoom(from, delta, from + std::min(delta, 0), from);
        if (delta < 0) {
            // The rows the others move over go first: to the journal, or
            // freed.
            Block gone = take(from + delta, from);
            if (!gone.isEmpty())
                keep(std::move(gone));
        } else {
            splitSegment(from);
        }
    } catch (...) {
        dropEmptyPages();
        throw;
    }
    shift(from, delta, room);
}

void RowStore::shift(int from, int delta, std::vector<std::unique_ptr<Page>> &room) noexcept
{
    m_cachedRow = -1;
    m_lastSegment = 0;
    for (Segment &s : m_segments)
        if (s.first >= from)
            s.first += delta;
    const auto moveRow = [&](cellrow::Row &texts, qint64 row) {
        const qint64 to = row + delta;
        std::unique_ptr<Page> &page = m_pages.slot(size_t(to / PageRows)); // made already
        if (!page) {
            page = std::move(room.back());
            room.pop_back();
        }
        (*page)[size_t(to % PageRows)] = std::move(texts);
    };
    const size_t firstPage = size_t(from / PageRows);
    if (delta > 0) {
        // From the bottom up, so that no row lands on one yet to move.
        for (qint64 page = m_pages.previousPage(qint64(m_pages.size()) - 1);
             page >= qint64(firstPage); page = m_pages.previousPage(page - 1)) {
            Page &own = *m_pages.at(size_t(page));
            for (int slot = PageRows - 1; slot >= 0; --slot) {
                const qint64 row = page * PageRows + slot;
                if (row >= from && own[size_t(slot)])
                    moveRow(own[size_t(slot)], row);
            }
        }
    } else {
        for (size_t page = m_pages.nextPage(firstPage); page < m_pages.size();
             page = m_pages.nextPage(page + 1)) {
            Page &own = *m_pages.at(page);
            for (int slot = 0; slot < PageRows; ++slot) {
                const qint64 row = qint64(page) * PageRows + slot;
                if (row >= from && own[size_t(slot)])
                    moveRow(own[size_t(slot)], row);
            }
        }
    }
    // Pages the rows left go, wherever they are.
    const size_t lowest = size_t(std::max(0, std::min(from, from + delta)) / PageRows);
    for (size_t page = m_pages.nextPage(lowest); page < m_pages.size();
         page = m_pages.nextPage(page + 1)) {
        std::unique_ptr<Page> &own = m_pages.slot(page);
        if (std::none_of(own->begin(), own->end(),
                         [](const cellrow::Row &row) { return bool(row); }))
            own.reset();
    }
    dropEmptyPages();
    m_rows += delta;
    if (m_journal)
        m_journal->keepShift(from, from + delta);
}
