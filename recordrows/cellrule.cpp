// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "recordrows/cellrule.h"

#include "grid/tstringgrid.h"
#include "records/integertext.h"

#include <cstdint>

namespace {

// The number columns, in the order a row is converted.
constexpr int NumberColumns[] = {1, 2};

bool isNumberColumn(int column)
{
    return column == NumberColumns[0] || column == NumberColumns[1];
}

} // namespace

namespace cellrule {

QString problem(int column, QByteArrayView text)
{
    std::int32_t value = 0;
    if (!isNumberColumn(column) || integertext::tryStrToInt(text, value))
        return {};
    return integertext::invalidMessage(text);
}

int firstRefused(const TStringGrid &grid, int r)
{
    for (const int column : NumberColumns) {
        if (column < grid.ColCount() && !problem(column, grid.cellView(column, r)).isEmpty())
            return column;
    }
    return -1;
}

} // namespace cellrule
