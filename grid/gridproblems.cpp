// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "grid/gridmodel.h"
#include "grid/tstringgrid.h"

void TStringGrid::setCellProblems(std::function<QString(int column, QByteArrayView text)> rule)
{
    m_model->setProblemRule(std::move(rule));
    // Setting the rule emits no model signal, so the repaint is asked for here.
    viewport()->update();
}

QString TStringGrid::dataProblem(int column, int dataRow) const
{
    // Rows are checked against the whole table, not the shown window; outside it the answer is
    // empty, as for no problem.
    if (column < 0 || column >= m_model->columnCount() || dataRow < 0 ||
        dataRow >= m_model->dataRowCount())
        return {};
    return m_model->problem(column, dataRow);
}
