// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "gridstorage/cellmatch.h"

#include "base/codepage.h"

#include <algorithm>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Searches cells for one text, byte by byte in the code page. The constructor converts the text
// once, folds it unless case counts, and works out which bytes its first and last byte can match.
// likelyAt() looks at those two ends alone to skim a long stretch, and the full comparisons in the
// header settle whether a place is a real match. replace() walks the matches twice, to size the
// result and then to fill it. The fold table is built on the first call and shared by all objects.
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
    // Tested before the folding below: the text is compared with its round trip through the code
    // page, and a folded "Ab" would come back as "ab" and seem lost.
    m_canMatch = !m_text.isEmpty() && !m_text.contains('\0') && codepage::toUnicode(m_text) == text;
    if (!matchCase)
        for (char &c : m_text)
            c = char(m_fold[static_cast<unsigned char>(c)]);
    // Each byte that matches `folded`: itself, and with any case, the other
    // letter that folds to it (few letters have more than two).
    const auto cases = [this](char folded, unsigned char &one, unsigned char &other, int &count) {
        one = other = static_cast<unsigned char>(folded);
        if (m_matchCase)
            return;
        count = 0;
        // For 'a' the pass meets 'A' first (count 1, other = 'A'), then 'a' itself (count 2). With
        // three or more, `other` names just the last one found, so the count must be looked at
        // first.
        for (int b = 0; b < 256; ++b)
            if (m_fold[size_t(b)] == one && ++count && b != one)
                other = static_cast<unsigned char>(b);
    };
    if (!m_text.isEmpty()) {
        cases(m_text.front(), m_first, m_otherFirst, m_firstCases);
        cases(m_text.back(), m_last, m_otherLast, m_lastCases);
    }
    m_canMatchDecimal = m_canMatch && std::all_of(m_text.begin(), m_text.end(), [](char c) {
                            return (c >= '0' && c <= '9') || c == '-';
                        });
}

const char *CellMatch::likelyAt(QByteArrayView view) const
{
    const qsizetype n = m_text.size();
    if (!m_canMatch || view.size() < n)
        return nullptr;
    const auto *bytes = reinterpret_cast<const unsigned char *>(view.data());
    const qsizetype starts = view.size() - n + 1; // places the text can begin at
    qsizetype i = 0;
#ifdef __SSE2__
    // The two compares for each end cover at most two bytes; a letter with more cases goes to the
    // loop below, or places would be missed.
    if (m_firstCases <= 2 && m_lastCases <= 2) {
        const auto byte = [](unsigned char b) { return _mm_set1_epi8(char(b)); };
        const __m128i first = byte(m_first), otherFirst = byte(m_otherFirst);
        const __m128i last = byte(m_last), otherLast = byte(m_otherLast);
        // The tail load ends at i + n + 14, which i + 16 <= starts keeps inside the view. With 20
        // bytes and a text of 3, starts is 18: one round covers places 0 to 15, and the loop below
        // takes 16 and 17.
        for (; i + 16 <= starts; i += 16) {
            const auto at = [bytes](qsizetype k) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + k));
            };
            const __m128i head = at(i), tail = at(i + n - 1);
            const __m128i both = _mm_and_si128(
                _mm_or_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(head, otherFirst)),
                _mm_or_si128(_mm_cmpeq_epi8(tail, last), _mm_cmpeq_epi8(tail, otherLast)));
            if (const int mask = _mm_movemask_epi8(both))
                return view.data() + i + std::countr_zero(unsigned(mask));
        }
    }
#endif
    const unsigned char lastFolded = static_cast<unsigned char>(m_text.back());
    for (; i < starts; ++i) {
        const unsigned char *at = candidate(bytes + i, starts - i);
        if (!at)
            return nullptr;
        i = at - bytes;
        if ((m_matchCase ? at[n - 1] : m_fold[at[n - 1]]) == lastFolded)
            return view.data() + i;
    }
    return nullptr;
}

QByteArray CellMatch::replaced(QByteArrayView cell, QByteArrayView with) const
{
    QByteArray out;
    return replace(cell, with, out) ? out : cell.toByteArray();
}

// `cell` and `with` must not view `out`, since resizing it can move or overwrite their bytes.
bool CellMatch::replace(QByteArrayView cell, QByteArrayView with, QByteArray &out) const
{
    // The matches counted first, so that the result is written with plain
    // copies into room made once.
    const qsizetype n = m_text.size();
    qsizetype matches = 0;
    for (qsizetype at = indexIn(cell, 0); at >= 0; at = indexIn(cell, at + n))
        ++matches;
    if (matches == 0)
        return false;
    // A shorter `with` makes the last term negative: a cell of 10 bytes with two matches of 3,
    // replaced by 1 byte, gives 10 + 2 * (1 - 3) = 6.
    out.resize(cell.size() + matches * (with.size() - n));
    char *to = out.data();
    const auto copy = [&to](const char *from, qsizetype size) {
        if (size > 0)
            to = static_cast<char *>(std::memcpy(to, from, size_t(size))) + size;
    };
    qsizetype from = 0;
    for (qsizetype at = indexIn(cell, 0); at >= 0; at = indexIn(cell, from)) {
        copy(cell.data() + from, at - from);
        copy(with.data(), with.size());
        from = at + n;
    }
    copy(cell.data() + from, cell.size() - from);
    return true;
}
