// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

// The car record, as stored in a table file: 56 bytes, little-endian, no
// header, one record per car in table order.
//
//   offset size field
//        0    1 MakeModel length (0..30)
//        1   30 MakeModel characters; bytes past the length carry no meaning
//       31    1 alignment, no meaning
//       32    4 Horsepower, signed 32-bit
//       36    4 Weight, signed 32-bit
//       40    1 Colour length (0..7)
//       41    7 Colour characters
//       48    1 Plate length (0..7)
//       49    7 Plate characters
//
// Characters are Windows-1250 bytes. A file holds length / 56 records; a
// shorter tail is never read.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

template <int Capacity> struct ShortString
{
    std::uint8_t length = 0;
    char chars[Capacity] = {};

    // A length byte above the capacity reads as the capacity.
    QByteArrayView text() const
    {
        return QByteArrayView(chars, length < Capacity ? length : Capacity);
    }
    // Keeps the first Capacity bytes; the unused bytes are zeroed.
    void setText(QByteArrayView text)
    {
        const qsizetype n = text.size() < Capacity ? text.size() : Capacity;
        length = std::uint8_t(n);
        // Whole copies, not a byte at a time: this runs for every record
        // of a table that is saved from its texts.
        if (n > 0)
            std::memcpy(chars, text.data(), size_t(n));
        std::memset(chars + n, 0, size_t(Capacity - n));
    }
};

struct TElem
{
    ShortString<30> MakeModel;
    std::int32_t Horsepower = 0;
    std::int32_t Weight = 0;
    ShortString<7> Colour;
    ShortString<7> Plate;

    static constexpr int Size = 56;

    static TElem fromBytes(const char *bytes);
    void toBytes(char *bytes) const;
};

static_assert(sizeof(TElem) == TElem::Size);
static_assert(offsetof(TElem, MakeModel) == 0);
static_assert(offsetof(TElem, Horsepower) == 32);
static_assert(offsetof(TElem, Weight) == 36);
static_assert(offsetof(TElem, Colour) == 40);
static_assert(offsetof(TElem, Plate) == 48);
