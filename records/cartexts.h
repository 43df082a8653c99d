// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "records/telem.h"

#include <QByteArrayView>

#include <array>
#include <cstring>
#include <span>

// A car as the five texts of a table row, in column order: make and model,
// horsepower, weight, colour, plate.
namespace cartexts {

inline constexpr int Columns = 5;

// The texts of one record. They point into the record and into this
// object, so it lives no longer than the record and is never copied.
class RecordTexts
{
public:
    explicit RecordTexts(const TElem &record);
    Q_DISABLE_COPY_MOVE(RecordTexts)

    std::span<const QByteArrayView, Columns> cells() const { return m_cells; }

private:
    char m_horsepower[12];
    char m_weight[12];
    std::array<QByteArrayView, Columns> m_cells;
};

// A text field of a stored record as a grid shows it, in place: the
// characters its length byte covers (at most `capacity`), up to the first
// zero byte.
inline QByteArrayView storedText(const char *field, size_t capacity)
{
    const size_t stored = static_cast<unsigned char>(field[0]);
    const size_t length = stored < capacity ? stored : capacity;
    const void *zero = std::memchr(field + 1, 0, length);
    return QByteArrayView(field + 1,
                          zero ? static_cast<const char *>(zero) - (field + 1) : qsizetype(length));
}

// Texts are cut to their fields; a number column that is no integer raises
// EConvertError, the make and model already read.
TElem fromTexts(std::span<const QByteArrayView, Columns> texts);

// The file form of fromTexts() of a stored record's texts, as a grid shows
// them (up to their first zero byte), straight from the stored bytes: the
// texts cut at their capacity and first zero byte, every byte that carries
// no meaning zero. For `count` records one after another.
void canonicalBytes(const char *stored, char *records, qsizetype count);
// The same for one record, a 64-bit word at a time: all that processors
// without SSE2 have, and the plain form to check the vector one against.
void canonicalBytesByWords(const char *stored, char *record);

} // namespace cartexts
