// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "gridstorage/keptrows.h"
#include "gridstorage/rowstore.h"

#include <QByteArray>
#include <QList>
#include <QRect>

#include <memory>
#include <utility>
#include <vector>

// What a change to a grid's table took away, kept so that the change can be
// reverted: the rows it replaced or removed, moved out of the store and not
// copied, loaded records shared with the store; the row count it changed;
// or, for a change of the table's shape, the whole table it replaced. A
// store with a journal hands it what it would otherwise free.
//
// Reverting applies the entries in reverse order and records what that
// displaces in a second journal, which reverts the revert: undo and redo
// are one operation.
//
// What a change will keep is made room for before it changes anything: a
// row's old texts are kept before the row is written (keepRow() throws
// std::bad_alloc with nothing kept), the other entries go into room made
// by makeRoom(). A journal that still cannot take an entry (memory ran
// out) is broken: it drops what it holds, takes nothing more, and can no
// longer revert anything.
class TableJournal
{
public:
    // The whole of a table: its rows, headings and column widths.
    struct Table
    {
        RowStore rows;
        QList<QByteArray> headings;
        bool hasHeadingRow = false;
        QList<int> widths;
    };

    enum class Kind { OwnRows, EmptyRows, Rows, RowCount, Shift, Order, Heading, Table };
    struct Entry
    {
        explicit Entry(Kind k, int f = 0) : kind(k), first(f) {}

        Kind kind;
        // Rows: the rows first .. end - 1; EmptyRows: the rows first ..
        // end - 1, which had no texts of their own; RowCount: the count in
        // `first`; Shift: the rows from `end` on moved to `first`; Order:
        // row i shows what row order[i] showed before; Heading: the column
        // in `first`.
        int first = 0;
        int end = 0;
        int columns = 0;              // OwnRows: the rows' columns
        KeptRows own;                 // OwnRows: each row's old texts
        RowStore::Block block;        // Rows: what they held
        std::vector<int> order;       // Order: where each row came from
        QByteArray heading;           // Heading: its old text
        std::unique_ptr<Table> table; // Table: the old table
    };

    TableJournal() = default;
    TableJournal(TableJournal &&) noexcept = default;
    TableJournal &operator=(TableJournal &&) noexcept = default;

    // Row `row`'s own texts before a write (null: it had none), taken
    // from `old`. Throws std::bad_alloc with nothing kept and `old` left
    // where it was, so that the write can be left undone; a broken
    // journal takes nothing and leaves `old` too.
    void keepRow(int row, cellrow::Row &&old, int columns);
    // Rows kept whole, as one entry, `texts` the heap their old texts take;
    // with room made first it cannot break the journal.
    void keepOwnRows(KeptRows own, int columns, qint64 texts) noexcept;
    void keepRows(RowStore::Block block) noexcept;
    void keepRowCount(int old) noexcept;
    void keepShift(int from, int to) noexcept;
    // The rows' order before a permutation: row i was row order[i].
    void keepOrder(std::vector<int> order) noexcept;
    void keepHeading(int column, QByteArray old) noexcept;
    void keepTable(std::unique_ptr<Table> table) noexcept;
    // The cells a change wrote (columns by data rows), for showing them.
    void touch(QRect cells) noexcept { m_area |= cells; }

    bool isEmpty() const { return m_entries.empty() && !m_broken; }
    bool isBroken() const { return m_broken; }
    // Room for `entries` more entries, made before a change: the entries
    // kept after it cannot break the journal. Throws std::bad_alloc.
    void makeRoom(size_t entries = 1);
    // Drops everything: the change can no longer be reverted.
    void breakOff() noexcept;
    QRect area() const { return m_area; }
    void setArea(QRect area) { m_area = area; }
    // About what the entries hold on the heap, and the entries themselves.
    qint64 bytes() const
    {
        return m_bytes + cellrow::heapBlock(qint64(m_entries.capacity() * sizeof(Entry)));
    }

    // Takes the last entry out, for reverting.
    bool hasEntries() const { return !m_entries.empty(); }
    Entry takeLast();
    // Gives back the entry takeLast() returned.
    void putBack(Entry &&entry) noexcept { m_entries.push_back(std::move(entry)); }
    // Appends `later`'s entries after these, as if recorded here.
    void append(TableJournal &&later) noexcept;

    // Reverts a row entry (own rows, rows or a row count) on the store,
    // recording what it displaces in `into`. Throws std::bad_alloc before
    // anything changes, except for a resize, which is the store's.
    static void revertRows(RowStore &rows, Entry &entry, TableJournal &into);

private:
    void add(Entry &&entry) noexcept;

    std::vector<Entry> m_entries;
    QRect m_area;
    qint64 m_bytes = 0;
    bool m_broken = false;
};
