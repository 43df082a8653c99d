// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "grid/celldelegate.h"
#include "gridstorage/rowsort.h"
#include "gridstorage/rowstore.h"
#include "gridstorage/tablejournal.h"
#include "undo/undoabletable.h"

#include <QByteArray>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <span>

class GridModel;
class QMenu;
class TableHistory;

// A grid of texts addressed as Cells(column, row), with a fixed heading row
// 0 while the grid has one. Texts are Windows-1250 bytes, kept up to their
// first zero byte. Reading or writing outside the current rows and columns
// raises EGridException and changes nothing; the grid never grows by itself.
//
// The user edits cells in place: a typed character or Backspace replaces
// the text, Enter edits it all selected, F2 with the caret at the end.
// Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste the selected cells as text;
// Ctrl+A selects them all.
//
// Any row count up to INT_MAX is shown without costing anything per row:
// the model gives Qt a window of rows (see GridModel), the vertical scroll
// bar stands for the whole table (in pixels, as Qt's own, while they fit in
// its int, else in rows), and the current cell and the selected range are
// kept here in table rows, so that they hold however far apart they are.
// They are kept nowhere else: Qt's selection model holds no selection (the
// delegate paints it from here) and is given only the current cell, so
// nothing Qt does on its own (a reset, a focus change, Ctrl+Space) can
// change them.
//
// Every change to the texts or the shape is a step of the grid's history:
// Ctrl+Z undoes it, Ctrl+Y or Ctrl+Shift+Z redoes it, and the cells it
// changed are selected. A context menu offers the same and the clipboard's
// commands.
class TStringGrid : public QTableView, private UndoableTable
{
    Q_OBJECT
    Q_PROPERTY(QStringList headings READ headings WRITE setHeadings)
    Q_PROPERTY(QString columnWidths READ columnWidths WRITE setColumnWidths)

public:
    static constexpr int DefaultColumnWidth = 64;

    explicit TStringGrid(QWidget *parent = nullptr);

    // Where errors raised by the grid's keys and its editor go.
    void setErrorReporter(ErrorReporter &reporter);
    // Cells whose text `rule` finds wrong (it gives the message) show in red
    // text, with the message as their tooltip and accessible description.
    // Only the cells shown are asked about.
    void setCellProblems(std::function<QString(int column, QByteArrayView text)> rule);
    QString dataProblem(int column, int dataRow) const; // empty: none
    ~TStringGrid() override;

    int RowCount() const;
    // Equal: nothing. n >= 1: rows added empty or removed with their texts
    // at the bottom. n < 1: no rows, columns or heading row, for good; a
    // later n >= 1 gives n rows of one column. A count the grid cannot hold
    // raises "Out of memory" before anything changes.
    void setRowCount(qint64 n);
    int ColCount() const;
    int maxRowCount() const;
    // Raises "Out of memory" unless the grid can grow to `rows` rows with
    // `moreBytes` to spare for its caller.
    void ensureRoomFor(qint64 rows, qint64 moreBytes = 0) const;

    QByteArray Cells(int column, int row) const;
    void setCells(int column, int row, QByteArrayView text);
    // Cells() without the copy: valid until the grid next changes or a cell
    // of another row is read.
    QByteArrayView cellView(int column, int row) const;
    // Writes texts[0..] into the row's columns from 0 on, in order, raising
    // at the first column the grid does not have.
    void setRowCells(int row, std::span<const QByteArrayView> texts);
    // Rows made from dataRows() (RowStore::made(), data rows, ascending)
    // written as one change; see RowStore::placeAll().
    void placeDataRows(std::span<RowStore::MadeRow> rows);

    // Grid rows first .. first + rows - 1, data rows, show the source's rows 0 ..
    // rows - 1 in place of their texts; the source has as many columns as the
    // grid.
    void setRowSource(int first, std::shared_ptr<const RowSource> source, int rows);
    // The data rows from `row` on that still show their source's rows
    // unchanged (none for a heading row or a row out of range).
    RowStore::SourceRun sourceRun(int row) const;
    // The data rows' storage, for reading many rows at once (a find).
    const RowStore &dataRows() const;

    QStringList headings() const;
    void setHeadings(const QStringList &headings);
    QString columnWidths() const;
    void setColumnWidths(const QString &widths);

    // The selected cells (else the current one) to the clipboard as text;
    // cut() empties them. paste() writes the clipboard's cells from the
    // selection's top left, leaving out what falls outside the grid.
    void copy() const;
    void cut();
    void paste();

    // Inserts as many empty rows as are selected above them (the current
    // row), or deletes the selected rows; the rows below move, the heading
    // row stays. Ctrl++ and Ctrl+- (keypad's too) and the context menu.
    void insertRows();
    void deleteRows();
    bool canInsertRows() const;
    bool canDeleteRows() const;
    static QList<QKeySequence> insertRowKeys();
    static QList<QKeySequence> deleteRowKeys();

    // Sorts the data rows by `column` (see rowsort), as a click on its
    // heading does: ascending, and descending on a second click. The
    // columns given hold integers that `number` reads.
    void sortRows(int column, Qt::SortOrder order);
    void setNumberColumns(QList<int> columns, rowsort::Number number);
    // The column the rows were sorted by last, -1 when they may be out of
    // order since.
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // How long a sort runs before its progress shows, in milliseconds; a
    // test shortens it to reach the dialog with a small table.
    void setSortProgressAfter(qint64 ms) { m_sortProgressAfter = ms; }

    // The current cell and the selected cells in grid columns and rows
    // (x the column, y the row), whatever is shown.
    QPoint currentCell() const;
    QRect selectedArea() const;

    // The changes of all that `work` does as one step of the history (part
    // of the step being recorded, if any).
    template <typename Work> void record(Work &&work);
    TableHistory &history() { return *m_history; }
    // Raise what stops them (such as "Out of memory"), the table unchanged.
    void undo();
    void redo();

    // Selects the cells of columns firstColumn .. lastColumn, rows firstRow
    // .. lastRow (as Cells counts them, cut to the grid), makes the first
    // the current cell and scrolls to it.
    void selectCells(int firstColumn, qint64 firstRow, int lastColumn, qint64 lastRow);
    // The grid row shown at the top.
    int topRow() const;

    // The data rows as the accessible table numbers them: 0 is the first row
    // below the heading row.
    int dataRowCount() const;
    QString dataText(int column, int dataRow) const;
    QPoint currentDataCell() const { return m_current; }
    bool isDataCellSelected(int column, int dataRow) const;
    // Where the cell is, in viewport coordinates: inside the viewport when
    // it is shown, outside it otherwise.
    QRect dataCellRect(int column, int dataRow) const;
    QModelIndex dataIndex(int column, int dataRow) const; // invalid when not shown
    // The data cell at a viewport point, (-1, -1) where there is none.
    QPoint dataCellAt(QPoint pos) const;
    QRect selectedDataArea() const; // empty when only the current cell stands

    bool movingWindow() const;

    // Commands of others (find, go to row) added to the context menu after
    // the grid's own.
    void setMenuExtension(std::function<void(QMenu &menu)> addEntries);

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void selectAll() override;
    using QTableView::edit;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // Typing edits the current cell: there is nothing to search for.
    void keyboardSearch(const QString &) override {}

private:
    enum class EditStart { ReplaceText, SelectAll, CaretAtEnd };
    // How a move of the current cell changes the selection: to the new cell
    // alone, from the anchor to it, or not at all.
    enum class Selecting { Cell, Extend, Keep };

    void checkCell(int column, int row) const;
    int firstDataRow() const; // 1 while the heading row exists, else 0
    void startEditing(EditStart how, const QString &typed = {});
    void endEditing(CellDelegate::EditEnd how);
    void handleKey(QKeyEvent *event);
    bool handleRowKey(const QKeyEvent &event);
    void connectSorting();
    void showSortOrder();
    // One step that changes the rows' shape, the view set again after it.
    void changeShape(const std::function<void()> &change);
    QRect selectedCells() const; // in data rows and columns

    int rowPixels() const;
    int rowsInViewport() const; // rows wholly shown, at least 1
    // Moves the current cell (data row) and the selection, and shows it.
    void moveCurrent(QPoint cell, Selecting how, bool show = true);
    // The cell a navigation key moves to: none when the key is no
    // navigation key, the current cell when it cannot move, (-1, -1) when
    // the grid has no cells.
    std::optional<QPoint> navigationTarget(const QKeyEvent &event) const;
    QModelIndex showCurrent();
    // The scroll bar counts rows, not pixels: per item, as Qt's own, or
    // where the table's pixels would not fit in it.
    bool barCountsRows() const;
    // Pixels of the table above the viewport.
    qint64 scrollOffset() const;
    // Shows the table from `offset` pixels down, moving the window where
    // needed.
    void showOffset(qint64 offset);
    void scrollToRow(int dataRow, ScrollHint hint);
    // Scrolls the cell's column into view, its row as it is.
    void scrollToColumn(const QModelIndex &index);
    // Gives the view the current cell, as far as the window shows it, and
    // repaints the selection, which the delegate takes from here.
    void syncView();
    // Selects up to the cell at `pos`, scrolling first where asked and
    // the mouse is near an edge.
    void dragTo(QPoint pos, bool scroll);
    void notifyFocus() const;
    void clampState();
    // The current cell back in range, the view laid out for the table's
    // rows and given the current cell. Raises bad_alloc; tryResyncView()
    // goes on without.
    void resyncView();
    void tryResyncView() noexcept;
    // The current cell, anchor and selection, to put back after a change
    // that is taken back.
    struct Place
    {
        QPoint current, anchor;
        QRect selected;
    };
    Place currentPlace() const;
    void setPlace(const Place &place);

    GridModel *m_model;
    CellDelegate *m_delegate;
    QPoint m_current{0, 0}; // data cells: x the column, y the data row
    QPoint m_anchor{0, 0};
    QRect m_selected;  // empty: none, the current cell stands for it
    QRect m_announced; // the selection a screen reader was last told of
    bool m_syncing = false;
    bool m_inGeometry = false;
    bool m_dragging = false;
    QPoint m_pressed{-1, -1};
    bool m_pressedSelected = false;
    QPoint m_dragPos;
    int m_dragSteps = 0;
    int m_barUnit = 1; // pixels a step of the vertical scroll bar stands for
    QTimer m_dragScroll;

    void recordEdit(const std::function<void()> &work);
    void touch(QRect cells);
    QList<int> widths() const;

    // UndoableTable
    void setJournal(TableJournal *journal) override;
    void revert(TableJournal &from, TableJournal &into) override;
    void showChanged(QRect cells) override;
    void revertEntry(TableJournal::Entry &entry, TableJournal &into);

    TableHistory *m_history;
    TableJournal *m_journal = nullptr;
    bool m_reverting = false;
    bool m_takingBack = false; // a change whose view could not be laid out
    // The cell being edited (a data cell), the edit's number, and its text
    // before.
    QPoint m_editCell{-1, -1};
    quint64 m_editSession = 0;
    QByteArray m_editStart;
    std::function<void(QMenu &)> m_menuExtension;
    QList<int> m_numberColumns;
    rowsort::Number m_number = nullptr;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_sorting = false;
    qint64 m_sortProgressAfter = 400;
    // Gone before the history, which a clear as it goes would announce.
    QMetaObject::Connection m_sortReset;
};

#include "undo/tablehistory.h"

template <typename Work> void TStringGrid::record(Work &&work)
{
    m_history->record(std::forward<Work>(work));
}
