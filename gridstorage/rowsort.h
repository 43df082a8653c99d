// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

#pragma once

#include "gridstorage/rowstore.h"

#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The order a sort by one column puts a table's rows in. Texts go in
// Hungarian alphabetical order, as QCollator orders them for the Hungarian
// locale (á after a, cs, dz, dzs, gy, ly, ny, sz, ty and zs letters of their
// own); in a number column integers go by value, before the other texts.
// Empty cells go last either way; rows that compare equal keep their order.
namespace rowsort {

// Reads an integer text; false for a text that is none.
using Number = bool (*)(QByteArrayView text, std::int32_t &value);
// Told how far the work is; false stops it.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Rows 0 .. n - 1 as RowStore::permute() takes them, where n is one past
// the last row that holds texts; nothing when the progress stopped it.
// `number` null: a text column. Throws std::bad_alloc.
std::optional<std::vector<int>> order(const RowStore &rows, int column, bool descending,
                                      Number number, const Progress &progress = {});

// About what order() takes for `rows` rows.
qint64 bytes(qsizetype rows);

} // namespace rowsort
