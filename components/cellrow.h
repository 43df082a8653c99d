#pragma once

#include <QByteArrayView>

#include <memory>
#include <span>

// One grid row's texts packed in a single allocation: for each column, its
// length as a LEB128 number, then its bytes. A row with only empty texts is
// held as no allocation at all, so empty rows cost one pointer.
namespace cellrow {

using Row = std::unique_ptr<char[]>;

QByteArrayView cell(const char *row, int column);

// A row of `columns` texts; empty when every text is empty.
Row make(std::span<const QByteArrayView> texts);

// `row` with one text replaced.
Row withCell(const char *row, int columns, int column, QByteArrayView text);

} // namespace cellrow
