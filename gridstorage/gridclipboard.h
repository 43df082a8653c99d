// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "gridstorage/rowstore.h"

#include <QByteArray>
#include <QRect>

#include <functional>

// The grid's clipboard text, in UTF-8 as the clipboard holds it: a TAB
// between cells, CR LF after each row, the cells' bytes read in the code
// page and nothing escaped. Tables of millions of rows go through here, so
// the text is made and read in one pass, with no list of rows or cells,
// and the memory each step takes is asked of `require` (which raises
// EOutOfMemory when it cannot be had) before it is taken.
namespace gridclipboard {

using Require = std::function<void(qint64 bytes)>;

// The texts of `area` (store columns and rows) as clipboard text.
QByteArray copy(const RowStore &rows, QRect area, const Require &require);

// Writes clipboard text into the store from `column` and `row` on: rows
// split at line breaks (CR LF, LF or CR; a final one ends the last row and
// adds none), cells at TABs, and what falls outside the store is left out.
// All or nothing: when memory runs short, nothing has changed. Returns the
// cells that may have changed (an empty rectangle when none did).
QRect paste(RowStore &rows, int column, int row, QByteArrayView text, const Require &require);

} // namespace gridclipboard
