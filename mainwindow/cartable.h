#pragma once

#include "records/telem.h"

class TStringGrid;

// The car table in a grid: row 0 holds the headings, rows 1 on one car each,
// in the columns make and model, horsepower, weight, colour and plate.
namespace cartable {

// Writes the record's five fields as texts into row r, column 0 first.
void recordToRow(TStringGrid &grid, int r, const TElem &record);

// Builds a record from row r, reading column 0 first; texts are cut to
// their fields, and a number column that is no integer raises EConvertError.
TElem rowToRecord(const TStringGrid &grid, int r);

} // namespace cartable
