// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "records/cartexts.h"

#include "records/integertext.h"

#include <QtEndian>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace cartexts {

RecordTexts::RecordTexts(const TElem &record)
    : m_cells{record.MakeModel.text(), integertext::IntToStr(record.Horsepower, m_horsepower),
              integertext::IntToStr(record.Weight, m_weight), record.Colour.text(),
              record.Plate.text()}
{
}

TElem fromTexts(std::span<const QByteArrayView, Columns> texts)
{
    TElem e;
    e.MakeModel.setText(texts[0]);
    e.Horsepower = integertext::StrToInt(texts[1]);
    e.Weight = integertext::StrToInt(texts[2]);
    e.Colour.setText(texts[3]);
    e.Plate.setText(texts[4]);
    return e;
}

namespace {

// The low `bytes` bytes of a word, for 0 to 8 and beyond.
std::uint64_t lowBytes(int bytes)
{
    const int n = std::clamp(bytes, 0, 8);
    return n == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * n)) - 1;
}

// A length byte and its characters, cut at the capacity and at the first
// zero byte, with every byte after the text zeroed: whole 64-bit words at
// a time and without branches, as this runs for every record of a saved
// table.
template <int Words> void cutText(const char *from, char *to, int capacity)
{
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    constexpr std::uint64_t Highs = 0x8080808080808080u;
    std::uint64_t words[Words];
    for (int i = 0; i < Words; ++i)
        words[i] = qFromLittleEndian<std::uint64_t>(from + 8 * i);
    const int stored = std::min<int>(static_cast<unsigned char>(from[0]), capacity);
    int length = stored;
    // From the last word down, so that the first zero byte wins; the length
    // byte and the bytes past the stored length count as no zero.
    for (int i = Words - 1; i >= 0; --i) {
        const std::uint64_t w = words[i] | ~lowBytes(stored + 1 - 8 * i) | (i == 0 ? 0xFF : 0);
        // The borrow of the subtraction can mark bytes above the first zero
        // too (a 0x01 just past it), but never one below it, and only the
        // lowest mark is read: such false marks never change the length.
        const std::uint64_t zeros = (w - Ones) & ~w & Highs;
        length = zeros ? 8 * i + std::countr_zero(zeros) / 8 - 1 : length;
    }
    for (int i = 0; i < Words; ++i) {
        std::uint64_t w = words[i] & lowBytes(length + 1 - 8 * i);
        if (i == 0)
            w = (w & ~std::uint64_t(0xFF)) | std::uint64_t(length);
        qToLittleEndian(w, to + 8 * i);
    }
}

} // namespace

void canonicalBytesByWords(const char *stored, char *record)
{
    // The alignment byte is the last of the make and model's words; the
    // numbers go through their texts and back unchanged.
    constexpr size_t Numbers = offsetof(TElem, Horsepower);
    cutText<4>(stored, record, sizeof(TElem::MakeModel.chars));
    std::memcpy(record + Numbers, stored + Numbers, offsetof(TElem, Colour) - Numbers);
    cutText<1>(stored + offsetof(TElem, Colour), record + offsetof(TElem, Colour),
               sizeof(TElem::Colour.chars));
    cutText<1>(stored + offsetof(TElem, Plate), record + offsetof(TElem, Plate),
               sizeof(TElem::Plate.chars));
}

#ifdef __SSE2__
namespace {

// Bytes 0 to 31 kept, the rest cleared: loaded from 31 - n on, it keeps
// bytes 0 to n.
alignas(64) constexpr unsigned char Kept[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The length of a text: its length byte cut at `capacity` and at the first
// zero among the characters it covers. `zeros` has bit i set where byte i
// (the length byte being byte 0) is zero; the bit past the stored length
// stands in for a zero there, so no branch is needed.
inline unsigned textLength(unsigned zeros, unsigned char lengthByte, unsigned capacity)
{
    const unsigned stored = std::min<unsigned>(lengthByte, capacity);
    const unsigned past = 2u << stored;
    return unsigned(std::countr_zero((zeros & (past - 2)) | past)) - 1;
}

inline __m128i keptBytes(unsigned length, int from)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(Kept + 31 - length + from));
}

// canonicalBytesByWords() sixteen bytes at a time.
inline void canonicalBytesBySse2(const char *stored, char *record)
{
    const auto load = [stored](int at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(stored + at));
    };
    const auto store = [record](int at, __m128i bytes) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(record + at), bytes);
    };
    const auto zeroBits = [](__m128i bytes) {
        return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    };
    constexpr int Colour = offsetof(TElem, Colour);
    constexpr int Plate = offsetof(TElem, Plate);
    const __m128i makeLow = load(0);
    const __m128i makeHigh = load(16);
    const __m128i shortTexts = load(Colour); // the colour, then the plate
    const unsigned shortZeros = zeroBits(shortTexts);
    const auto lengthByte = [stored](int at) { return static_cast<unsigned char>(stored[at]); };
    const unsigned make = textLength(zeroBits(makeLow) | zeroBits(makeHigh) << 16, lengthByte(0),
                                     sizeof(TElem::MakeModel.chars));
    const unsigned colour =
        textLength(shortZeros & 0xFF, lengthByte(Colour), sizeof(TElem::Colour.chars));
    const unsigned plate =
        textLength(shortZeros >> 8, lengthByte(Plate), sizeof(TElem::Plate.chars));
    store(0, _mm_and_si128(makeLow, keptBytes(make, 0)));
    store(16, _mm_and_si128(makeHigh, keptBytes(make, 16)));
    std::memcpy(record + offsetof(TElem, Horsepower), stored + offsetof(TElem, Horsepower), 8);
    const __m128i shortKept = _mm_unpacklo_epi64(keptBytes(colour, 0), keptBytes(plate, 0));
    store(Colour, _mm_and_si128(shortTexts, shortKept));
    record[0] = char(make);
    record[Colour] = char(colour);
    record[Plate] = char(plate);
}

} // namespace
#endif

void canonicalBytes(const char *stored, char *records, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i, stored += TElem::Size, records += TElem::Size) {
#ifdef __SSE2__
        canonicalBytesBySse2(stored, records);
#else
        canonicalBytesByWords(stored, records);
#endif
    }
}

} // namespace cartexts
