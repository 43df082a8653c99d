// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/pagememory.h"

#include <windows.h>

namespace pagememory {

void *allocate(std::size_t bytes) noexcept
{
    // Committed as a whole, as a heap block of this size would be; large
    // pages would need a privilege that users do not have.
    return ::VirtualAlloc(nullptr, bytes ? bytes : 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release(void *block, std::size_t) noexcept
{
    if (block)
        ::VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace pagememory
