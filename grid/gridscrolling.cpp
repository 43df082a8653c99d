// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// The sliding window of rows shown to Qt and the scroll bar that stands for
// the whole table.
#include "grid/tstringgrid.h"

#include "grid/gridcells.h"
#include "grid/gridmodel.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <climits>

using gridcells::NoCell;

int TStringGrid::rowPixels() const
{
    return verticalHeader()->defaultSectionSize();
}

int TStringGrid::rowsInViewport() const
{
    return std::max(1, viewport()->height() / rowPixels());
}

int TStringGrid::topRow() const
{
    return int(scrollOffset() / rowPixels()) + firstDataRow();
}

bool TStringGrid::barCountsRows() const
{
    return verticalScrollMode() == ScrollPerItem ||
           qint64(m_model->dataRowCount()) * rowPixels() > INT_MAX;
}

qint64 TStringGrid::scrollOffset() const
{
    return qint64(verticalScrollBar()->value()) * m_barUnit;
}

void TStringGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (m_syncing || !index.isValid())
        return;
    if (!m_model->windowed())
        return QTableView::scrollTo(index, hint);
    const int row = m_model->firstShown() + index.row();
    const int column = index.column();
    scrollToRow(row, hint);
    scrollToColumn(dataIndex(column, row));
}

void TStringGrid::scrollToColumn(const QModelIndex &index)
{
    if (!m_model->windowed())
        return QTableView::scrollTo(index, EnsureVisible);
    // The row is shown already. Qt's view would scroll the window's rows
    // where a row is higher than the viewport: the bar is set back.
    QScrollBar *bar = verticalScrollBar();
    const int value = bar->value();
    const QScopedValueRollback inGeometry(m_inGeometry, true);
    QTableView::scrollTo(index, EnsureVisible);
    bar->setValue(value);
}

void TStringGrid::scrollToRow(int dataRow, ScrollHint hint)
{
    if (!m_model->windowed())
        return;
    // Where Qt's own view would scroll, in pixels of the whole table.
    const qint64 height = rowPixels();
    const qint64 shown = viewport()->height();
    const qint64 offset = scrollOffset();
    const qint64 y = qint64(dataRow) * height;
    if (hint == EnsureVisible) {
        if (y < offset || height > shown)
            hint = PositionAtTop;
        else if (y + height > offset + shown)
            hint = PositionAtBottom;
        else
            return showOffset(offset); // the window may not hold it yet
    }
    qint64 to = y;
    if (hint == PositionAtBottom)
        to = y + height - shown;
    else if (hint == PositionAtCenter)
        to = y - (shown - height) / 2;
    to = std::max<qint64>(0, to);
    QScrollBar *bar = verticalScrollBar();
    if (m_barUnit > 1)
        bar->setValue(int(hint == PositionAtBottom ? (to + height - 1) / height : to / height));
    else
        bar->setValue(int(std::min<qint64>(to, bar->maximum())));
    showOffset(scrollOffset());
}

void TStringGrid::showOffset(qint64 offset)
{
    if (!m_model->windowed())
        return;
    const qint64 height = rowPixels();
    const int top = int(offset / height);
    const int shown = m_model->rowCount();
    const qint64 need = viewport()->height() / height + 2;
    const int first = m_model->firstShown();
    if (top < first || top + need > qint64(first) + shown) {
        const int to =
            int(std::clamp<qint64>(top - (shown - need) / 2, 0, m_model->dataRowCount() - shown));
        // An edit whose row leaves the window ends there.
        const QModelIndex edited = currentIndex();
        if (QWidget *editor = state() == EditingState ? indexWidget(edited) : nullptr) {
            const int row = first + edited.row();
            if (row < to || row >= to + shown) {
                commitData(editor);
                closeEditor(editor, QAbstractItemDelegate::NoHint);
            }
        }
        {
            // What the view's selection model makes of rows leaving the
            // window says nothing about the selection.
            const QScopedValueRollback syncing(m_syncing, true);
            m_model->moveWindow(to);
        }
        syncView();
    }
    verticalHeader()->setOffset(int((top - m_model->firstShown()) * height + offset % height));
    viewport()->update();
    updateEditorGeometries();
}

void TStringGrid::scrollContentsBy(int dx, int dy)
{
    if (!m_model->windowed())
        return QTableView::scrollContentsBy(dx, dy);
    if (dx)
        QTableView::scrollContentsBy(dx, 0);
    // The scroll bar is the whole table's: the view follows it.
    if (dy && !m_inGeometry)
        showOffset(scrollOffset());
}

void TStringGrid::updateGeometries()
{
    if (!m_model->windowed()) {
        QTableView::updateGeometries();
        m_barUnit = verticalScrollMode() == ScrollPerItem ? rowPixels() : 1;
        return;
    }
    // Qt sets the vertical scroll bar for the window's rows; it is set
    // again for the table's: in pixels as Qt's own, while the table's
    // pixels fit in it, else in rows.
    QScrollBar *bar = verticalScrollBar();
    const qint64 offset = scrollOffset();
    {
        const QScopedValueRollback inGeometry(m_inGeometry, true);
        QTableView::updateGeometries();
        const qint64 height = rowPixels();
        if (barCountsRows()) {
            const int visible = rowsInViewport();
            bar->setRange(0, m_model->dataRowCount() - visible);
            bar->setPageStep(visible);
            bar->setSingleStep(1);
            m_barUnit = height;
            bar->setValue(int(offset / height));
        } else {
            // The page and single steps Qt set for the window hold for the
            // table: they depend on the viewport and the row height alone.
            const qint64 pixels = qint64(m_model->dataRowCount()) * height;
            bar->setRange(0, int(std::max<qint64>(0, pixels - viewport()->height())));
            m_barUnit = 1;
            bar->setValue(int(std::min<qint64>(offset, bar->maximum())));
        }
    }
    showOffset(scrollOffset());
}

QModelIndex TStringGrid::dataIndex(int column, int dataRow) const
{
    const int row = dataRow - m_model->firstShown();
    if (column < 0 || column >= ColCount() || row < 0 || row >= m_model->rowCount())
        return {};
    return m_model->index(row, column);
}

QRect TStringGrid::dataCellRect(int column, int dataRow) const
{
    const QModelIndex index = dataIndex(column, dataRow);
    if (index.isValid())
        return visualRect(index);
    // Not in the window, so well outside the viewport: far enough to say so.
    const int inner = showGrid() ? 1 : 0;
    const qint64 y = qint64(dataRow) * rowPixels() - scrollOffset();
    return QRect(columnViewportPosition(column), int(std::clamp<qint64>(y, -(1 << 24), 1 << 24)),
                 columnWidth(column) - inner, rowPixels() - inner);
}

QPoint TStringGrid::dataCellAt(QPoint pos) const
{
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? QPoint(index.column(), m_model->firstShown() + index.row()) : NoCell;
}
