// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "base/pagememory.h"
#include "gridstorage/rowsource.h"

#include <cstddef>
#include <memory>

#include <span>

class CarFile;

// The records of a table file, kept as they were read, one after another in
// one buffer: the grid shows the texts of an unchanged row straight from
// its record, and Save writes the record again without going through them.
class LoadedRecords final : public RowSource
{
public:
    // Room for `capacity` records; throws std::bad_alloc.
    explicit LoadedRecords(qint64 capacity);

    qsizetype rowCount() const override { return m_loaded; }
    void rowTexts(qsizetype row, RowTexts &texts) const override;
    qint64 bytesPerRow() const override;
    // Looks through the records themselves, the numbers' texts made only
    // where the text looked for could be one.
    qsizetype findRow(qsizetype first, qsizetype end, const CellMatch &match) const override;
    // Horsepower and weight, as stored.
    bool number(qsizetype row, int column, std::int32_t &value) const override;

    // Reads records from the file until the buffer is full. On an error the
    // records read before it stay loaded.
    void read(CarFile &file);
    // Writes records first .. first + count - 1 as converting their rows'
    // texts would write them.
    void write(CarFile &file, qsizetype first, qsizetype count) const;
    // The same for the records given, in their order.
    void write(CarFile &file, std::span<const qsizetype> records) const;

private:
    // Fresh pages of their own (see pagememory.h), which a read fills
    // faster than heap memory.
    pagememory::Block m_bytes;
    qint64 m_capacity;
    qint64 m_loaded = 0;
};
