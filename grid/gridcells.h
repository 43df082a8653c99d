// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>

#include <algorithm>

// Cells of the grid as points (x the column, y the row) and ranges.
namespace gridcells {

// No cell: none is current, or the grid has none.
inline constexpr QPoint NoCell(-1, -1);

// The cells from a to b, whichever way round (QRect::normalized() would
// be off by one for them).
inline QRect span(QPoint a, QPoint b)
{
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

} // namespace gridcells
