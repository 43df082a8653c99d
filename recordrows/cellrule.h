// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QString>

class TStringGrid;

// What Save will refuse in a car row, shown in the grid before it does:
// a horsepower or weight text that is no integer.
namespace cellrule {

// The error Save would raise for this text in this column; empty where
// Save takes it.
QString problem(int column, QByteArrayView text);

// The first number column of grid row r that Save refuses, or -1.
int firstRefused(const TStringGrid &grid, int r);

} // namespace cellrule
