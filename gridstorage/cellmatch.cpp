#include "gridstorage/cellmatch.h"

#include "base/codepage.h"

#include <algorithm>

const std::array<unsigned char, 256> &CellMatch::foldTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> fold{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString lower = codepage::toUnicode(QByteArrayView(&byte, 1)).toLower();
            const QByteArray back = codepage::fromUnicode(lower);
            // A letter whose other case the code page lacks stays itself.
            const bool kept = back.size() == 1 && codepage::toUnicode(back) == lower;
            fold[size_t(b)] =
                kept ? static_cast<unsigned char>(back[0]) : static_cast<unsigned char>(b);
        }
        return fold;
    }();
    return table;
}

CellMatch::CellMatch(QStringView text, bool matchCase, bool wholeCell)
    : m_text(codepage::fromUnicode(text)), m_fold(foldTable()), m_matchCase(matchCase),
      m_wholeCell(wholeCell)
{
    m_canMatch = !m_text.isEmpty() && !m_text.contains('\0') && codepage::toUnicode(m_text) == text;
    if (!matchCase)
        for (char &c : m_text)
            c = char(m_fold[static_cast<unsigned char>(c)]);
    if (!m_text.isEmpty())
        m_first = m_otherFirst = static_cast<unsigned char>(m_text[0]);
    if (!matchCase) {
        m_firstCases = 0;
        for (int b = 0; b < 256; ++b)
            if (m_fold[size_t(b)] == m_first && ++m_firstCases && b != m_first)
                m_otherFirst = static_cast<unsigned char>(b);
    }
    m_canMatchDecimal = m_canMatch && std::all_of(m_text.begin(), m_text.end(), [](char c) {
                            return (c >= '0' && c <= '9') || c == '-';
                        });
}

QByteArray CellMatch::replaced(QByteArrayView cell, QByteArrayView with) const
{
    QByteArray out;
    return replace(cell, with, out) ? out : cell.toByteArray();
}

bool CellMatch::replace(QByteArrayView cell, QByteArrayView with, QByteArray &out) const
{
    qsizetype at = indexIn(cell, 0);
    if (at < 0)
        return false;
    out.resize(0);
    qsizetype from = 0;
    for (; at >= 0; at = indexIn(cell, from)) {
        out.append(cell.sliced(from, at - from)).append(with);
        from = at + m_text.size();
    }
    out.append(cell.sliced(from));
    return true;
}
