// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "find/tablesearch.h"

#include <QByteArrayView>

#include <functional>
#include <optional>

class TStringGrid;

// What replaceAll() counts beside the cells it changed.
struct ReplaceTally
{
    // Whether a column's text is one the table's file keeps as it is
    // (none: all are).
    std::function<bool(int column, QByteArrayView text)> kept;
    qint64 matched = 0; // cells that matched, changed or not
    qint64 notKept = 0; // cells changed into texts that kept() refuses
};

// Replaces every match in the grid's data rows by `with` as one step of the
// grid's history, and says how many cells changed. The search for the
// matching rows comes first, then their writing, each telling `progress`
// how far it got (rows of the table, then rows written); a stop in either
// leaves the table and the history as they were (nullopt), but for steps
// that had been undone, which can no longer be redone. Raises "Out of
// memory" with the table unchanged when the matches' list does not fit.
std::optional<qint64> replaceAll(TStringGrid &grid, const CellMatch &match, QByteArrayView with,
                                 const TableSearch::Progress &progress = {},
                                 ReplaceTally *tally = nullptr);
