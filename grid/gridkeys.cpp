// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// The grid's keys: moving the current cell, and the commands and edits
// they start.
#include "grid/tstringgrid.h"

#include "base/errorguard.h"
#include "grid/gridcells.h"
#include "grid/gridmodel.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

#include <algorithm>
#include <optional>

using gridcells::NoCell;

// Turns key presses into moves of the current cell, commands or the start of an edit. handleKey()
// tries them in a fixed order: navigation first, even while an editor is open; then, with no edit
// open, history, menu, clipboard and row commands; then the keys and characters that start an
// edit. What is left goes to Qt's table view. navigationTarget() only works out where a key leads,
// and moveCurrent() goes there. All of it runs under errorguard, as Qt's event handling calls it.
void TStringGrid::keyPressEvent(QKeyEvent *event)
{
    errorguard::guarded(m_delegate->errorReporter(), [this, event] { handleKey(event); });
}

void TStringGrid::handleKey(QKeyEvent *event)
{
    // No value means that this is not a navigation key; NoCell means that it is one, but the table
    // is empty.
    if (const std::optional<QPoint> to = navigationTarget(*event)) {
        // A key that leads nowhere, such as Up in the first row, is ignored so that a parent
        // widget can have it.
        if (*to == m_current || *to == NoCell)
            return event->ignore();
        // Ctrl is tested before Shift, so with both held the selection is kept, not extended.
        const auto modifiers = event->modifiers();
        // As Qt's views: Ctrl moves the current cell alone, Shift extends
        // the selection from its anchor.
        moveCurrent(*to, modifiers & Qt::ControlModifier ? Selecting::Keep
                         : modifiers & Qt::ShiftModifier ? Selecting::Extend
                                                         : Selecting::Cell);
        return event->accept();
    }
    if (state() != EditingState) {
        if (event->matches(QKeySequence::Undo))
            return undo();
        const QKeyCombination key = event->keyCombination();
        // Both key combinations redo on every platform, whichever of them the platform itself
        // uses.
        if (event->matches(QKeySequence::Redo) || key == QKeyCombination(Qt::CTRL, Qt::Key_Y) ||
            key == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z))
            return redo();
        if (key.key() == Qt::Key_Menu || key == QKeyCombination(Qt::SHIFT, Qt::Key_F10)) {
            // The menu key opens the context menu at the current cell.
            const QRect cell =
                m_current == NoCell ? QRect() : dataCellRect(m_current.x(), m_current.y());
            // A cell scrolled out of view would put the menu outside the grid, so the middle of
            // the viewport stands in for it.
            const QPoint at = viewport()->rect().contains(cell.center())
                                  ? cell.center()
                                  : viewport()->rect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
            return contextMenuEvent(&menu);
        }
        if (event->matches(QKeySequence::SelectAll))
            return selectAll();
        if (event->matches(QKeySequence::Copy))
            return copy();
        if (event->matches(QKeySequence::Cut))
            return cut();
        if (event->matches(QKeySequence::Paste))
            return paste();
        if (handleRowKey(*event))
            return;
        // Enter and F2 open the editor on the text as it is and differ in what is selected;
        // ReplaceText writes a new text to the cell at once, as part of the edit.
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return startEditing(EditStart::SelectAll);
        case Qt::Key_F2:
            return startEditing(EditStart::CaretAtEnd);
        case Qt::Key_Backspace:
            return startEditing(EditStart::ReplaceText);
        default:
            break;
        }
        const QString text = event->text();
        // With Ctrl or Meta held a printable character is not typing. The test for an empty text
        // below must come before first(), which needs a character.
        const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        // The first character, not its first UTF-16 unit: one outside the
        // Basic Multilingual Plane (an emoji) starts with a surrogate.
        if (!command && !text.isEmpty() && QChar::isPrint(text.toUcs4().first()))
            return startEditing(EditStart::ReplaceText, text);
    }
    QTableView::keyPressEvent(event);
}

std::optional<QPoint> TStringGrid::navigationTarget(const QKeyEvent &event) const
{
    const int key = event.key();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        break;
    default:
        return std::nullopt;
    }
    const int rows = m_model->dataRowCount();
    const int columns = ColCount();
    // Tested after the key itself, so that in an empty table other keys still get through to the
    // commands.
    if (rows == 0 || columns == 0)
        return NoCell;
    // With no current cell any of these keys goes to the first cell, whatever its direction.
    if (m_current == NoCell)
        return QPoint(0, 0);
    const bool control = event.modifiers() & Qt::ControlModifier;
    const bool reversed = isRightToLeft();
    QPoint to = m_current;
    // Pages as Qt's table moves them: by the viewport's height from the
    // current row's edge, in table rows.
    const qint64 height = rowPixels();
    // In 64 bits, because row times height can pass the range of int: 100,000,000 rows of 30
    // pixels make 3,000,000,000.
    const qint64 edge = qint64(m_current.y()) * height;
    const qint64 inner = height - (showGrid() ? 1 : 0);
    switch (key) {
    case Qt::Key_Up:
        to.ry() = std::max(0, to.y() - 1);
        break;
    case Qt::Key_Down:
        to.ry() = std::min(rows - 1, to.y() + 1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // A right-to-left layout flips the direction: Right then leads to the column before.
        to.rx() = (key == Qt::Key_Right) != reversed ? std::min(columns - 1, to.x() + 1)
                                                     : std::max(0, to.x() - 1);
        break;
    case Qt::Key_Home:
        to.rx() = 0;
        if (control)
            to.ry() = 0;
        break;
    case Qt::Key_End:
        to.rx() = columns - 1;
        if (control)
            to.ry() = rows - 1;
        break;
    case Qt::Key_PageUp: {
        // With rows of 20 pixels, a grid line and a viewport of 400, row 50 gives 1000 + 19 - 1 -
        // 400 = 618, which is in row 30. From row 5 the result is negative and row 0 is taken.
        const qint64 y = edge + inner - 1 - viewport()->height();
        to.ry() = y < 0 ? 0 : int(y / height);
        break;
    }
    case Qt::Key_PageDown:
        // In the same example (1000 + 400) / 20 leads to row 70. The smaller value is chosen
        // before the cast, so it fits an int.
        to.ry() = int(std::min<qint64>(rows - 1, (edge + viewport()->height()) / height));
        break;
    }
    return to;
}
