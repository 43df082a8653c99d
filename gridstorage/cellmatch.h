// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <array>
#include <cstring>

// What a find looks for in a cell: a text, as the code page spells it,
// contained in the cell or, with wholeCell, the whole cell; without
// matchCase a letter matches its other case (á matches Á, ő matches Ő).
class CellMatch
{
public:
    CellMatch(QStringView text, bool matchCase, bool wholeCell);

    // False when no cell can match: an empty text, or one with a character
    // the code page lacks (or a zero byte), which no cell holds.
    bool canMatch() const { return m_canMatch; }
    // Whether a number's decimal text ("-" and digits) can match, so that
    // a scan of numbers need not make their texts.
    bool canMatchDecimal() const { return m_canMatchDecimal; }
    bool matchCase() const { return m_matchCase; }
    bool wholeCell() const { return m_wholeCell; }
    // The text's bytes, folded to one case without matchCase.
    QByteArrayView text() const { return m_text; }

    bool matches(QByteArrayView cell) const
    {
        const qsizetype n = m_text.size();
        if (!m_canMatch || cell.size() < n || (m_wholeCell && cell.size() != n))
            return false;
        const auto *bytes = reinterpret_cast<const unsigned char *>(cell.data());
        return m_wholeCell ? equalAt(bytes) : indexIn(bytes, cell.size(), 0) >= 0;
    }

    // False when no part of `bytes` can begin a match: a quick look over
    // many cells' bytes at once, which then need matches() only if true.
    bool mayOccurIn(QByteArrayView bytes) const { return likelyAt(bytes) != nullptr; }
    // The first place in `bytes` where the text may begin, its first and
    // last bytes both there, null when there is none: a look over many
    // cells' bytes at once, sixteen at a time where the processor can.
    const char *likelyAt(QByteArrayView bytes) const;

    // Where the text first occurs in the cell from `from` on, -1 if not.
    qsizetype indexIn(QByteArrayView cell, qsizetype from) const
    {
        if (!m_canMatch)
            return -1;
        return indexIn(reinterpret_cast<const unsigned char *>(cell.data()), cell.size(), from);
    }

    // The cell with every match, left to right and not overlapping,
    // replaced by `with` (with wholeCell: `with` itself, when it matches).
    QByteArray replaced(QByteArrayView cell, QByteArrayView with) const;
    // The same into `out`, whose room is used again; false when the text
    // does not occur (`out` is then left as it was).
    bool replace(QByteArrayView cell, QByteArrayView with, QByteArray &out) const;

    // Each byte of the code page as its lower-case letter, taken from the
    // code page's characters (bytes that are no cased letter stay).
    static const std::array<unsigned char, 256> &foldTable();

private:
    bool equalAt(const unsigned char *bytes) const
    {
        const auto *text = reinterpret_cast<const unsigned char *>(m_text.constData());
        const qsizetype n = m_text.size();
        if (m_matchCase)
            return std::memcmp(bytes, text, size_t(n)) == 0;
        for (qsizetype i = 0; i < n; ++i)
            if (m_fold[bytes[i]] != text[i])
                return false;
        return true;
    }

    qsizetype indexIn(const unsigned char *bytes, qsizetype size, qsizetype from) const
    {
        const qsizetype last = size - m_text.size();
        if (m_wholeCell)
            return from == 0 && last == 0 && equalAt(bytes) ? 0 : -1;
        for (qsizetype i = from; i <= last; ++i) {
            const unsigned char *at = candidate(bytes + i, last - i + 1);
            if (!at)
                return -1;
            i = at - bytes;
            if (equalAt(at))
                return i;
        }
        return -1;
    }

    // The first of `n` bytes that the text's first byte matches.
    const unsigned char *candidate(const unsigned char *bytes, qsizetype n) const
    {
        const auto find = [](const unsigned char *p, unsigned char c, qsizetype size) {
            return static_cast<const unsigned char *>(std::memchr(p, c, size_t(size)));
        };
        if (m_firstCases == 1)
            return find(bytes, m_first, n);
        if (m_firstCases == 2) {
            const unsigned char *one = find(bytes, m_first, n);
            const unsigned char *other = find(bytes, m_otherFirst, one ? one - bytes : n);
            return other ? other : one;
        }
        for (qsizetype i = 0; i < n; ++i)
            if (m_fold[bytes[i]] == m_first)
                return bytes + i;
        return nullptr;
    }

    QByteArray m_text;
    const std::array<unsigned char, 256> &m_fold;
    // The text's first byte (folded), the other byte that folds to it, and
    // how many do; the same for its last byte.
    unsigned char m_first = 0;
    unsigned char m_otherFirst = 0;
    int m_firstCases = 1;
    unsigned char m_last = 0;
    unsigned char m_otherLast = 0;
    int m_lastCases = 1;
    bool m_matchCase;
    bool m_wholeCell;
    bool m_canMatch = false;
    bool m_canMatchDecimal = false;
};
