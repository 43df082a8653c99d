#pragma once

#include <cstddef>

// Blocks of fresh zeroed pages straight from the system, for buffers the
// size of a file. On Linux they start at a huge page boundary, so that a
// system that gives huge pages to every mapping can give them whole; they
// are not asked for (see pagememory_unix.cpp).
namespace pagememory {

// At least page-aligned; nullptr when the system has no memory left.
void *allocate(std::size_t bytes) noexcept;
// A block from allocate() and the size it was asked for.
void release(void *block, std::size_t bytes) noexcept;

} // namespace pagememory
