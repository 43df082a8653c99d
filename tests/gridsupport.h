// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "grid/tstringgrid.h"
#include "raisedmessage.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHeaderView>
#include <QTest>

// Whole-grid views for comparing tables.
namespace testsupport {

// The grid's shape and every cell, for comparing whole tables.
inline QByteArray dump(const TStringGrid &grid)
{
    QByteArray out =
        QByteArray::number(grid.RowCount()) + 'x' + QByteArray::number(grid.ColCount()) + ':';
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            out += grid.Cells(c, r) + '|';
    return out;
}

inline QByteArray rowText(const TStringGrid &grid, int r)
{
    QByteArrayList cells;
    for (int c = 0; c < grid.ColCount(); ++c)
        cells << grid.Cells(c, r);
    return cells.join('|');
}

// A click on the heading of `column`, as the user sorts by it.
inline void clickHeading(TStringGrid &grid, int column)
{
    QHeaderView *header = grid.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

} // namespace testsupport
