// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <memory>
#include <span>

// One grid row's texts packed in a single allocation: for each column, its
// length as a LEB128 number, then its bytes. A row with only empty texts may
// be held as no allocation at all, so such rows cost one null pointer.
namespace cellrow {

using Row = std::unique_ptr<char[]>;

// Grid texts end at their first zero byte.
inline QByteArrayView upToZero(QByteArrayView text)
{
    // memchr itself: every text written passes here.
    const auto *zero =
        text.isEmpty()
            ? nullptr
            : static_cast<const char *>(std::memchr(text.data(), 0, size_t(text.size())));
    return zero ? text.first(zero - text.data()) : text;
}

QByteArrayView cell(const char *row, int column);
// Every text of a row of `count` columns, into texts[0 .. count - 1].
void cells(const char *row, int count, QByteArrayView *texts);

// The bytes make() takes for these texts.
size_t size(std::span<const QByteArrayView> texts);

// A row of `columns` texts; null when every text is empty, unless
// `keepEmpty` asks for a real row even then.
Row make(std::span<const QByteArrayView> texts, bool keepEmpty = false);

// What an allocation of `bytes` takes from the heap: a header of 8 bytes,
// rounded up to 16, at least 32 (as glibc's allocator counts; others are
// alike).
constexpr qint64 heapBlock(qint64 bytes)
{
    return bytes <= 0 ? 0 : std::max<qint64>(32, (bytes + 8 + 15) & ~qint64(15));
}

// The bytes a row of `count` columns takes, with what the heap adds to it
// (none for a null row).
qint64 heapBytes(const char *row, int count);
// A copy of a row of `count` columns.
Row copy(const char *row, int count);

// `row` with one text replaced.
Row withCell(const char *row, int columns, int column, QByteArrayView text, bool keepEmpty = false);

// Empties the texts of the columns set in `columns` (bit c for column c),
// in place: the row only gets shorter. True when no text is left.
bool clearCells(char *row, int count, std::uint64_t columns);

} // namespace cellrow
