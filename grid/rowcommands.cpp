// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

// Rows inserted above the current one and the selected rows deleted, by
// key and from the context menu, each one step of the history.
#include "grid/tstringgrid.h"

#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "grid/gridcells.h"
#include "grid/gridmodel.h"

#include <QKeyEvent>

using gridcells::NoCell;

namespace {

// Rows inserted or deleted one by one take a little memory each: the
// budget, which reads a few system files, is asked in steps.
void require(qint64 bytes)
{
    static memorybudget::Allowance allowance;
    allowance.take(bytes);
}

} // namespace

QList<QKeySequence> TStringGrid::insertRowKeys()
{
    return {QKeySequence(Qt::CTRL | Qt::Key_Plus)};
}

QList<QKeySequence> TStringGrid::deleteRowKeys()
{
    return {QKeySequence(Qt::CTRL | Qt::Key_Minus)};
}

bool TStringGrid::canInsertRows() const
{
    return ColCount() > 0 && RowCount() > 0;
}

bool TStringGrid::canDeleteRows() const
{
    return ColCount() > 0 && m_model->dataRowCount() > 0;
}

bool TStringGrid::handleRowKey(const QKeyEvent &event)
{
    // Plus and minus as the keyboard gives them: with Shift or without
    // (on many layouts + needs it), on the main keys or the keypad.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (modifiers != Qt::ControlModifier)
        return false;
    if (event.key() == Qt::Key_Plus)
        insertRows();
    else if (event.key() == Qt::Key_Minus)
        deleteRows();
    else
        return false;
    return true;
}

void TStringGrid::insertRows()
{
    if (!canInsertRows())
        return;
    // As many rows as are selected, above the selected ones; in a grid of
    // no data rows, one.
    const QRect area = selectedCells();
    const int at = area.isEmpty() ? 0 : area.top();
    const int count = area.isEmpty() ? 1 : area.height();
    if (state() == EditingState)
        endEditing(CellDelegate::EditEnd::Stay);
    ensureRoomFor(qint64(RowCount()) + count);
    require(m_model->rows().insertBytes(at));
    changeShape([&] { m_model->insertDataRows(at, count); });
    // The new rows selected, the current cell in its column at the first.
    const int column = m_current == NoCell ? 0 : m_current.x();
    m_current = m_anchor = QPoint(column, at);
    m_selected = QRect(0, at, ColCount(), count);
    moveCurrent(m_current, Selecting::Keep);
}

void TStringGrid::deleteRows()
{
    if (!canDeleteRows())
        return;
    const QRect area = selectedCells();
    if (area.isEmpty())
        return;
    const int first = area.top();
    const int end = area.bottom() + 1;
    if (state() == EditingState)
        endEditing(CellDelegate::EditEnd::Stay);
    require(m_model->rows().removeBytes(first, end));
    changeShape([&] { m_model->removeDataRows(first, end); });
    // The row below the deleted ones takes their place, as the current one.
    const int rows = m_model->dataRowCount();
    if (rows == 0) {
        m_selected = QRect();
        m_current = m_anchor = NoCell;
        syncView();
        return;
    }
    const QPoint cell(m_current == NoCell ? 0 : m_current.x(), std::min(first, rows - 1));
    moveCurrent(cell, Selecting::Cell);
}
