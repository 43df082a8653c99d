// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "gridstorage/cellrow.h"
#include "gridstorage/rowpages.h"
#include "gridstorage/rowsource.h"

#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TableJournal;

// The data rows of a string grid. A row's texts come from one of three
// places: its own storage once it has been written, else a row source
// covering it (the records of a loaded file, say), with the columns
// emptied since shown empty, else nothing: an empty row, which costs
// nothing. Own rows are kept in pages of PageRows slots, allocated only
// where a row has been written, so a table that is loaded and barely
// edited holds little beside its source.
class RowStore
{
public:
    static constexpr int PageRows = RowPages::PageRows;
    static constexpr int MaxColumns = 64;

private:
    using Page = RowPages::Page;
    using PageTable = RowPages;
    struct Segment
    {
        int first;
        int rows;
        std::shared_ptr<const RowSource> source;
        qsizetype sourceRow;
        std::uint64_t emptied = 0; // bit c: column c shows empty
    };

public:
    // Rows moved out of a store, to be put back where they were: own rows
    // and whole pages of them, and the sources' segments, sharing their
    // records with whoever else shows them.
    class Block
    {
    public:
        bool isEmpty() const { return pages.empty() && rows.empty() && segments.empty(); }
        qint64 bytes() const { return m_bytes; }

    private:
        friend class RowStore;
        qint64 listBytes() const
        {
            return cellrow::heapBlock(qint64(pages.capacity() * sizeof(pages[0]))) +
                   cellrow::heapBlock(qint64(rows.capacity() * sizeof(rows[0]))) +
                   cellrow::heapBlock(qint64(segments.capacity() * sizeof(Segment)));
        }
        int first = 0;
        int end = 0;
        std::vector<std::pair<size_t, std::unique_ptr<Page>>> pages;
        std::vector<std::pair<int, cellrow::Row>> rows;
        std::vector<Segment> segments;
        qint64 m_bytes = 0;
    };

    RowStore() = default;
    RowStore(int rows, int columns);

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }

    // Bounds are the caller's to check. The view is valid until the store
    // changes or a text of another row is read.
    QByteArrayView text(int column, int row) const;
    // text() of every column at once into texts[0 .. columnCount() - 1],
    // for reading many rows; as valid as text()'s views.
    void rowTexts(int row, QByteArrayView *texts) const;
    // Texts are kept up to their first zero byte. False when nothing changed.
    bool setText(int column, int row, QByteArrayView text);
    void setRowTexts(int row, std::span<const QByteArrayView> texts);

    // setRowTexts() in two steps, so that a caller can make many rows and
    // fail before any of them shows: make() returns the row, place() puts
    // it in. make() changes nothing that shows and takes all the memory
    // the store needs to place it; the row made must be placed before
    // anything else changes the store. place() throws std::bad_alloc, with
    // the row as it was, when the journal cannot keep what it held.
    cellrow::Row make(int row, std::span<const QByteArrayView> texts);
    void place(int row, cellrow::Row made);
    // make() without the room for placing it: nothing changes at all, so
    // rows can be made while the store is read or walked, and placed
    // later, all at once, by placeAll().
    struct MadeRow
    {
        int row;
        cellrow::Row texts;
    };
    // What a made row takes beside its texts' bytes: the heap's share, and
    // its place in a list of them.
    static constexpr qint64 MadeRowBytes = 16 + sizeof(MadeRow);
    cellrow::Row made(int row, std::span<const QByteArrayView> texts) const;
    // Places rows from made(), in ascending order, with nothing else
    // changed since they were made. Makes room for all first: throws
    // std::bad_alloc before any is placed, or, when the journal cannot keep
    // a row, part-way with the rows placed so far in the journal (to be
    // reverted) and nothing else changed.
    void placeAll(std::span<MadeRow> rows);
    // About what placing `rows` (ascending) takes beside the rows: the
    // pages they need and what a journal keeps of each, to be asked of the
    // memory budget before any is placed.
    qint64 placingBytes(std::span<const MadeRow> rows) const;

    // Empties columns firstColumn .. endColumn - 1 of rows first .. end - 1
    // without giving a source's rows storage of their own. It needs no
    // memory beyond a little for the sources' bookkeeping, taken first.
    void clearCells(int first, int end, int firstColumn, int endColumn);
    // How many rows hold texts of their own.
    qsizetype ownRowCount() const;

    // Rows added at the bottom are empty; rows removed lose their texts.
    void resize(int rows);
    // `count` empty rows come in before row `row`; removeRows() takes rows
    // first .. end - 1 out. The rows below move and the row count follows,
    // at the cost of the own rows below and the sources' segments, whatever
    // the rows loaded. Both throw std::bad_alloc before anything changes.
    void insertRows(int row, int count);
    void removeRows(int first, int end);
    // Rows from `from` on moved `delta` rows down (up, when negative, over
    // rows that hold nothing): insertRows() and removeRows() in one, and
    // how the journal reverts them.
    void shiftRows(int from, int delta);
    // Row i shows what row order[i] showed, for rows 0 .. order.size() - 1,
    // a permutation of them; the rows after hold nothing. Own rows move; a
    // source's rows are shown in their new order through a PermutedSource,
    // their records left where they are, and runs of them still in order
    // as they were. Throws std::bad_alloc before anything changes.
    void permute(std::span<const int> order);
    // About what permute() takes beside its order.
    qint64 permuteBytes(qsizetype rows) const;
    // About what insertRows() and removeRows() take, to ask for first.
    qint64 insertBytes(int row) const;
    qint64 removeBytes(int first, int end) const;
    // Rows first .. first + rows - 1 show the source's rows 0 .. rows - 1
    // from now on, in place of whatever they held.
    void showSource(int first, std::shared_ptr<const RowSource> source, int rows);

    // The rows from `row` on that its source still serves unwritten: the
    // first of them in the source, and how many follow in a row (none when
    // `row` has texts of its own, no source, or columns emptied).
    struct SourceRun
    {
        const RowSource *source = nullptr;
        qsizetype sourceRow = 0;
        int rows = 0;
    };
    SourceRun sourceRun(int row) const;
    // The first row from `row` on that holds texts of its own or shows a
    // source's, rowCount() when none; previousFilledRow() the last up to
    // `row`, -1 when none. Empty rows between cost nothing, so a search
    // goes at the speed of the rows that hold texts.
    int nextFilledRow(int row) const;
    int previousFilledRow(int row) const;

    // What forEachRun() hands on; true from either stops the walk.
    class RunVisitor
    {
    public:
        // Rows row .. row + rows - 1 show the source's rows from sourceRow
        // on, unwritten.
        virtual bool run(int row, const RowSource &source, qsizetype sourceRow, int rows) = 0;
        // A row to read through rowTexts(): its own texts, or a source's
        // with columns emptied. `own` is the row's own texts, packed as
        // cellrow keeps them, where the walk has them at hand, else null.
        virtual bool single(int row, const char *own) = 0;

    protected:
        ~RunVisitor() = default;
    };
    // The rows first .. end - 1 that hold texts, in order, as runs of a
    // source's rows and single rows; empty rows are passed over.
    void forEachRun(int first, int end, RunVisitor &visitor) const;

    // While a journal is set, what the changes above would free goes to it
    // instead (see TableJournal), so that they can be reverted.
    void setJournal(TableJournal *journal) { m_journal = journal; }
    TableJournal *journal() const { return m_journal; }

    // Rows first .. end - 1 moved out; they show nothing afterwards. Throws
    // std::bad_alloc before anything changes.
    Block takeRows(int first, int end);
    // Puts the rows back where they were taken from and returns what those
    // rows held until then.
    Block swapRows(Block &&block);
    // Makes room for row `row`'s own texts, so that exchangeOwnRow() on it
    // cannot fail (a row that has texts has room).
    void prepareOwnRow(int row) { ownSlot(row); }
    // Row `row`'s own texts exchanged for `texts` (null: none).
    cellrow::Row exchangeOwnRow(int row, cellrow::Row texts) noexcept;
    // Row `row`'s own texts taken out (null: it had none).
    cellrow::Row takeOwnRow(int row) noexcept;
    // Frees the pages of rows first .. end - 1 left with no own rows, as
    // taking rows' texts out leaves them.
    void dropEmptyPages(int first, int end) noexcept;
    // Whether row `row` has texts of its own, which those two would give.
    bool hasOwnTexts(int row) const
    {
        const cellrow::Row *own = ownRow(row);
        return own && *own;
    }
    // The heap the own rows and pages of a store take, about.
    qint64 bytes() const;

private:
    static int endOfPage(size_t page); // the row after the page's last
    static void prefetchRows(const Page &page, int first, int end, const Page *after);
    // forEachRun() over rows first .. end - 1, which no source covers;
    // true when the visitor stopped it.
    bool forEachOwnRow(int first, int end, RunVisitor &visitor) const;
    const cellrow::Row *ownRow(int row) const;
    cellrow::Row &ownSlot(int row);
    const Segment *segmentAt(int row) const;
    // The texts of `row` as its source shows them, into the cache.
    void readSource(int row) const;
    QByteArrayView sourceText(int column) const;
    void splitSegment(int row);
    // takeRows() that leaves the pages vector as it is.
    Block take(int first, int end);
    void dropEmptyPages() noexcept;
    // Room in the journal for what a change is about to keep, asked before
    // the change begins.
    void makeJournalRoom(size_t entries = 1);
    // A copy of rows first .. end - 1: own rows copied, sources shared.
    Block copyRows(int first, int end) const;
    // Hands what a change drops to the journal, if any.
    void keep(Block &&block);
    qint64 segmentBytes(const Segment &segment) const;
    // shiftRows() in two steps: room for the own rows moving (their target
    // pages' slots made, fresh pages for those that will lack one, given
    // that rows first .. end - 1 will have been taken), then the move,
    // which cannot fail.
    std::vector<std::unique_ptr<Page>> shiftRoom(int from, int delta, int first = 0, int end = 0);
    size_t shiftPages(int from, int delta, int first, int end) const;
    void shift(int from, int delta, std::vector<std::unique_ptr<Page>> &room) noexcept;

    int m_rows = 0;
    int m_columns = 0;
    PageTable m_pages;                // up to the last page written
    std::vector<Segment> m_segments;  // in row order, not overlapping
    mutable size_t m_lastSegment = 0; // where segmentAt() found one last
    // The texts of the last row read that has none of its own, as its
    // source shows them, and its segment's emptied columns.
    mutable int m_cachedRow = -1;
    mutable std::uint64_t m_cachedEmptied = 0;
    mutable RowTexts m_cached;
    TableJournal *m_journal = nullptr;
};
