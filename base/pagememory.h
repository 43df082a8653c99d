// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>

// Blocks of fresh zeroed pages straight from the system, for buffers the
// size of a file that are filled at once. On Linux a large block's pages
// are taken up front by a few threads side by side: a read into fresh pages
// otherwise spends most of its time taking the page faults, one for every
// 4 KB, one after another.
namespace pagememory {

// At least page-aligned; nullptr when the system has no memory left.
void *allocate(std::size_t bytes) noexcept;
// A block from allocate() and the size it was asked for.
void release(void *block, std::size_t bytes) noexcept;

// A block from allocate() that releases itself.
struct Release
{
    std::size_t bytes;
    void operator()(char *block) const noexcept { release(block, bytes); }
};
using Block = std::unique_ptr<char[], Release>;
// Empty when the system has no memory left.
inline Block allocateBlock(std::size_t bytes) noexcept
{
    return Block(static_cast<char *>(allocate(bytes)), Release{bytes});
}

} // namespace pagememory
