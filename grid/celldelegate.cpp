#include "grid/celldelegate.h"

#include "base/codepage.h"
#include "base/errorguard.h"
#include "grid/celleditor.h"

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

bool CellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<CellEditor *>(object);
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
