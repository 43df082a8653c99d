// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "grid/gridcellaccessible.h"

#include "grid/gridaccessible.h"
#include "grid/tstringgrid.h"

#include <QHeaderView>

// Answers a screen reader's questions about one cell or header, named by a fixed row and column
// and looked up in the view at each call, so nothing about its content is cached. The view is held
// by a QPointer, which turns null when the view is destroyed; the methods that read the table go
// through isValid(), which tests that first. The table and the header cells belonging to a cell
// come from the grid's own accessible interface.
GridCellAccessible::GridCellAccessible(TStringGrid *view, int row, int column)
    : m_view(view), m_row(row), m_column(column)
{
}

GridAccessible *GridCellAccessible::grid() const
{
    // The cast is unchecked: it relies on the view's interface being a GridAccessible. Callers
    // make sure first that m_view is not null.
    return static_cast<GridAccessible *>(QAccessible::queryAccessibleInterface(m_view));
}

bool GridCellAccessible::isValid() const
{
    // Row -1 with column 2 is valid as soon as there are three columns, even without data rows,
    // since -1 is below a count of 0.
    return m_view && (m_row >= 0 || m_column >= 0) && m_row < m_view->dataRowCount() &&
           m_column < m_view->ColCount();
}

QWindow *GridCellAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface *GridCellAccessible::parent() const
{
    return m_view ? grid() : nullptr;
}

QString GridCellAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Description && isValid() && !isHeader())
        return m_view->dataProblem(m_column, m_row); // what Save would refuse
    if (type != QAccessible::Name || !isValid())
        return {};
    if (m_column < 0)
        return grid()->rowDescription(m_row);
    if (m_row < 0)
        return grid()->columnDescription(m_column);
    return m_view->dataText(m_column, m_row);
}

QRect GridCellAccessible::rect() const
{
    if (!isValid() || m_column < 0) // the row headers are never shown
        return {};
    if (m_row < 0) {
        const QHeaderView *header = m_view->horizontalHeader();
        const QRect r(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column),
                      header->height());
        // Section positions are relative to the header's own viewport, so that one, not the
        // view's, maps them to the screen.
        return r.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    const QRect r = m_view->dataCellRect(m_column, m_row);
    return r.translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
}

QAccessible::Role GridCellAccessible::role() const
{
    if (m_row < 0)
        return QAccessible::ColumnHeader;
    return m_column < 0 ? QAccessible::RowHeader : QAccessible::Cell;
}

QAccessible::State GridCellAccessible::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    // In screen coordinates, to be comparable with rect().
    const QRect shown =
        m_view->viewport()->rect().translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    const QRect r = rect();
    // A row header has an empty rect() and so counts as invisible.
    s.invisible =
        r.isEmpty() || (m_row < 0 ? m_view->horizontalHeader()->isHidden() : !m_view->isVisible());
    // A cell scrolled away is offscreen. Headers are left out, because a column header lies
    // outside the data viewport even when it is in plain sight.
    s.offscreen = !isHeader() && !shown.intersects(r);
    if (isHeader())
        return s;
    s.focusable = true;
    s.selectable = true;
    s.focused = m_view->hasFocus() && m_view->currentDataCell() == QPoint(m_column, m_row);
    s.selected = isSelected();
    s.editable = true;
    return s;
}

bool GridCellAccessible::isSelected() const
{
    return isValid() && !isHeader() && m_view->isDataCellSelected(m_column, m_row);
}

QList<QAccessibleInterface *> GridCellAccessible::columnHeaderCells() const
{
    // isValid() has to come before the header is asked for, as it is what rules out a null view.
    if (isHeader() || !isValid() || m_view->horizontalHeader()->isHidden())
        return {};
    return {grid()->part(-1, m_column)};
}

QList<QAccessibleInterface *> GridCellAccessible::rowHeaderCells() const
{
    if (isHeader() || !isValid())
        return {};
    return {grid()->part(m_row, -1)};
}

void *GridCellAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast moves the pointer to the second base class; through void * the caller could not
    // make that adjustment itself.
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface *>(this);
    return nullptr;
}
