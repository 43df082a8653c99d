// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "grid/celleditor.h"

CellEditor::CellEditor(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
}

void CellEditor::showCellText(const QString &text)
{
    if (!m_started) {
        m_original = text;
        m_started = true;
    }
    // Also called after the editor's own stores: leave it alone then, so
    // the caret and selection stay.
    if (this->text() != text)
        setText(text);
}
