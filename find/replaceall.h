#pragma once

#include "find/tablesearch.h"

#include <QByteArrayView>

#include <optional>

class TStringGrid;

// Replaces every match in the grid's data rows by `with` as one step of the
// grid's history, and says how many cells changed. The search for the
// matches comes first and may be stopped through `progress`: nothing has
// changed then (nullopt). The writing that follows takes a fraction of the
// search's time and is not stopped. Raises "Out of memory" with the table
// unchanged when the matches' list does not fit.
std::optional<qint64> replaceAll(TStringGrid &grid, const CellMatch &match, QByteArrayView with,
                                 const TableSearch::Progress &progress = {});
