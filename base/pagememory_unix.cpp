// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/pagememory.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it with EINVAL
#endif

namespace pagememory {

namespace {

std::size_t pageSize()
{
    return std::size_t(::sysconf(_SC_PAGESIZE));
}

std::size_t mappedSize(std::size_t bytes)
{
    return ((bytes ? bytes : 1) + pageSize() - 1) / pageSize() * pageSize();
}

struct Part
{
    char *data;
    std::size_t size;
};

// Takes each page of the part, as the first write to it would.
void *populate(void *arg)
{
    const Part &part = *static_cast<const Part *>(arg);
    if (::madvise(part.data, part.size, MADV_POPULATE_WRITE) == 0 || errno != EINVAL)
        return nullptr; // taken, or no memory left: the read meets that as it would
    for (std::size_t at = 0; at < part.size; at += pageSize())
        static_cast<volatile char *>(part.data)[at] = 0;
    return nullptr;
}

// A block as large as a file's table is filled at once: its pages are taken
// up front, a part in each of a few threads, since taking a fresh page costs
// more than filling it and the threads take them side by side. Small pages
// only: huge pages were granted here too, but on a virtual machine that
// hands free memory back to its host a first touch of one took far longer
// than the small pages it replaces, and the stall went to the user's Open.
void populateParts(char *block, std::size_t size)
{
    constexpr std::size_t PartBytes = std::size_t(8) << 20;
    constexpr std::size_t MostThreads = 4; // more wait on one another's page tables
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    const std::size_t parts =
        std::min({MostThreads, std::size_t(std::max(1L, cores)), size / PartBytes});
    if (parts < 2)
        return; // as fast taken by the read itself
    const std::size_t each = mappedSize(size / parts);
    Part part[MostThreads];
    pthread_t thread[MostThreads];
    bool started[MostThreads] = {};
    for (std::size_t i = 0; i < parts; ++i) {
        const std::size_t at = std::min(size, i * each);
        part[i] = {block + at, std::min(each, size - at)};
        // The last part, and any a thread could not be had for, here.
        started[i] =
            i + 1 < parts && ::pthread_create(&thread[i], nullptr, populate, &part[i]) == 0;
    }
    for (std::size_t i = 0; i < parts; ++i)
        if (!started[i])
            populate(&part[i]);
    for (std::size_t i = 0; i < parts; ++i)
        if (started[i])
            ::pthread_join(thread[i], nullptr);
}

} // namespace

void *allocate(std::size_t bytes) noexcept
{
    const std::size_t size = mappedSize(bytes);
    void *block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    populateParts(static_cast<char *>(block), size);
    return block;
}

void release(void *block, std::size_t bytes) noexcept
{
    if (block)
        ::munmap(block, mappedSize(bytes));
}

} // namespace pagememory
