// The current cell, its anchor and the selected range, in table rows, and
// what the view and a screen reader are told of them.
#include "grid/tstringgrid.h"

#include "grid/gridaccessible.h"
#include "grid/gridcells.h"
#include "grid/gridmodel.h"

#include <QAccessible>
#include <QScopedValueRollback>

#include <algorithm>

using gridcells::NoCell;
using gridcells::span;

QRect TStringGrid::selectedCells() const
{
    const QRect cells(0, 0, ColCount(), m_model->dataRowCount());
    if (!m_selected.isEmpty())
        return m_selected & cells;
    return cells.contains(m_current) ? QRect(m_current, QSize(1, 1)) : QRect();
}

void TStringGrid::moveCurrent(QPoint cell, Selecting how, bool show)
{
    m_current = cell;
    switch (how) {
    case Selecting::Cell:
        m_anchor = cell;
        m_selected = QRect(cell, QSize(1, 1));
        break;
    case Selecting::Extend:
        m_selected = span(m_anchor, cell);
        break;
    case Selecting::Keep:
        m_anchor = cell;
        break;
    }
    if (show)
        scrollToRow(cell.y(), EnsureVisible);
    syncView();
    if (show)
        scrollToColumn(dataIndex(cell.x(), cell.y()));
    notifyFocus();
    if (how != Selecting::Keep && QAccessible::isActive())
        if (QAccessibleInterface *cellFace = GridAccessible::partOf(this, cell.y(), cell.x())) {
            QAccessibleEvent event(cellFace, QAccessible::SelectionAdd);
            QAccessible::updateAccessibility(&event);
        }
}

void TStringGrid::notifyFocus() const
{
    if (!QAccessible::isActive() || m_current == NoCell)
        return;
    if (QAccessibleInterface *cell = GridAccessible::partOf(this, m_current.y(), m_current.x())) {
        QAccessibleEvent event(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void TStringGrid::syncView()
{
    const QScopedValueRollback syncing(m_syncing, true);
    QItemSelectionModel *selection = selectionModel();
    const QModelIndex current = dataIndex(m_current.x(), m_current.y());
    if (current.isValid() && selection->currentIndex() != current)
        selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    const int first = m_model->firstShown();
    const QRect shown = m_selected & QRect(0, first, ColCount(), m_model->rowCount());
    QItemSelection cells;
    if (!shown.isEmpty())
        cells.select(m_model->index(shown.top() - first, shown.left()),
                     m_model->index(shown.bottom() - first, shown.right()));
    if (selection->selection() != cells)
        selection->select(cells, QItemSelectionModel::ClearAndSelect);
}

void TStringGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Not QTableView's: its focus event numbers the cell by the window's row.
    QAbstractItemView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    m_current = m_anchor = QPoint(current.column(), m_model->firstShown() + current.row());
    notifyFocus();
}

void TStringGrid::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (m_syncing)
        return;
    // Selected from outside, through the selection model.
    const int first = m_model->firstShown();
    QRect area;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        area |= QRect(QPoint(range.left(), first + range.top()),
                      QPoint(range.right(), first + range.bottom()));
    m_selected = area;
}

void TStringGrid::selectAll()
{
    if (m_model->dataRowCount() == 0 || ColCount() == 0)
        return;
    m_selected = QRect(0, 0, ColCount(), m_model->dataRowCount());
    syncView();
}

QPoint TStringGrid::currentCell() const
{
    return m_current == NoCell ? NoCell : m_current + QPoint(0, firstDataRow());
}

QRect TStringGrid::selectedArea() const
{
    return selectedCells().translated(0, firstDataRow());
}

void TStringGrid::selectCells(int firstColumn, qint64 firstRow, int lastColumn, qint64 lastRow)
{
    const int rows = m_model->dataRowCount();
    const int columns = ColCount();
    if (rows == 0 || columns == 0)
        return;
    const auto row = [&](qint64 r) {
        return int(std::clamp<qint64>(r - firstDataRow(), 0, rows - 1));
    };
    const auto column = [&](int c) { return std::clamp(c, 0, columns - 1); };
    const QPoint first(column(firstColumn), row(firstRow));
    m_selected = span(first, QPoint(column(lastColumn), row(lastRow)));
    moveCurrent(first, Selecting::Keep);
}

bool TStringGrid::isDataCellSelected(int column, int dataRow) const
{
    const QModelIndex index = dataIndex(column, dataRow);
    if (index.isValid())
        return selectionModel()->isSelected(index);
    return m_selected.contains(column, dataRow);
}

QRect TStringGrid::selectedDataArea() const
{
    return m_selected & QRect(0, 0, ColCount(), m_model->dataRowCount());
}
