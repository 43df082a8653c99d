/*
 * Answers for one place in the grid, holding just the view, a row and a column, and no text or
 * state of its own. Text, position and state are read afresh from the view and its model, after
 * isValid has checked that the view still exists and the place is still inside the table. Header
 * names and header cells come from the owning GridAccessible, so a cell's headers are the same
 * objects the table hands out as children.
 */
#include "grid/gridcellaccessible.h"

#include "grid/gridaccessible.h"

#include <QHeaderView>
#include <QTableView>

GridCellAccessible::GridCellAccessible(QTableView *view, int row, int column)
    : m_view(view), m_row(row), m_column(column)
{
}

GridAccessible *GridCellAccessible::grid() const
{
    // The cast relies on installAccessibleFactory having run, so that Qt's interface for the view
    // is a GridAccessible.
    return static_cast<GridAccessible *>(QAccessible::queryAccessibleInterface(m_view));
}

bool GridCellAccessible::isValid() const
{
    // The QPointer turns null when the view is destroyed, which makes the cell invalid.
    const QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
    return model && (m_row >= 0 || m_column >= 0) && m_row < model->rowCount() &&
           m_column < model->columnCount();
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
    if (type != QAccessible::Name || !isValid())
        return {};
    if (m_column < 0)
        return grid()->rowDescription(m_row);
    if (m_row < 0)
        return grid()->columnDescription(m_column);
    return m_view->model()->index(m_row, m_column).data().toString();
}

QRect GridCellAccessible::rect() const
{
    if (!isValid() || m_column < 0) // the row headers are never shown
        return {};
    if (m_row < 0) {
        const QHeaderView *header = m_view->horizontalHeader();
        // sectionViewportPosition already counts horizontal scrolling, so only the move to screen
        // coordinates is left.
        const QRect r(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column),
                      header->height());
        return r.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    const QRect r = m_view->visualRect(m_view->model()->index(m_row, m_column));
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
    // Leaving here keeps the lines below from using a null view or model.
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    // In screen coordinates like rect(), so a cell scrolled out of the viewport misses it and
    // counts as offscreen.
    const QRect shown =
        m_view->viewport()->rect().translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    const QRect r = rect();
    s.invisible =
        r.isEmpty() || (m_row < 0 ? m_view->horizontalHeader()->isHidden() : !m_view->isVisible());
    s.offscreen = !isHeader() && !shown.intersects(r);
    if (isHeader())
        return s;
    const QModelIndex index = m_view->model()->index(m_row, m_column);
    s.focusable = true;
    s.selectable = true;
    s.focused = m_view->hasFocus() && m_view->currentIndex() == index;
    s.selected = isSelected();
    s.editable = true;
    return s;
}

bool GridCellAccessible::isSelected() const
{
    return isValid() && !isHeader() &&
           m_view->selectionModel()->isSelected(m_view->model()->index(m_row, m_column));
}

QList<QAccessibleInterface *> GridCellAccessible::columnHeaderCells() const
{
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
    // The cast matters: the second base class has its own address inside the object, and a void
    // pointer cannot be adjusted later.
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface *>(this);
    return nullptr;
}
