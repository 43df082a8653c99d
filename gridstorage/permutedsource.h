// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

#pragma once

#include "gridstorage/rowsource.h"

#include <cstdint>
#include <memory>
#include <vector>

// The rows of other sources in another order, as a sort leaves a loaded
// table: the records stay where they are, and each row here costs the
// number of the row it shows. The rows it draws from are parts, each a run
// of one source's rows with some columns shown empty; its rows number the
// parts' rows one after another.
class PermutedSource final : public RowSource
{
public:
    struct Part
    {
        std::shared_ptr<const RowSource> source;
        qsizetype first;
        qsizetype rows;
        std::uint64_t emptied; // bit c: column c shows empty
    };

    PermutedSource(std::vector<Part> parts, std::vector<std::uint32_t> rows);

    qsizetype rowCount() const override { return qsizetype(m_rows.size()); }
    void rowTexts(qsizetype row, RowTexts &texts) const override;
    // A number a row, and a share of what the parts' sources hold.
    qint64 bytesPerRow() const override { return m_bytesPerRow; }

    bool number(qsizetype row, int column, std::int32_t &value) const override;

    const std::vector<Part> &parts() const { return m_parts; }
    // The parts' row that row `row` shows.
    std::uint32_t partsRow(qsizetype row) const { return m_rows[size_t(row)]; }
    // Which part holds the parts' row `row`, and where in it.
    std::pair<size_t, qsizetype> locate(std::uint32_t row) const;

private:
    std::vector<Part> m_parts;
    std::vector<qsizetype> m_starts; // the parts' first rows, in the parts' numbering
    std::vector<std::uint32_t> m_rows;
    qint64 m_bytesPerRow = sizeof(std::uint32_t);
};
