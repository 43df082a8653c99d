#pragma once

#include "gridstorage/cellrow.h"
#include "gridstorage/rowsource.h"

#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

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
    static constexpr int PageRows = 256;
    static constexpr int MaxColumns = 64;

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
    // place() needs; the row made must be placed before anything else
    // changes the store.
    cellrow::Row make(int row, std::span<const QByteArrayView> texts);
    void place(int row, cellrow::Row made) noexcept;

    // Empties columns firstColumn .. endColumn - 1 of rows first .. end - 1
    // without giving a source's rows storage of their own. It needs no
    // memory beyond a little for the sources' bookkeeping, taken first.
    void clearCells(int first, int end, int firstColumn, int endColumn);
    // How many rows hold texts of their own.
    qsizetype ownRowCount() const;

    // Rows added at the bottom are empty; rows removed lose their texts.
    void resize(int rows);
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

private:
    using Page = std::array<cellrow::Row, PageRows>;
    struct Segment
    {
        int first;
        int rows;
        std::shared_ptr<const RowSource> source;
        qsizetype sourceRow;
        std::uint64_t emptied = 0; // bit c: column c shows empty
    };

    static int endOfPage(size_t page); // the row after the page's last
    const cellrow::Row *ownRow(int row) const;
    cellrow::Row &ownSlot(int row);
    const Segment *segmentAt(int row) const;
    // The texts of `row` as its source shows them, into the cache.
    void readSource(int row) const;
    QByteArrayView sourceText(int column) const;
    void dropOwnRows(int first, int end);
    void cutSegments(int first, int end);
    void splitSegment(int row);

    int m_rows = 0;
    int m_columns = 0;
    std::vector<std::unique_ptr<Page>> m_pages; // up to the last page written
    std::vector<Segment> m_segments;            // in row order, not overlapping
    mutable size_t m_lastSegment = 0;           // where segmentAt() found one last
    // The texts of the last row read that has none of its own, as its
    // source shows them, and its segment's emptied columns.
    mutable int m_cachedRow = -1;
    mutable std::uint64_t m_cachedEmptied = 0;
    mutable RowTexts m_cached;
};
