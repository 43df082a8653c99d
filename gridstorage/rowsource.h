// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QVarLengthArray>

#include <cstdint>
#include <cstring>

class CellMatch;

// The texts of one grid row, copied into a buffer of their own and cut at
// their first zero byte, as every grid text is.
class RowTexts
{
public:
    void clear()
    {
        m_bytes.clear();
        m_ends.clear();
    }
    void append(QByteArrayView text)
    {
        const void *zero = std::memchr(text.data(), 0, size_t(text.size()));
        if (zero)
            text = text.first(static_cast<const char *>(zero) - text.data());
        appendCut(text);
    }
    // append() of a text that holds no zero byte.
    void appendCut(QByteArrayView text)
    {
        Q_ASSERT(!text.contains('\0'));
        m_bytes.append(text.data(), text.size());
        m_ends.append(m_bytes.size());
    }
    int size() const { return int(m_ends.size()); }
    bool holds(const char *p) const
    {
        return p >= m_bytes.constData() && p < m_bytes.constData() + m_bytes.size();
    }
    QByteArrayView operator[](int column) const
    {
        const qsizetype begin = column == 0 ? 0 : m_ends[column - 1];
        return QByteArrayView(m_bytes.constData() + begin, m_ends[column] - begin);
    }

private:
    QVarLengthArray<char, 96> m_bytes; // a car's texts, at their longest, fit
    QVarLengthArray<qsizetype, 8> m_ends;
};

// Rows a grid shows without holding their texts, such as the records of a
// loaded file. The grid asks for a row's texts whenever it shows or reads
// them, and keeps texts of its own only for the rows written since.
class RowSource
{
public:
    RowSource() = default;
    virtual ~RowSource() = default;
    Q_DISABLE_COPY_MOVE(RowSource)

    virtual qsizetype rowCount() const = 0;
    // Appends the texts of `row`, one per column, to `texts`.
    virtual void rowTexts(qsizetype row, RowTexts &texts) const = 0;
    // The memory each row takes, about, for counting what keeping some of
    // the rows costs.
    virtual qint64 bytesPerRow() const { return 0; }
    // The first of rows first .. end - 1 with a cell that matches, else
    // end. Sources that can look through their rows faster than through
    // their texts say so here.
    virtual qsizetype findRow(qsizetype first, qsizetype end, const CellMatch &match) const;
    // The integer the cell shows, for sources that keep it as one (a sort
    // by a number column need not read it back from its text); false
    // otherwise.
    virtual bool number(qsizetype /*row*/, int /*column*/, std::int32_t & /*value*/) const
    {
        return false;
    }
};
