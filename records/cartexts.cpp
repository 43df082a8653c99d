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

// A length byte and its characters, cut at the capacity and at the first
// zero byte, with every byte after the text zeroed: whole 64-bit words at
// a time, as this runs for every record of a saved table.
template <int Words> void cutText(char *field, int capacity)
{
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    constexpr std::uint64_t Highs = 0x8080808080808080u;
    std::uint64_t words[Words];
    std::memcpy(words, field, sizeof words);
    const int stored = std::min<int>(static_cast<unsigned char>(field[0]), capacity);
    int length = stored;
    for (int i = 0; i < Words; ++i) {
        const int bytes = stored + 1 - 8 * i; // length byte and characters here
        if (bytes <= 0)
            break;
        std::uint64_t w = qFromLittleEndian(words[i]);
        if (i == 0)
            w |= 0xFF; // the length byte is no character
        if (bytes < 8)
            w |= ~std::uint64_t(0) << (8 * bytes);
        // The lowest byte flagged is the first zero byte.
        const std::uint64_t zeros = (w - Ones) & ~w & Highs;
        if (zeros) {
            length = 8 * i + std::countr_zero(zeros) / 8 - 1;
            break;
        }
    }
    for (int i = 0; i < Words; ++i) {
        const int bytes = length + 1 - 8 * i;
        std::uint64_t w = qFromLittleEndian(words[i]);
        if (bytes <= 0)
            w = 0;
        else if (bytes < 8)
            w &= (std::uint64_t(1) << (8 * bytes)) - 1;
        if (i == 0)
            w = (w & ~std::uint64_t(0xFF)) | std::uint64_t(length);
        words[i] = qToLittleEndian(w);
    }
    std::memcpy(field, words, sizeof words);
}

} // namespace

void canonicalBytes(const char *stored, char *record)
{
    // The numbers go through their texts and back unchanged; the alignment
    // byte, the last of the make and model's words, is zeroed with them.
    std::memcpy(record, stored, TElem::Size);
    cutText<4>(record + offsetof(TElem, MakeModel), sizeof(TElem::MakeModel.chars));
    cutText<1>(record + offsetof(TElem, Colour), sizeof(TElem::Colour.chars));
    cutText<1>(record + offsetof(TElem, Plate), sizeof(TElem::Plate.chars));
}

} // namespace cartexts
