// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>

// The grid's in-place editor. It keeps the text the cell had when editing
// began, which Esc puts back.
class CellEditor final : public QLineEdit
{
    Q_OBJECT

public:
    explicit CellEditor(QWidget *parent);

    // Shows the cell's text; the first text shown is the one Esc restores.
    void showCellText(const QString &text);
    void restoreOriginal() { setText(m_original); }

private:
    QString m_original;
    bool m_started = false;
};
