// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "records/telem.h"

#include <QPoint>

class CarFile;
class TStringGrid;

// The car table in a grid: row 0 holds the headings, rows 1 on one car each,
// in the columns make and model, horsepower, weight, colour and plate.
namespace recordrows {

// Writes the record's five fields as texts into row r, column 0 first.
void recordToRow(TStringGrid &grid, int r, const TElem &record);

// Builds a record from row r, reading column 0 first; texts are cut to
// their fields, and a number column that is no integer raises EConvertError.
TElem rowToRecord(const TStringGrid &grid, int r);

// Open's work once the file is open and its `count` records counted: the
// row count becomes count + 1 and the records fill rows 1 to count. A read
// error leaves the rows before the failing record loaded and the later
// ones as they were; "Out of memory" leaves the table unchanged.
void loadRecords(TStringGrid &grid, CarFile &file, qint64 count);

// Save's work once the file is created: rows 1 to last, in order, the
// rows still as loaded straight from their records. A number cell that is
// no integer stops it with EConvertError, its column and row (as Cells
// counts them) in `refused` when given.
void saveRows(const TStringGrid &grid, CarFile &file, int last, QPoint *refused = nullptr);

} // namespace recordrows
