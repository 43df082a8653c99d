// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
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
    const QPoint before = m_current;
    const QRect was = selectedDataArea();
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
    if (!QAccessible::isActive() || how == Selecting::Keep)
        return;
    const auto tell = [this](QPoint at, QAccessible::Event type) {
        if (QAccessibleInterface *cellFace = GridAccessible::partOf(this, at.y(), at.x())) {
            QAccessibleEvent event(cellFace, type);
            QAccessible::updateAccessibility(&event);
        }
    };
    if (how == Selecting::Cell)
        return tell(cell, QAccessible::Selection); // the selection is this cell now
    // A range grown or shrunk: the cell left behind when it went out of the
    // range, the one reached when it came in.
    const QRect now = selectedDataArea();
    if (was.contains(before) && !now.contains(before))
        tell(before, QAccessible::SelectionRemove);
    if (!was.contains(cell) && now.contains(cell))
        tell(cell, QAccessible::SelectionAdd);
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
    // Through the view's own setter, which marks its current index as set:
    // else its focus-in would pick the window's first cell after a reset.
    const QScopedValueRollback syncing(m_syncing, true);
    setCurrentIndex(dataIndex(m_current.x(), m_current.y()));
    viewport()->update();
    // However it changed (a range grown or shrunk, Ctrl+A, a click, an
    // undo), a screen reader is told the table's selection did; it asks
    // which cells are selected.
    const QRect selected = selectedDataArea();
    if (selected != m_announced && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&event);
    }
    m_announced = selected;
}

void TStringGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Not QTableView's: its focus event numbers the cell by the window's row.
    QAbstractItemView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    // Set from outside, through setCurrentIndex(): the cell alone is
    // selected, as Qt's views select it.
    moveCurrent(QPoint(current.column(), m_model->firstShown() + current.row()), Selecting::Cell,
                false);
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
    return selectedDataArea().contains(column, dataRow);
}

QRect TStringGrid::selectedDataArea() const
{
    return m_selected & QRect(0, 0, ColCount(), m_model->dataRowCount());
}
