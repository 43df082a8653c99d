#pragma once

#include "gridstorage/cellrow.h"
#include "gridstorage/rowsource.h"

#include <QByteArrayView>

#include <array>
#include <memory>
#include <span>
#include <vector>

// The data rows of a string grid. A row's texts come from one of three
// places: its own storage once it has been written, else a row source
// covering it (the records of a loaded file, say), else nothing: an empty
// row, which costs nothing. Own rows are kept in pages of PageRows slots,
// allocated only where a row has been written, so a table that is loaded
// and barely edited holds little beside its source.
class RowStore
{
public:
    static constexpr int PageRows = 256;

    RowStore() = default;
    RowStore(int rows, int columns);

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }

    // Bounds are the caller's to check. The view is valid until the store
    // changes or a text of another row is read.
    QByteArrayView text(int column, int row) const;
    // Texts are kept up to their first zero byte. False when nothing changed.
    bool setText(int column, int row, QByteArrayView text);
    void setRowTexts(int row, std::span<const QByteArrayView> texts);

    // Rows added at the bottom are empty; rows removed lose their texts.
    void resize(int rows);
    // Rows first .. first + rows - 1 show the source's rows 0 .. rows - 1
    // from now on, in place of whatever they held.
    void showSource(int first, std::shared_ptr<const RowSource> source, int rows);

    // The rows from `row` on that its source still serves unwritten: the
    // first of them in the source, and how many follow in a row (none when
    // `row` has texts of its own or no source).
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
    };

    const cellrow::Row *ownRow(int row) const;
    cellrow::Row &ownSlot(int row);
    const Segment *segmentAt(int row) const;
    void dropOwnRows(int first, int end);
    void cutSegments(int first, int end);

    int m_rows = 0;
    int m_columns = 0;
    std::vector<std::unique_ptr<Page>> m_pages; // up to the last page written
    std::vector<Segment> m_segments;            // in row order, not overlapping
    // The texts of the last source row read.
    mutable int m_cachedRow = -1;
    mutable RowTexts m_cached;
};
