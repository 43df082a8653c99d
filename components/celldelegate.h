#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

// The grid's in-place editor. Every change is stored in the cell at once,
// turned into Windows-1250 as it is typed, so a character the code page
// lacks shows as "?" straight away. Enter ends the edit and moves right
// (Shift+Enter: left), never past the first or last column; Tab ends it and
// leaves the grid; Esc puts the text back as it was.
class CellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

    QLineEdit *currentEditor() const { return m_editor; }

signals:
    // Asks the grid to end editing; `step` is the column move, `leave`
    // moves the focus to the next (or previous) control.
    void editingEnded(int step, bool leave, bool backwards);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    mutable QPointer<QLineEdit> m_editor;
    mutable QPersistentModelIndex m_index;
    mutable QString m_original;
};
