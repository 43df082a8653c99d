// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "gridstorage/gridclipboard.h"

#include "base/codepage.h"
#include "base/memorybudget.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <vector>

namespace gridclipboard {

namespace {

// The text, grown in steps: each step's memory is asked for first. Large
// buffers grow by remapping their pages, so growing copies nothing.
class Text
{
public:
    explicit Text(const Require &require) : m_require(require) {}

    // Room for `bytes` more at the returned place; `rowsLeft` more rows of
    // about the size of those so far will follow.
    char *room(qsizetype bytes, qint64 rowsDone, qint64 rowsLeft)
    {
        if (m_used + bytes > m_text.size()) {
            const qint64 average = rowsDone ? m_used / rowsDone + 1 : bytes;
            // Sized for the whole job from the mean row so far, plus an eighth. With 1000 bytes
            // used by 10 rows, 200 needed now and 90 rows left, average is 101 and wanted is 1000
            // + 200 + 9090 + 1136 = 11426.
            const qint64 wanted = m_used + bytes + average * rowsLeft + average * rowsLeft / 8;
            grow(std::max(wanted, qint64(m_text.size()) + m_text.size() / 4));
        }
        return m_text.data() + m_used;
    }
    void used(const char *end) { m_used = end - m_text.constData(); }
    void grow(qint64 size)
    {
        m_require(size - m_text.size());
        m_text.reserve(size);
        m_text.resize(size);
    }
    QByteArray take()
    {
        m_text.resize(m_used);
        m_text.squeeze();
        return std::move(m_text);
    }

private:
    const Require &m_require;
    QByteArray m_text;
    qsizetype m_used = 0;
};

bool ascii(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
}

} // namespace

// Each row takes three steps: room() for the worst case, writing without bounds checks, then
// used() with the real end, from which the next row goes on. `area` must lie inside the store, as
// its columns index `texts` directly.
QByteArray copy(const RowStore &rows, QRect area, const Require &require)
{
    Text text(require);
    // Its separators at least: refused at once when even they do not fit.
    const qint64 separators = qint64(area.width() + 1) * area.height();
    text.grow(separators);
    QVarLengthArray<QByteArrayView, 8> texts(rows.columnCount());
    for (int r = area.top(); r <= area.bottom(); ++r) {
        rows.rowTexts(r, texts.data());
        // A row of 3 columns has 2 TABs plus CR LF, thus width + 1 bytes.
        qsizetype bytes = area.width() + 1;
        for (int c = area.left(); c <= area.right(); ++c)
            bytes += texts[c].size() * codepage::MaxUtf8Bytes;
        char *p = text.room(bytes, r - area.top(), area.bottom() - r);
        for (int c = area.left(); c <= area.right(); ++c) {
            if (c > area.left())
                *p++ = '\t';
            p = codepage::toUtf8(texts[c], p);
        }
        *p++ = '\r';
        *p++ = '\n';
        text.used(p);
    }
    return text.take();
}

// Works in two phases: the loop gathers the changed rows in `made`, and placeAll() puts them into
// the store at the end. The memory for placing is asked for before that call, so a throw from
// `require` leaves the store as it was.
QRect paste(RowStore &rows, int column, int row, QByteArrayView text, const Require &require)
{
    // As QString::fromUtf8 reads it.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    const int columns = rows.columnCount();
    if (column < 0 || column >= columns || row < 0)
        return {};
    memorybudget::Allowance allowance(require);
    allowance.take(text.size());
    std::vector<RowStore::MadeRow> made;
    QVarLengthArray<QByteArrayView, 8> texts(columns);
    QVarLengthArray<char, 256> converted;
    int lastColumn = column - 1;
    const qsizetype n = text.size();
    for (qsizetype start = 0; start < n && row < rows.rowCount(); ++row) {
        qsizetype end = start;
        while (end < n && text[end] != '\r' && text[end] != '\n')
            ++end;
        const QByteArrayView line = text.sliced(start, end - start);
        // For "a\r\nb" end is 1 and start becomes 3. After a final break start equals n and the
        // loop stops, so no empty row is added.
        start = end + (end + 1 < n && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);

        // Converted cells go to one buffer of the line's size, which then
        // never moves.
        converted.resize(line.size());
        char *to = converted.data();
        // Filled with the row's present texts first, so columns the line does not reach keep
        // theirs.
        rows.rowTexts(row, texts.data());
        int c = column;
        for (qsizetype cellStart = 0; c < columns; ++c) {
            qsizetype cellEnd = cellStart;
            while (cellEnd < line.size() && line[cellEnd] != '\t')
                ++cellEnd;
            const QByteArrayView cell = line.sliced(cellStart, cellEnd - cellStart);
            if (ascii(cell)) {
                texts[c] = cell;
            } else {
                char *const from = to;
                to = codepage::fromUtf8(cell, to);
                texts[c] = QByteArrayView(from, to - from);
            }
            if (cellEnd == line.size())
                break;
            // A line "x\t" thus has a second, empty cell, which empties the column it falls on.
            cellStart = cellEnd + 1;
        }
        lastColumn = std::max(lastColumn, std::min(c, columns - 1));

        bool changed = false;
        // Stored texts end at a zero byte, so the new text is cut the same way before comparing;
        // otherwise "a\0b" over "a" would count as a change.
        for (int k = column; k <= std::min(c, columns - 1) && !changed; ++k)
            changed = cellrow::upToZero(texts[k]) != rows.text(k, row);
        if (!changed)
            continue;
        allowance.take(qint64(cellrow::size(texts)) + RowStore::MadeRowBytes);
        // Made now, while the views still hold: the next line overwrites `converted`.
        made.push_back({row, rows.made(row, texts)});
    }
    if (made.empty())
        return {};
    allowance.take(rows.placingBytes(made));
    rows.placeAll(made);
    // Rows were gathered in increasing order, so front and back bound them. lastColumn also counts
    // lines that changed nothing, so the rectangle may be wider than the change.
    return QRect(QPoint(column, made.front().row), QPoint(lastColumn, made.back().row));
}

} // namespace gridclipboard
