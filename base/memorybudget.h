// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

// How much more memory this process can have before an allocation fails
// or the system runs out: the least of what each limit on it leaves. On
// Linux those are its address-space and data rlimits, the memory limits of
// its cgroups (v1 and v2) and of every cgroup above them, and the
// machine's available memory plus free swap; on Windows the commit limit,
// the address space and the limits of its job object.
namespace memorybudget {

// Bytes kept back for everything else the program does.
inline constexpr qint64 Reserve = 16 << 20;

// On Linux `root` stands for "/" in the paths read, for tests; Windows
// has no files to read and ignores it.
qint64 availableBytes(const QString &root = {});

// Raises EOutOfMemory unless `bytes` more, and the reserve, are available.
// When they are not, the reclaimer, if one is set, frees some first, but
// only where what it could free at most would make them fit: memory that
// falls short anyway costs nothing it keeps.
void require(qint64 bytes);

// Memory the program keeps but can do without, such as an undo history:
// asked to free some of it when memory falls short, it answers false once
// it has nothing left to give. `reclaimable` says about how much it could
// free in all.
using Reclaimer = std::function<bool()>;
using Reclaimable = std::function<qint64()>;
void setReclaimer(Reclaimer reclaimer, Reclaimable reclaimable);
// Asks the reclaimer for some of what it keeps, as require() does when it
// could make room: false when it has nothing to give, or there is none.
bool reclaim();

// Memory taken bit by bit (rows made one by one, say), asked of `require`
// in steps before it is taken: at least Step at a time, or a quarter of
// what was had before, so that the budget, which reads a few system files,
// is asked seldom.
class Allowance
{
public:
    static constexpr qint64 Step = 4 << 20;
    using Require = std::function<void(qint64 bytes)>;

    explicit Allowance(Require require = memorybudget::require) : m_require(std::move(require)) {}
    // Raises what `require` raises when the step cannot be had.
    void take(qint64 bytes);

private:
    Require m_require;
    qint64 m_taken = 0;
    qint64 m_granted = 0;
};

} // namespace memorybudget
