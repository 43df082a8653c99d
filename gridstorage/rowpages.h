// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

#pragma once

#include "gridstorage/cellrow.h"

#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

// The own rows of a row store, in pages of PageRows slots, and the page
// slots kept in chunks allocated only where a page is, so that the last
// row of INT_MAX written costs a chunk, not a slot for every page above it.
class RowPages
{
public:
    static constexpr int PageRows = 256;
    static constexpr size_t ChunkPages = 4096;
    using Page = std::array<cellrow::Row, PageRows>;

    // One past the last slot made room for.
    size_t size() const { return m_size; }
    Page *at(size_t index) const; // null where there is no page
    // The first slot from `index` on that holds a page, size() when
    // none; previousPage() the last up to `index`, -1 when none.
    size_t nextPage(size_t index) const;
    qint64 previousPage(qint64 index) const;
    // The page's slot, room made for it first (the only call that can
    // fail, and only for a slot not made before).
    std::unique_ptr<Page> &slot(size_t index);
    // Drops the slots at the end that hold no rows, with their pages
    // and the chunks they leave.
    void trim() noexcept;
    // Drops the pages first .. end - 1 that hold no rows, and the
    // chunks they leave empty.
    void dropEmpty(size_t first, size_t end) noexcept;
    void shrink();
    template <typename Visit> void forEachPage(Visit &&visit) const
    {
        for (const std::unique_ptr<Chunk> &chunk : m_chunks)
            if (chunk)
                for (const std::unique_ptr<Page> &page : *chunk)
                    if (page)
                        visit(*page);
    }
    qint64 bytes() const; // the slots' own heap, not the pages'

private:
    using Chunk = std::array<std::unique_ptr<Page>, ChunkPages>;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    size_t m_size = 0;
};
