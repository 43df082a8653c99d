// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// Clicks and drags: selecting with the mouse, scrolling on past an edge.
#include "grid/tstringgrid.h"

#include "grid/gridcells.h"
#include "grid/gridmodel.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

using gridcells::NoCell;
using gridcells::span;

void TStringGrid::mousePressEvent(QMouseEvent *event)
{
    // The selection is kept here in table rows, not by Qt's view, so that
    // a shift-click can reach any row however far.
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    m_dragging = false;
    m_dragSteps = 0;
    m_pressed = NoCell;
    if (state() == EditingState && index.isValid() && indexWidget(index))
        return;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool right = event->button() == Qt::RightButton;
    if (!index.isValid()) {
        if (!right && !shift && !control && m_current != NoCell) {
            // Past the cells: the range shrinks to the current cell.
            moveCurrent(m_current, Selecting::Cell, false);
        }
        return;
    }
    const QPoint cell = dataCellAt(pos);
    m_pressed = cell;
    m_pressedSelected = isDataCellSelected(cell.x(), cell.y());
    // As in Qt's views: a press on a selected cell, or a right press with
    // Shift or Ctrl, moves the current cell only; a plain click selects on
    // release then. The selection is one range: Ctrl+click starts a new one.
    if ((right && (shift || control)) || (!shift && !control && m_pressedSelected))
        moveCurrent(cell, Selecting::Keep, false);
    else
        moveCurrent(cell, shift ? Selecting::Extend : Selecting::Cell, false);
    m_dragging = event->button() == Qt::LeftButton;
    m_dragPos = pos;
}

void TStringGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        if (event->buttons() == Qt::NoButton)
            QTableView::mouseMoveEvent(event);
        return;
    }
    if (!m_dragging)
        return;
    m_dragPos = event->position().toPoint();
    dragTo(m_dragPos, false);
    // Near an edge, or past it, the view scrolls on as Qt's views do.
    const int margin = autoScrollMargin();
    if (viewport()->rect().adjusted(margin, margin, -margin, -margin).contains(m_dragPos)) {
        m_dragScroll.stop();
        m_dragSteps = 0;
    } else if (!m_dragScroll.isActive()) {
        m_dragScroll.start();
    }
}

void TStringGrid::dragTo(QPoint pos, bool scroll)
{
    // Within the margin of an edge, or past it, scroll on, faster the
    // longer it lasts, up to a page a step (as Qt's views do), and select
    // up to the cell there.
    const QRect inside = viewport()->rect();
    if (scroll) {
        const auto step = [this](QScrollBar *bar, int direction) {
            const int by = std::clamp(m_dragSteps, 1, std::max(1, bar->pageStep()));
            bar->setValue(bar->value() + direction * by);
        };
        const int margin = autoScrollMargin();
        if (pos.y() < inside.top() + margin)
            step(verticalScrollBar(), -1);
        else if (pos.y() > inside.bottom() - margin)
            step(verticalScrollBar(), 1);
        if (pos.x() < inside.left() + margin)
            step(horizontalScrollBar(), -1);
        else if (pos.x() > inside.right() - margin)
            step(horizontalScrollBar(), 1);
    }
    const QPoint clamped(std::clamp(pos.x(), inside.left(), inside.right()),
                         std::clamp(pos.y(), inside.top(), inside.bottom()));
    const QPoint cell = dataCellAt(clamped);
    if (cell != NoCell && (cell != m_current || m_selected != span(m_anchor, cell)))
        moveCurrent(cell, Selecting::Extend, false);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragScroll.stop();
    m_dragging = false;
    if (state() == EditingState)
        return;
    const QPoint cell = dataCellAt(event->position().toPoint());
    const bool modified = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (cell != NoCell && cell == m_pressed && m_pressedSelected && !modified &&
        event->button() == Qt::LeftButton && m_selected != QRect(cell, QSize(1, 1)))
        moveCurrent(cell, Selecting::Cell, false);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || dataCellAt(event->position().toPoint()) != m_pressed) {
        mousePressEvent(event);
        return;
    }
    m_pressed = NoCell;
    if (event->button() == Qt::LeftButton)
        edit(index, DoubleClicked, event);
}
