// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// Editing a cell in place: where an edit starts and ends, and its
// keystrokes as one step of the history.
#include "grid/tstringgrid.h"

#include "base/codepage.h"
#include "base/errorguard.h"
#include "grid/celleditor.h"
#include "grid/gridcells.h"
#include "grid/gridmodel.h"

#include <utility>

using gridcells::NoCell;

QModelIndex TStringGrid::showCurrent()
{
    if (m_current == NoCell)
        return {};
    scrollToRow(m_current.y(), EnsureVisible);
    syncView();
    return dataIndex(m_current.x(), m_current.y());
}

void TStringGrid::startEditing(EditStart how, const QString &typed)
{
    const QModelIndex index = showCurrent();
    if (!index.isValid() || !edit(index, AllEditTriggers, nullptr))
        return;
    auto *editor = qobject_cast<CellEditor *>(indexWidget(index));
    if (!editor)
        return;
    switch (how) {
    case EditStart::ReplaceText: {
        const QByteArray bytes = codepage::fromUnicode(typed);
        recordEdit([&] { m_model->setText(m_current.x(), m_current.y(), bytes); });
        editor->setText(codepage::toUnicode(bytes));
        editor->end(false);
        break;
    }
    case EditStart::SelectAll:
        editor->selectAll();
        break;
    case EditStart::CaretAtEnd:
        editor->end(false);
        break;
    }
}

void TStringGrid::endEditing(CellDelegate::EditEnd how)
{
    using enum CellDelegate::EditEnd;
    const QModelIndex current = currentIndex();
    if (QWidget *editor = indexWidget(current)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (how == NextControl || how == PreviousControl) {
        focusNextPrevChild(how == NextControl);
        return;
    }
    setFocus();
    const int column = current.column() + (how == NextColumn ? 1 : how == PreviousColumn ? -1 : 0);
    if (how != Stay && current.isValid() && column >= 0 && column < ColCount())
        moveCurrent(QPoint(column, m_model->firstShown() + current.row()), Selecting::Cell);
}

bool TStringGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool wasEditing = state() == EditingState;
    const bool editing = QTableView::edit(index, trigger, event);
    if (editing && !wasEditing) {
        // A new edit: its keystrokes are one step.
        ++m_editSession;
        m_editCell = QPoint(index.column(), m_model->firstShown() + index.row());
        m_editStart = m_model->text(m_editCell.x(), m_editCell.y()).toByteArray();
    }
    return editing;
}

void TStringGrid::recordEdit(const std::function<void()> &work)
{
    m_history->recordEdit(m_editSession, m_editCell, work);
}

void TStringGrid::commitData(QWidget *editor)
{
    // Each keystroke comes here from the delegate, inside Qt's frames.
    errorguard::guarded(m_delegate->errorReporter(),
                        [&] { recordEdit([&] { QTableView::commitData(editor); }); });
}

void TStringGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // An edit that ends with the text it began with (Esc, say) is no step.
    // (Its row may have gone with the rows removed while it was open.)
    const QPoint cell = std::exchange(m_editCell, NoCell);
    if (cell.x() >= 0 && cell.x() < ColCount() && cell.y() < m_model->dataRowCount() &&
        m_model->text(cell.x(), cell.y()) == m_editStart)
        m_history->dropEdit(m_editSession);
    m_history->closeEdit();
}
