// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "grid/gridaccessible.h"

#include "grid/gridcellaccessible.h"
#include "grid/tstringgrid.h"

#include <QHeaderView>

#include <climits>

namespace {

// Adding 1 turns the header place -1 into 0, so each place has its own key: row 2, column -1 gives
// 3 in the upper half and 0 in the lower.
qint64 partKey(int row, int column)
{
    return (qint64(row + 1) << 32) | quint32(column + 1);
}

} // namespace

GridAccessible::GridAccessible(TStringGrid *view) : QAccessibleWidget(view, QAccessible::Table) {}

GridAccessible::~GridAccessible()
{
    // Registered parts belong to Qt's cache, not to this object, so they would outlive the table
    // if not deleted here.
    forgetParts();
}

QAccessibleInterface *GridAccessible::partOf(const TStringGrid *grid, int row, int column)
{
    auto *table = dynamic_cast<GridAccessible *>(
        QAccessible::queryAccessibleInterface(const_cast<TStringGrid *>(grid)));
    return table ? table->part(row, column) : nullptr;
}

TStringGrid *GridAccessible::view() const
{
    return static_cast<TStringGrid *>(widget());
}

int GridAccessible::rowCount() const
{
    return view()->dataRowCount();
}

int GridAccessible::columnCount() const
{
    return view()->ColCount();
}

int GridAccessible::childCount() const
{
    if (columnCount() == 0)
        return 0;
    // The heading row's children and each row's header: in 64 bits, since
    // the table's rows alone can be INT_MAX.
    return int(std::min<qint64>(INT_MAX, (qint64(rowCount()) + 1) * (qint64(columnCount()) + 1)));
}

QAccessibleInterface *GridAccessible::child(int index) const
{
    const int columns = columnCount() + 1;
    if (index <= 0 || index >= childCount())
        return nullptr;
    // With 5 columns a row takes 6 numbers, so index 13 is row 13 / 6 - 1 = 1 and column 13 % 6 -
    // 1 = 0.
    return part(index / columns - 1, index % columns - 1);
}

int GridAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const QAccessibleTableCellInterface *cell =
        child ? const_cast<QAccessibleInterface *>(child)->tableCellInterface() : nullptr;
    if (!cell || !const_cast<QAccessibleInterface *>(child)->isValid() || child->parent() != this)
        return -1;
    const qint64 index =
        (qint64(cell->rowIndex()) + 1) * (columnCount() + 1) + cell->columnIndex() + 1;
    return index <= INT_MAX ? int(index) : -1;
}

QAccessibleInterface *GridAccessible::part(int row, int column) const
{
    if (row < -1 || row >= rowCount() || column < -1 || column >= columnCount() ||
        (row < 0 && column < 0))
        return nullptr;
    return made(row, column);
}

QAccessibleInterface *GridAccessible::made(int row, int column) const
{
    const qint64 key = partKey(row, column);
    // An id whose interface is gone looks up as null; a new part is then made and its id replaces
    // the old one.
    if (const auto found = m_parts.constFind(key); found != m_parts.cend())
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(*found))
            return known;
    auto *made = new GridCellAccessible(view(), row, column);
    m_parts.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

void GridAccessible::forgetParts()
{
    for (const QAccessible::Id id : std::as_const(m_parts))
        QAccessible::deleteAccessibleInterface(id);
    m_parts.clear();
}

void GridAccessible::modelChange(QAccessibleTableModelChangeEvent *event)
{
    // Rows or columns came or went: the parts' places are no longer theirs.
    // The view moving its window of rows changes no part's place.
    if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged &&
        !view()->movingWindow())
        forgetParts();
}

QAccessibleInterface *GridAccessible::cellAt(int row, int column) const
{
    if (row >= 0 && column >= 0 && row < rowCount() && column < columnCount())
        return part(row, column);
    // Qt 6.4's AT-SPI bridge asks for cells outside the table (it counts
    // children without headers, and passes on what a client asks) and uses
    // the answer unchecked: an object that is no cell keeps it from crashing.
    return made(-1, -1);
}

QAccessibleInterface *GridAccessible::childAt(int x, int y) const
{
    const QPoint inside = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QPoint cell = view()->dataCellAt(inside);
    return cell.x() >= 0 && view()->viewport()->rect().contains(inside) ? cellAt(cell.y(), cell.x())
                                                                        : nullptr;
}

QAccessibleInterface *GridAccessible::focusChild() const
{
    const QPoint current = view()->currentDataCell();
    if (!view()->hasFocus() || current.x() < 0)
        return nullptr;
    return cellAt(current.y(), current.x());
}

QString GridAccessible::columnDescription(int column) const
{
    return view()->model()->headerData(column, Qt::Horizontal).toString();
}

QString GridAccessible::rowDescription(int row) const
{
    return QString::number(row + 1);
}

namespace {

// A selection can hold every cell of a table of millions of rows: lists
// name the first of them, as many as a screen reader would read.
constexpr int Listed = 1024;

QList<int> listed(int first, int count)
{
    QList<int> list;
    for (int i = 0; i < count; ++i)
        list << first + i;
    return list;
}

} // namespace

// The counts are as many as the lists hold, so that a reader asking for
// each gets one; isRowSelected() and the others answer for any row.
int GridAccessible::selectedCellCount() const
{
    const QRect area = view()->selectedDataArea();
    return int(std::min<qint64>(Listed, qint64(area.width()) * area.height()));
}

int GridAccessible::selectedRowCount() const
{
    const QRect area = view()->selectedDataArea();
    return area.width() == view()->ColCount() ? std::min(Listed, area.height()) : 0;
}

int GridAccessible::selectedColumnCount() const
{
    const QRect area = view()->selectedDataArea();
    return area.height() == view()->dataRowCount() ? std::min(Listed, area.width()) : 0;
}

QList<int> GridAccessible::selectedRows() const
{
    return listed(view()->selectedDataArea().top(), selectedRowCount());
}

QList<int> GridAccessible::selectedColumns() const
{
    return listed(view()->selectedDataArea().left(), selectedColumnCount());
}

bool GridAccessible::isRowSelected(int row) const
{
    const QRect area = view()->selectedDataArea();
    return area.width() == view()->ColCount() && row >= area.top() && row <= area.bottom();
}

bool GridAccessible::isColumnSelected(int column) const
{
    const QRect area = view()->selectedDataArea();
    return !area.isEmpty() && area.height() == view()->dataRowCount() && column >= area.left() &&
           column <= area.right();
}

QList<QAccessibleInterface *> GridAccessible::selectedCells() const
{
    const QRect area = view()->selectedDataArea();
    QList<QAccessibleInterface *> cells;
    for (int row = area.top(); row <= area.bottom() && cells.size() < Listed; ++row)
        for (int column = area.left(); column <= area.right() && cells.size() < Listed; ++column)
            cells << cellAt(row, column);
    return cells;
}

void *GridAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}
