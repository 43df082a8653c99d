// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

#include "gridstorage/permutedsource.h"

#include <algorithm>
#include <utility>

// Shows rows of several sources in a new order without copying them. A row goes through m_rows to
// a number in the parts' common numbering, and locate() turns that into a part and an offset,
// which rowTexts() and number() add to the part's first row. Both hide the columns the part marks
// as emptied.
PermutedSource::PermutedSource(std::vector<Part> parts, std::vector<std::uint32_t> rows)
    : m_parts(std::move(parts)), m_rows(std::move(rows))
{
    m_starts.reserve(m_parts.size());
    qsizetype start = 0;
    qint64 shared = 0;
    for (const Part &part : m_parts) {
        m_starts.push_back(start);
        start += part.rows;
        shared += part.rows * part.source->bytesPerRow();
    }
    if (!m_rows.empty())
        m_bytesPerRow += shared / qint64(m_rows.size());
}

std::pair<size_t, qsizetype> PermutedSource::locate(std::uint32_t row) const
{
    // Parts of 3 and 5 rows start at 0 and 3, so row 3 gives part 1, offset 0. The last start not
    // above the row wins, which passes over a part without rows.
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), qsizetype(row));
    const size_t part = size_t(after - m_starts.begin()) - 1;
    return {part, qsizetype(row) - m_starts[part]};
}

void PermutedSource::rowTexts(qsizetype row, RowTexts &texts) const
{
    const auto [index, offset] = locate(m_rows[size_t(row)]);
    const Part &part = m_parts[index];
    if (!part.emptied)
        return part.source->rowTexts(part.first + offset, texts);
    RowTexts all;
    part.source->rowTexts(part.first + offset, all);
    for (int c = 0; c < all.size(); ++c)
        texts.appendCut(part.emptied >> c & 1 ? QByteArrayView() : all[c]);
}

bool PermutedSource::number(qsizetype row, int column, std::int32_t &value) const
{
    const auto [index, offset] = locate(m_rows[size_t(row)]);
    const Part &part = m_parts[index];
    return !(part.emptied >> column & 1) && part.source->number(part.first + offset, column, value);
}
