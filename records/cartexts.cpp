#include "records/cartexts.h"

#include "records/integertext.h"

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

} // namespace cartexts
