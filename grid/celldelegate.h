// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "base/errorreporter.h"

#include <QStyledItemDelegate>

#include <functional>
#include <utility>

class CellEditor;
class QFocusEvent;

// Paints the grid's cells, selected as the grid says (Qt's selection model
// holds none), and creates the grid's in-place editors. Every change is
// stored in the cell at once (commitData per keystroke), turned into
// Windows-1250 as it is typed, so a character the code page lacks shows as
// "?" straight away.
// Enter ends the edit and moves right (Shift+Enter: left), never past the
// first or last column; Tab ends it and leaves the grid; Esc puts the text
// back as it was.
class CellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // How an edit ended, which says where the grid moves next.
    enum class EditEnd { Stay, NextColumn, PreviousColumn, NextControl, PreviousControl };
    Q_ENUM(EditEnd)

    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the view's cell at an index is selected.
    void setSelection(std::function<bool(const QModelIndex &)> isSelected)
    {
        m_isSelected = std::move(isSelected);
    }

    // Where errors raised inside Qt's calls to the delegate go.
    void setErrorReporter(ErrorReporter &reporter) { m_reporter = &reporter; }
    ErrorReporter &errorReporter() const { return *m_reporter; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

signals:
    // Asks the grid to end editing and move as `how` says.
    void editingEnded(CellDelegate::EditEnd how);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    static EditEnd endFor(const QKeyEvent &key);
    void endOnFocusLoss(CellEditor &editor, const QFocusEvent &event);

    ErrorReporter *m_reporter = &ErrorReporter::standardError();
    std::function<bool(const QModelIndex &)> m_isSelected;
};
