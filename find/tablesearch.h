// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "gridstorage/cellmatch.h"
#include "gridstorage/rowstore.h"

#include <QPoint>

#include <cstdint>
#include <functional>
#include <optional>

// A find over a grid's data rows (the heading row is none of them): cells
// in row order, left to right, every column. Rows that hold no texts are
// passed over in one step, and the rows a source still shows unchanged are
// searched by the source itself, in place.
class TableSearch
{
public:
    // Called now and then with how many of `total` rows are done; false
    // stops the search.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    TableSearch(const RowStore &rows, const CellMatch &match, Progress progress = {});

    enum class Outcome { Found, NotFound, Stopped };
    struct Result
    {
        Outcome outcome = Outcome::NotFound;
        QPoint cell{-1, -1}; // x the column, y the data row
        bool wrapped = false;
    };
    // The first match after the cell `from` (before it, backward), going
    // on from the other end of the table past the last row, `from` itself
    // last of all. A cell outside the table starts before the first cell
    // (after the last, backward).
    Result next(QPoint from, bool backward);

    // Each row with a match, in order. False when stopped.
    bool forEachRow(const std::function<void(int row)> &visit);

    // The columns of `row` whose cells match (bit c for column c).
    std::uint64_t matchingColumns(int row) const;

private:
    class Walk;

    // The first (last) row of first .. end - 1 with a match: end (first -
    // 1) when none, nullopt when stopped.
    std::optional<int> firstRow(int first, int end);
    std::optional<int> lastRow(int first, int end);
    // Counts the rows from `from` to `to` as done; false when stopped.
    bool passed(int from, int to);

    const RowStore &m_rows;
    const CellMatch &m_match;
    Progress m_progress;
    qint64 m_done = 0;
    qint64 m_reported = 0;
};
