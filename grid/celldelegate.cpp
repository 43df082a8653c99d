// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "grid/celldelegate.h"

#include "base/codepage.h"
#include "base/errorguard.h"
#include "grid/celleditor.h"
#include "grid/gridmodel.h"
#include "grid/problemcolour.h"

#include <QApplication>
#include <QKeyEvent>

QWidget *CellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                    const QModelIndex &index) const
{
    auto *editor = new CellEditor(parent);
    // A screen reader names the editor after its column.
    editor->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
    connect(editor, &QLineEdit::textEdited, this, [this, editor](const QString &text) {
        errorguard::guarded(*m_reporter, [&] {
            const QString shown = codepage::toUnicode(codepage::fromUnicode(text));
            if (shown != text) {
                const int cursor = editor->cursorPosition();
                editor->setText(shown);
                editor->setCursorPosition(std::min<int>(cursor, shown.size()));
            }
            emit const_cast<CellDelegate *>(this)->commitData(editor);
        });
    });
    return editor;
}

void CellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (m_isSelected)
        option->state.setFlag(QStyle::State_Selected, m_isSelected(index));
    if (index.data(GridModel::ProblemRole).isValid()) {
        // Red text on the cell's background; selected, a red highlight
        // behind the highlighted text, as red on the highlight can hardly
        // be read.
        QPalette &palette = option->palette;
        const QPalette::ColorGroup group =
            !(option->state & QStyle::State_Enabled) ? QPalette::Disabled
            : (option->state & QStyle::State_Active) ? QPalette::Active
                                                     : QPalette::Inactive;
        palette.setColor(QPalette::Text, problemTextColour(palette.color(group, QPalette::Base)));
        palette.setColor(QPalette::Highlight,
                         problemTextColour(palette.color(group, QPalette::HighlightedText)));
    }
}

void CellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // Called by the view, from Qt's frames.
    errorguard::guarded(*m_reporter, [&] {
        static_cast<CellEditor *>(editor)->showCellText(index.data(Qt::EditRole).toString());
    });
}

void CellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                const QModelIndex &index) const
{
    errorguard::guarded(*m_reporter, [&] {
        model->setData(index, static_cast<CellEditor *>(editor)->text(), Qt::EditRole);
    });
}

CellDelegate::EditEnd CellDelegate::endFor(const QKeyEvent &key)
{
    const bool shift = key.modifiers() & Qt::ShiftModifier;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return shift ? EditEnd::PreviousColumn : EditEnd::NextColumn;
    case Qt::Key_Tab:
        return shift ? EditEnd::PreviousControl : EditEnd::NextControl;
    case Qt::Key_Backtab:
        return EditEnd::PreviousControl;
    default:
        return EditEnd::Stay;
    }
}

void CellDelegate::endOnFocusLoss(CellEditor &editor, const QFocusEvent &event)
{
    // Each keystroke is in the cell already, so losing the focus ends the
    // edit without the commit Qt would make. That commit could fail too,
    // and when the focus goes to the error dialog it would be a second error
    // while the first is being reported, which ends the program.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w == &editor)
            return; // the focus stayed in the editor, or moved to its menu say
    }
    // Gone to another window, or taken away, the focus comes back to the
    // grid, not to nowhere.
    QWidget *grid = editor.parentWidget();
    const bool refocus =
        grid && !editor.hasFocus() &&
        (event.reason() == Qt::ActiveWindowFocusReason || !QApplication::focusWidget());
    emit closeEditor(&editor, QAbstractItemDelegate::NoHint);
    if (refocus)
        grid->setFocus();
}

bool CellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<CellEditor *>(object);
    if (editor && event->type() == QEvent::FocusOut) {
        endOnFocusLoss(*editor, static_cast<const QFocusEvent &>(*event));
        return false;
    }
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    const auto &key = static_cast<const QKeyEvent &>(*event);
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        errorguard::guarded(*m_reporter, [&] {
            if (key.key() == Qt::Key_Escape)
                editor->restoreOriginal();
            emit editingEnded(endFor(key));
        });
        return true;
    default:
        return false;
    }
}
