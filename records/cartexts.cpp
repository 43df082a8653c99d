#include "records/cartexts.h"

#include "records/integertext.h"

#include <algorithm>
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

void cutText(char *field, int capacity)
{
    const int stored = std::min<int>(static_cast<unsigned char>(field[0]), capacity);
    const void *zero = std::memchr(field + 1, 0, size_t(stored));
    const int length = zero ? int(static_cast<const char *>(zero) - (field + 1)) : stored;
    field[0] = char(length);
    std::memset(field + 1 + length, 0, size_t(capacity - length));
}

} // namespace

void canonicalBytes(const char *stored, char *record)
{
    // The numbers go through their texts and back unchanged.
    std::memcpy(record, stored, TElem::Size);
    cutText(record + offsetof(TElem, MakeModel), sizeof(TElem::MakeModel.chars));
    record[31] = '\0'; // the alignment byte
    cutText(record + offsetof(TElem, Colour), sizeof(TElem::Colour.chars));
    cutText(record + offsetof(TElem, Plate), sizeof(TElem::Plate.chars));
}

} // namespace cartexts
