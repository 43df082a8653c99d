#include "gridstorage/keptrows.h"

#include <algorithm>

void KeptRows::add(int row, cellrow::Row old)
{
    Q_ASSERT(row > m_last);
    const bool hadTexts = old != nullptr;
    if (hadTexts && m_olds.size() == m_olds.capacity())
        m_olds.reserve(std::max<size_t>(16, 2 * m_olds.size()));
    unsigned char step[10];
    int n = 0;
    for (quint64 v = (quint64(row - m_last - 1) << 1) | quint64(hadTexts);; v >>= 7) {
        step[n++] = static_cast<unsigned char>((v & 0x7f) | (v > 0x7f ? 0x80 : 0));
        if (v <= 0x7f)
            break;
    }
    const size_t at = m_steps.size();
    m_steps.insert(m_steps.end(), step, step + n); // the one call that can fail after
    if (hadTexts) {
        m_olds.push_back(std::move(old)); // room made above
        m_runRows = 0;
    } else if (m_runRows > 0 && row == m_last + 1) {
        ++m_runRows;
    } else {
        m_runRows = 1;
        m_runSteps = at;
        m_beforeRun = m_last;
        m_beforeRunHadTexts = m_lastHadTexts;
    }
    if (m_count++ == 0)
        m_first = row;
    m_last = row;
    m_lastHadTexts = hadTexts;
}

int KeptRows::dropEmptyRun()
{
    Q_ASSERT(m_runRows > 0);
    const int first = m_last - int(m_runRows) + 1;
    m_steps.resize(m_runSteps);
    m_count -= m_runRows;
    m_runRows = 0;
    m_last = m_beforeRun;
    m_lastHadTexts = m_beforeRunHadTexts;
    if (m_count == 0)
        m_first = -1;
    return first;
}
