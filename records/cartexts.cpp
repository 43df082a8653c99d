#include "records/cartexts.h"

#include "records/integertext.h"

#include <QtEndian>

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

void canonicalBytes(const char *stored, char *record)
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

} // namespace cartexts
