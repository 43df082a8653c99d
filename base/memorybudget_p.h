// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <limits>

// What memorybudget.cpp needs from the platform's source,
// memorybudget_unix.cpp or memorybudget_win.cpp.
namespace memorybudget {

inline constexpr qint64 Unlimited = std::numeric_limits<qint64>::max();

// What each limit on this process leaves, in bytes (below zero when a
// limit is already passed). `root` as in availableBytes().
QList<qint64> rooms(const QString &root);

// Gives the heap's free pages back to the system, so that what was freed
// counts as available again.
void returnFreedMemory();

// One cgroup hierarchy that can hold a memory limit, as this process sees
// it: where its top is mounted and the folder of the process's own cgroup,
// which is that top or below it.
struct Cgroup
{
    int version = 2; // 1 for a v1 memory hierarchy
    QString top;
    QString folder;
};

// This process's cgroups, read from /proc/self/cgroup and
// /proc/self/mountinfo under `root` (Linux only).
QList<Cgroup> ownCgroups(const QString &root);

// For the failure sweeps only: asked at the start of every require(), which
// raises EOutOfMemory when it answers true. No program sets it.
using FaultProbe = bool (*)();
void setFaultProbe(FaultProbe probe);

} // namespace memorybudget
