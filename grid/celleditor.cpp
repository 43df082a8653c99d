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
