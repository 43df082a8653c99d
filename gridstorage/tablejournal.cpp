// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "gridstorage/tablejournal.h"

#include <algorithm>
#include <new>

namespace {

// Empty rows in a row that a run keeps for less than a row each.
constexpr qsizetype RunRows = sizeof(TableJournal::Entry);

} // namespace

void TableJournal::add(Entry &&entry) noexcept
{
    if (m_broken)
        return;
    try {
        m_entries.push_back(std::move(entry));
    } catch (const std::bad_alloc &) {
        breakOff();
    }
}

void TableJournal::keepRow(int row, cellrow::Row &&old, int columns)
{
    if (m_broken)
        return;
    // Rows that had no texts of their own, one after another, as a paste
    // into empty rows leaves them, are kept as one run, not a row each.
    if (!m_entries.empty() && m_entries.back().kind == Kind::EmptyRows) {
        Entry &run = m_entries.back();
        if (row >= run.first && row < run.end)
            return; // written again: it had none before its first write
        if (!old && row == run.end) {
            ++run.end;
            return;
        }
    }
    // Room for an entry first: what follows adds one at most.
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(std::max<size_t>(16, 2 * m_entries.size()));
    const qint64 texts = cellrow::heapBytes(old.get(), columns);
    if (!m_entries.empty() && m_entries.back().kind == Kind::OwnRows) {
        KeptRows &own = m_entries.back().own;
        // A row written again keeps what it had before its first write.
        if (own.last() == row)
            return;
        // Rows are kept in increasing order, each once; a row before the
        // last starts an entry of its own.
        if (row > own.last()) {
            const qint64 before = own.bytes();
            own.add(row, std::move(old));
            m_bytes += own.bytes() - before + texts;
            // Empty rows in a row, once they would take more than an
            // entry, become a run.
            if (own.emptyRun() >= RunRows) {
                Entry run(Kind::EmptyRows, own.dropEmptyRun());
                run.end = row + 1;
                if (own.isEmpty()) {
                    m_bytes -= own.bytes();
                    m_entries.back() = std::move(run);
                } else {
                    add(std::move(run)); // room made above
                }
            }
            return;
        }
    }
    Entry entry(Kind::OwnRows);
    entry.columns = columns;
    entry.own.add(row, std::move(old));
    m_bytes += entry.own.bytes() + texts;
    add(std::move(entry)); // room made above
}

void TableJournal::keepOwnRows(KeptRows own, int columns, qint64 texts) noexcept
{
    if (own.isEmpty())
        return;
    m_bytes += own.bytes() + texts;
    Entry entry(Kind::OwnRows);
    entry.columns = columns;
    entry.own = std::move(own);
    add(std::move(entry));
}

void TableJournal::keepRows(RowStore::Block block) noexcept
{
    m_bytes += block.bytes();
    Entry entry(Kind::Rows);
    entry.block = std::move(block);
    add(std::move(entry));
}

void TableJournal::keepRowCount(int old) noexcept
{
    add(Entry(Kind::RowCount, old));
}

void TableJournal::keepShift(int from, int to) noexcept
{
    Entry entry(Kind::Shift, to);
    entry.end = from;
    add(std::move(entry));
}

void TableJournal::keepOrder(std::vector<int> order) noexcept
{
    m_bytes += qint64(order.capacity() * sizeof(int));
    Entry entry(Kind::Order);
    entry.order = std::move(order);
    add(std::move(entry));
}

void TableJournal::keepHeading(int column, QByteArray old) noexcept
{
    // Qt's header of 16 bytes and the ending zero beside the text.
    m_bytes += old.isNull() ? 0 : cellrow::heapBlock(old.capacity() + 17);
    Entry entry(Kind::Heading, column);
    entry.heading = std::move(old);
    add(std::move(entry));
}

void TableJournal::keepTable(std::unique_ptr<Table> table) noexcept
{
    m_bytes += table->rows.bytes();
    Entry entry(Kind::Table);
    entry.table = std::move(table);
    add(std::move(entry));
}

void TableJournal::makeRoom(size_t entries)
{
    if (!m_broken && m_entries.capacity() - m_entries.size() < entries)
        m_entries.reserve(std::max(m_entries.size() + entries, 2 * m_entries.size()));
}

void TableJournal::breakOff() noexcept
{
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_bytes = 0;
    m_broken = true;
}

TableJournal::Entry TableJournal::takeLast()
{
    Entry entry = std::move(m_entries.back());
    m_entries.pop_back();
    return entry;
}

void TableJournal::append(TableJournal &&later) noexcept
{
    if (later.m_broken)
        breakOff();
    m_area |= later.m_area;
    if (m_broken)
        return;
    // One cell's keystrokes: the row kept is the one before the first.
    const auto keptLast = [this](int row) {
        if (m_entries.empty())
            return false;
        const Entry &last = m_entries.back();
        if (last.kind == Kind::EmptyRows)
            return row >= last.first && row < last.end;
        return last.kind == Kind::OwnRows && last.own.last() == row;
    };
    while (!later.m_entries.empty()) {
        Entry &next = later.m_entries.front();
        if (next.kind != Kind::OwnRows || next.own.size() != 1 || !keptLast(next.own.last()))
            break;
        // Not kept, so not counted.
        next.own.forEach([&](int, const cellrow::Row &old) {
            later.m_bytes -= cellrow::heapBytes(old.get(), next.columns);
        });
        later.m_bytes -= next.own.bytes();
        later.m_entries.erase(later.m_entries.begin());
    }
    try {
        m_entries.reserve(m_entries.size() + later.m_entries.size());
    } catch (const std::bad_alloc &) {
        breakOff();
        return;
    }
    for (Entry &e : later.m_entries)
        m_entries.push_back(std::move(e));
    m_bytes += later.m_bytes;
    later.m_entries.clear();
    later.m_bytes = 0;
}

void TableJournal::revertRows(RowStore &rows, Entry &entry, TableJournal &into)
{
    switch (entry.kind) {
    case Kind::OwnRows: {
        // Room first, in the store and in `into`, so that nothing fails
        // once rows change. The same rows displace what they held, with
        // steps of the same lengths.
        size_t owned = 0;
        entry.own.forEach([&](int row, const cellrow::Row &old) {
            if (old)
                rows.prepareOwnRow(row);
            owned += rows.hasOwnTexts(row);
        });
        KeptRows displaced;
        displaced.reserve(entry.own.stepBytes(), owned);
        into.makeRoom();
        qint64 texts = 0;
        int first = -1;
        entry.own.forEach([&](int row, cellrow::Row &old) {
            if (first < 0)
                first = row;
            cellrow::Row was = rows.exchangeOwnRow(row, std::move(old));
            texts += cellrow::heapBytes(was.get(), rows.columnCount());
            displaced.add(row, std::move(was)); // room made above
        });
        into.keepOwnRows(std::move(displaced), rows.columnCount(), texts);
        // Rows written into empty ones leave their pages empty again.
        if (first >= 0)
            rows.dropEmptyPages(first, entry.own.last() + 1);
        break;
    }
    case Kind::EmptyRows: {
        size_t owned = 0;
        for (int row = entry.first; row < entry.end; ++row)
            owned += rows.hasOwnTexts(row);
        KeptRows displaced;
        // The first row's step from none before, then a byte a row.
        displaced.reserve(leb128::MaxSize + size_t(entry.end - entry.first), owned);
        into.makeRoom();
        qint64 texts = 0;
        for (int row = entry.first; row < entry.end; ++row) {
            cellrow::Row was = rows.takeOwnRow(row);
            texts += cellrow::heapBytes(was.get(), rows.columnCount());
            displaced.add(row, std::move(was)); // room made above
        }
        into.keepOwnRows(std::move(displaced), rows.columnCount(), texts);
        rows.dropEmptyPages(entry.first, entry.end);
        break;
    }
    case Kind::Rows:
        into.makeRoom();
        into.keepRows(rows.swapRows(std::move(entry.block)));
        break;
    case Kind::RowCount: {
        // Resizing records its own inverse.
        TableJournal *recording = rows.journal();
        rows.setJournal(&into);
        rows.resize(entry.first);
        rows.setJournal(recording);
        break;
    }
    case Kind::Shift:
    case Kind::Order: {
        // Both record their own inverse.
        TableJournal *recording = rows.journal();
        rows.setJournal(&into);
        try {
            if (entry.kind == Kind::Shift)
                rows.shiftRows(entry.first, entry.end - entry.first);
            else
                rows.permute(entry.order);
        } catch (...) {
            rows.setJournal(recording);
            throw;
        }
        rows.setJournal(recording);
        break;
    }
    case Kind::Heading:
    case Kind::Table:
        Q_ASSERT(false); // the table's owner reverts these
        break;
    }
}
