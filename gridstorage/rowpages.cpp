// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

#include "gridstorage/rowpages.h"

#include <algorithm>

// Keeps pages of rows in a two-level table, where a missing chunk or page is null. Lookups treat a
// missing one and an index past m_size alike, as nothing there; slot() makes chunks and extends
// the table. dropEmpty() frees pages that hold no row, then chunks that hold no page, and ends in
// trim(), which pulls m_size back to just after the last page with a row.
RowPages::Page *RowPages::at(size_t index) const
{
    if (index >= m_size)
        return nullptr;
    const std::unique_ptr<Chunk> &chunk = m_chunks[index / ChunkPages];
    return chunk ? (*chunk)[index % ChunkPages].get() : nullptr;
}

size_t RowPages::nextPage(size_t index) const
{
    while (index < m_size) {
        const Chunk *chunk = m_chunks[index / ChunkPages].get();
        if (!chunk)
            index = (index / ChunkPages + 1) * ChunkPages;
        else if ((*chunk)[index % ChunkPages])
            return index;
        else
            ++index;
    }
    return m_size;
}

// The index is signed so that stepping below page 0 gives -1 and ends the loop, also when the
// first chunk is missing.
qint64 RowPages::previousPage(qint64 index) const
{
    index = std::min(index, qint64(m_size) - 1);
    while (index >= 0) {
        const Chunk *chunk = m_chunks[size_t(index) / ChunkPages].get();
        if (!chunk)
            index = qint64(size_t(index) / ChunkPages * ChunkPages) - 1;
        else if ((*chunk)[size_t(index) % ChunkPages])
            return index;
        else
            --index;
    }
    return -1;
}

// The page in the slot may be null, for the caller to fill. The reference outlives growth of
// m_chunks, since chunks are allocated apart, but not the chunk's removal by dropEmpty() or
// trim().
std::unique_ptr<RowPages::Page> &RowPages::slot(size_t index)
{
    if (index >= m_size) {
        m_chunks.resize(std::max(m_chunks.size(), index / ChunkPages + 1));
        m_size = index + 1;
    }
    std::unique_ptr<Chunk> &chunk = m_chunks[index / ChunkPages];
    if (!chunk)
        chunk = std::make_unique<Chunk>();
    return (*chunk)[index % ChunkPages];
}

namespace {

bool holdsNoRow(const RowPages::Page &page)
{
    return std::none_of(page.begin(), page.end(),
                        [](const cellrow::Row &row) { return bool(row); });
}

} // namespace

void RowPages::dropEmpty(size_t first, size_t end) noexcept
{
    end = std::min(end, m_size);
    for (size_t c = first / ChunkPages; c * ChunkPages < end; ++c) {
        std::unique_ptr<Chunk> &chunk = m_chunks[c];
        if (!chunk)
            continue;
        // Were ChunkPages 100, first 250 and end 320 would give 50 to 100 in chunk 2 and 0 to 20
        // in chunk 3, the upper bound left out.
        const size_t from = std::max(first, c * ChunkPages) - c * ChunkPages;
        const size_t to = std::min(end, (c + 1) * ChunkPages) - c * ChunkPages;
        for (size_t i = from; i < to; ++i)
            if ((*chunk)[i] && holdsNoRow(*(*chunk)[i]))
                (*chunk)[i].reset();
        // Looks at the whole chunk, as pages outside the range may still be held.
        if (std::none_of(chunk->begin(), chunk->end(),
                         [](const std::unique_ptr<Page> &page) { return bool(page); }))
            chunk.reset();
    }
    trim();
}

void RowPages::trim() noexcept
{
    // A page at the end whose rows are all gone goes too.
    const auto empty = [](const Page &page) { return holdsNoRow(page); };
    while (m_size > 0) {
        const size_t last = m_size - 1;
        Chunk *chunk = m_chunks[last / ChunkPages].get();
        if (!chunk) {
            m_size = last / ChunkPages * ChunkPages;
            continue;
        }
        std::unique_ptr<Page> &page = (*chunk)[last % ChunkPages];
        if (page && !empty(*page))
            break;
        page.reset();
        --m_size;
    }
    m_chunks.erase(m_chunks.begin() + qsizetype((m_size + ChunkPages - 1) / ChunkPages),
                   m_chunks.end());
}

void RowPages::shrink()
{
    m_chunks.shrink_to_fit();
}

// Counts the table, spare capacity included, and its chunks; pages and their rows are not in the
// sum.
qint64 RowPages::bytes() const
{
    qint64 total = qint64(m_chunks.capacity() * sizeof(void *));
    for (const std::unique_ptr<Chunk> &chunk : m_chunks)
        if (chunk)
            total += cellrow::heapBlock(qint64(sizeof(Chunk)));
    return total;
}
