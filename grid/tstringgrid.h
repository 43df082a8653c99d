#pragma once

#include "grid/celldelegate.h"
#include "gridstorage/rowstore.h"
#include "gridstorage/tablejournal.h"
#include "undo/undoabletable.h"

#include <QByteArray>
#include <QPersistentModelIndex>
#include <QTableView>

#include <functional>
#include <memory>
#include <span>

class GridModel;
class TableHistory;

// A grid of texts addressed as Cells(column, row), with a fixed heading row
// 0 while the grid has one. Texts are Windows-1250 bytes, kept up to their
// first zero byte. Reading or writing outside the current rows and columns
// raises EGridException and changes nothing; the grid never grows by itself.
//
// The user edits cells in place: a typed character or Backspace replaces
// the text, Enter edits it all selected, F2 with the caret at the end.
// Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste the selected cells as text.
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
    // What Qt's row header may take for each row: 8 bytes, in a list whose
    // capacity can double as it grows.
    static constexpr qint64 HeaderBytesPerRow = 16;

    explicit TStringGrid(QWidget *parent = nullptr);

    // Where errors raised by the grid's keys and its editor go.
    void setErrorReporter(ErrorReporter &reporter);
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

    // Grid rows first .. first + rows - 1, data rows, show the source's rows 0 ..
    // rows - 1 in place of their texts; the source has as many columns as the
    // grid.
    void setRowSource(int first, std::shared_ptr<const RowSource> source, int rows);
    // The data rows from `row` on that still show their source's rows
    // unchanged (none for a heading row or a row out of range).
    RowStore::SourceRun sourceRun(int row) const;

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
    using QTableView::edit;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    enum class EditStart { ReplaceText, SelectAll, CaretAtEnd };

    void checkCell(int column, int row) const;
    int firstDataRow() const; // 1 while the heading row exists, else 0
    void startEditing(EditStart how, const QString &typed = {});
    void endEditing(CellDelegate::EditEnd how);
    void handleKey(QKeyEvent *event);
    QRect selectedCells() const; // in model rows and columns
    void recordEdit(const std::function<void()> &work);
    void touch(QRect cells);
    QList<int> widths() const;

    // UndoableTable
    void setJournal(TableJournal *journal) override;
    void revert(TableJournal &from, TableJournal &into) override;
    void showChanged(QRect cells) override;
    void revertEntry(TableJournal::Entry &entry, TableJournal &into);

    GridModel *m_model;
    CellDelegate *m_delegate;
    TableHistory *m_history;
    TableJournal *m_journal = nullptr;
    bool m_reverting = false;
    // The cell being edited, the edit's number, and its text before.
    QPersistentModelIndex m_editIndex;
    quint64 m_editSession = 0;
    QByteArray m_editStart;
};

#include "undo/tablehistory.h"

template <typename Work> void TStringGrid::record(Work &&work)
{
    m_history->record(std::forward<Work>(work));
}
