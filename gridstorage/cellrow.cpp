#include "gridstorage/cellrow.h"

#include <QVarLengthArray>

#include <cstring>

namespace cellrow {

namespace {

const char *readLength(const char *p, size_t &length)
{
    length = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        length |= size_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return p;
        shift += 7;
    }
}

char *writeLength(char *p, size_t length)
{
    while (length >= 0x80) {
        *p++ = char((length & 0x7f) | 0x80);
        length >>= 7;
    }
    *p++ = char(length);
    return p;
}

size_t lengthSize(size_t length)
{
    size_t n = 1;
    while (length >= 0x80) {
        length >>= 7;
        ++n;
    }
    return n;
}

} // namespace

QByteArrayView cell(const char *row, int column)
{
    if (!row)
        return {};
    const char *p = row;
    size_t length = 0;
    for (int c = 0;; ++c) {
        p = readLength(p, length);
        if (c == column)
            return QByteArrayView(p, qsizetype(length));
        p += length;
    }
}

void cells(const char *row, int count, QByteArrayView *texts)
{
    const char *p = row;
    for (int c = 0; c < count; ++c) {
        size_t length = 0;
        p = readLength(p, length);
        texts[c] = QByteArrayView(p, qsizetype(length));
        p += length;
    }
}

size_t size(std::span<const QByteArrayView> texts)
{
    size_t bytes = 0;
    for (const QByteArrayView t : texts)
        bytes += lengthSize(size_t(t.size())) + size_t(t.size());
    return bytes;
}

Row make(std::span<const QByteArrayView> texts, bool keepEmpty)
{
    const size_t bytes = size(texts);
    if (bytes == texts.size() && !keepEmpty)
        return nullptr;
    Row row(new char[bytes]);
    char *p = row.get();
    for (const QByteArrayView t : texts) {
        p = writeLength(p, size_t(t.size()));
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
        p = readLength(p, length) + length;
    }
    return size_t(p - row);
}

qint64 heapBytes(const char *row, int count)
{
    return row ? qint64(rowSize(row, count)) + 16 : 0;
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
        const char *text = readLength(from, length);
        from = text + length;
        if (columns >> c & 1 || length == 0) {
            *to++ = 0;
            continue;
        }
        to = writeLength(to, length);
        std::memmove(to, text, length);
        to += length;
        empty = false;
    }
    return empty;
}

} // namespace cellrow
