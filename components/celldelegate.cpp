/*
 * Edits a grid cell in place and stores each change in the model while the user types.
 * createEditor keeps the editor, its cell and the starting text in mutable members, which the
 * typing handler and the key filter use later. The filter closes nothing itself: it emits
 * editingEnded and leaves the move to the receiver.
 */
#include "components/celldelegate.h"

#include "base/codepage.h"

#include <QKeyEvent>
#include <QLineEdit>

QWidget *CellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                    const QModelIndex &index) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
    m_editor = editor;
    m_index = index;
    m_original = index.data(Qt::EditRole).toString();
    // textEdited fires for the user's changes only, so the setText below does not call this
    // handler again.
    connect(editor, &QLineEdit::textEdited, this, [this, editor](const QString &text) {
        const QByteArray bytes = codepage::fromUnicode(text);
        const QString shown = codepage::toUnicode(bytes);
        if (shown != text) {
            const int cursor = editor->cursorPosition();
            editor->setText(shown);
            // setText moves the cursor to the end, so its place is restored, held within the new
            // length.
            editor->setCursorPosition(std::min<int>(cursor, shown.size()));
        }
        // The persistent index turns invalid if the cell's row is removed meanwhile.
        if (m_index.isValid())
            const_cast<QAbstractItemModel *>(m_index.model())
                ->setData(m_index, shown, Qt::EditRole);
    });
    return editor;
}

void CellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // Called again whenever the cell changes, also by the editor's own
    // stores: leave the editor alone when it already shows the text.
    auto *line = static_cast<QLineEdit *>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    if (line->text() != text)
        line->setText(text);
}

void CellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                const QModelIndex &index) const
{
    model->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
}

bool CellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QLineEdit *>(object);
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit editingEnded(key->modifiers() & Qt::ShiftModifier ? -1 : 1, false, false);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        emit editingEnded(0, true,
                          key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
        return true;
    case Qt::Key_Escape:
        // setText does not fire textEdited, so the old text gets to the cell through setModelData,
        // not the typing handler.
        editor->setText(m_original);
        emit editingEnded(0, false, false);
        return true;
    default:
        // Other keys go on to the editor, bypassing the base class's own key handling.
        return false;
    }
}
