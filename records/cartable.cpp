/*
 * Turns a car record into the five texts of a grid row and back, with the two numbers passing
 * through decimal text.
 */
#include "cartable.h"

#include "integertext.h"
#include "tstringgrid.h"

#include <charconv>

namespace cartable {

void recordToRow(TStringGrid &grid, int r, const TElem &record)
{
    // Twelve characters hold any 32-bit integer: the longest, -2147483648, takes 11.
    char horsepower[12];
    char weight[12];
    const auto hpEnd = std::to_chars(std::begin(horsepower), std::end(horsepower), record.Horsepower).ptr;
    const auto weightEnd = std::to_chars(std::begin(weight), std::end(weight), record.Weight).ptr;
    const QByteArrayView texts[] = {
        record.MakeModel.text(),
        QByteArrayView(horsepower, hpEnd - horsepower),
        QByteArrayView(weight, weightEnd - weight),
        record.Colour.text(),
        record.Plate.text(),
    };
    grid.setRowCells(r, texts);
}

TElem rowToRecord(const TStringGrid &grid, int r)
{
    // Cells are read from column 0 on, so when several would raise, the leftmost one does, and no
    // record is returned.
    TElem e;
    e.MakeModel.setText(grid.cellView(0, r));
    e.Horsepower = integertext::StrToInt(grid.cellView(1, r));
    e.Weight = integertext::StrToInt(grid.cellView(2, r));
    e.Colour.setText(grid.cellView(3, r));
    e.Plate.setText(grid.cellView(4, r));
    return e;
}

} // namespace cartable
