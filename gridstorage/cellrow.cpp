// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "gridstorage/cellrow.h"

#include "gridstorage/leb128.h"

#include <QVarLengthArray>

#include <cstring>

namespace cellrow {

// Reads, builds and edits rows packed as length and bytes, column after column. No offsets are
// stored, so reaching a column means stepping over those before it, and the column count comes
// from the caller: too large a one would run past the allocation. make() packs new rows,
// withCell() goes through it, and clearCells() rewrites a row in place. Texts handed out are views
// into the row and last only as long as it does.
QByteArrayView cell(const char *row, int column)
{
    if (!row)
        return {};
    const char *p = row;
    size_t length = 0;
    for (int c = 0;; ++c) {
        p = leb128::read(p, length);
        if (c == column)
            return QByteArrayView(p, qsizetype(length));
        p += length;
    }
}

// Takes a row that exists: unlike cell(), it has no answer for null.
void cells(const char *row, int count, QByteArrayView *texts)
{
    const char *p = row;
    for (int c = 0; c < count; ++c) {
        size_t length = 0;
        p = leb128::read(p, length);
        texts[c] = QByteArrayView(p, qsizetype(length));
        p += length;
    }
}

size_t size(std::span<const QByteArrayView> texts)
{
    size_t bytes = 0;
    for (const QByteArrayView t : texts)
        bytes += leb128::size(size_t(t.size())) + size_t(t.size());
    return bytes;
}

Row make(std::span<const QByteArrayView> texts, bool keepEmpty)
{
    const size_t bytes = size(texts);
    // Even an empty text costs one length byte, so three texts in 3 bytes are all empty.
    if (bytes == texts.size() && !keepEmpty)
        return nullptr;
    Row row(new char[bytes]);
    char *p = row.get();
    for (const QByteArrayView t : texts) {
        p = leb128::write(p, size_t(t.size()));
        if (!t.isEmpty())
            std::memcpy(p, t.data(), size_t(t.size()));
        p += t.size();
    }
    return row;
}

static size_t rowSize(const char *row, int count)
{
    const char *p = row;
    for (int c = 0; c < count; ++c) {
        size_t length = 0;
        p = leb128::read(p, length) + length;
    }
    return size_t(p - row);
}

qint64 heapBytes(const char *row, int count)
{
    return row ? heapBlock(qint64(rowSize(row, count))) : 0;
}

Row copy(const char *row, int count)
{
    if (!row)
        return nullptr;
    const size_t bytes = rowSize(row, count);
    Row made(new char[bytes]);
    std::memcpy(made.get(), row, bytes);
    return made;
}

// A null row works too, since cell() gives empty texts for it; `text` may view the old row, which
// is only read.
Row withCell(const char *row, int columns, int column, QByteArrayView text, bool keepEmpty)
{
    QVarLengthArray<QByteArrayView, 8> texts(columns);
    for (int c = 0; c < columns; ++c)
        texts[c] = c == column ? text : cell(row, c);
    return make(texts, keepEmpty);
}

bool clearCells(char *row, int count, std::uint64_t columns)
{
    // Writing never overtakes reading: each text is kept or replaced by a
    // single zero length byte.
    const char *from = row;
    char *to = row;
    bool empty = true;
    for (int c = 0; c < count; ++c) {
        size_t length = 0;
        const char *text = leb128::read(from, length);
        from = text + length;
        // `columns` has 64 bits, so `count` may be at most 64.
        if (columns >> c & 1 || length == 0) {
            *to++ = 0;
            continue;
        }
        to = leb128::write(to, length);
        // Source and target can overlap: clearing the first of "ab", "cd" moves "cd" down by two
        // bytes.
        std::memmove(to, text, length);
        to += length;
        empty = false;
    }
    return empty;
}

} // namespace cellrow
