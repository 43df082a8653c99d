// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/pagememory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace pagememory {

namespace {

// The huge page size of x86-64 and of most arm64 systems; elsewhere the
// alignment merely costs a little address space.
constexpr std::size_t Huge = std::size_t(2) << 20;

std::size_t roundedUp(std::size_t bytes, std::size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

std::size_t mappedSize(std::size_t bytes)
{
    return roundedUp(bytes ? bytes : 1, std::size_t(::sysconf(_SC_PAGESIZE)));
}

} // namespace

void *allocate(std::size_t bytes) noexcept
{
    const std::size_t size = mappedSize(bytes);
    // A block smaller than a huge page would only waste the rest of one.
    const std::size_t slack = size >= Huge ? Huge : 0;
    void *mapped =
        ::mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    if (!slack)
        return mapped;
    // Started at a huge page boundary; the room left before and after goes back.
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = roundedUp(start, Huge);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::size_t after = start + slack - aligned)
        ::munmap(reinterpret_cast<void *>(aligned + size), after);
    void *block = reinterpret_cast<void *>(aligned);
    // Only the whole huge pages: a last one filled in part would cost all of
    // it. Only advice: where huge pages are off, small pages serve.
    ::madvise(block, size / Huge * Huge, MADV_HUGEPAGE);
    return block;
}

void release(void *block, std::size_t bytes) noexcept
{
    if (block)
        ::munmap(block, mappedSize(bytes));
}

} // namespace pagememory
