// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "undo/tablestep.h"

#include "undo/tablehistory.h"

TableStep::TableStep(TableHistory &history, std::shared_ptr<StepData> data)
    : m_history(history), m_data(std::move(data))
{
}

int TableStep::id() const
{
    return m_data->open && !m_history.isRebuilding() ? CellEdit : -1;
}

bool TableStep::mergeWith(const QUndoCommand *other)
{
    const StepData &next = *static_cast<const TableStep *>(other)->m_data;
    if (!m_data->open || next.session != m_data->session || next.cell != m_data->cell)
        return false;
    m_data->journal.append(std::move(static_cast<const TableStep *>(other)->m_data->journal));
    return true;
}

void TableStep::undo()
{
    m_history.revert(*m_data);
}

void TableStep::redo()
{
    // Pushed once the change is done: the first redo is the change itself.
    if (!m_history.isPushing())
        m_history.revert(*m_data);
}
