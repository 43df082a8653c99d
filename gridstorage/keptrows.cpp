// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "gridstorage/keptrows.h"

#include <algorithm>

// Keeps changed rows as a stream of steps, with their old texts in a second list. add() makes room
// for the text before writing the step, so a failed allocation leaves both lists matching. It also
// tracks the run of textless rows at the end, which dropEmptyRun() cuts off again.
void KeptRows::add(int row, cellrow::Row &&old)
{
    Q_ASSERT(row > m_last);
    const bool hadTexts = old != nullptr;
    if (hadTexts && m_olds.size() == m_olds.capacity())
        m_olds.reserve(std::max<size_t>(16, 2 * m_olds.size()));
    char step[leb128::MaxSize];
    char *end = leb128::write(step, (size_t(row - m_last - 1) << 1) | size_t(hadTexts));
    const size_t at = m_steps.size();
    m_steps.insert(m_steps.end(), step, end); // the one call that can fail after
    if (hadTexts) {
        m_olds.push_back(std::move(old)); // room made above
        m_runRows = 0;
    } else if (m_runRows > 0 && row == m_last + 1) {
        ++m_runRows;
    } else {
        m_runRows = 1;
        m_runSteps = at;
        m_beforeRun = m_last;
    }
    ++m_count;
    m_last = row;
}

int KeptRows::dropEmptyRun()
{
    Q_ASSERT(m_runRows > 0);
    // With rows 6 to 8 as the run after row 5, first is 8 - 3 + 1 = 6, and m_last returns to 5,
    // from which the next step is measured.
    const int first = m_last - int(m_runRows) + 1;
    m_steps.resize(m_runSteps);
    m_count -= m_runRows;
    m_runRows = 0;
    m_last = m_beforeRun;
    return first;
}
