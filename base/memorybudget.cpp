// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/memorybudget.h"
#include "base/memorybudget_p.h"

#include "base/exceptions.h"

#include <algorithm>

namespace memorybudget {

// Checks a request against the tightest limit and, when it falls short, frees kept memory through
// the one registered reclaimer; Allowance spreads such checks over many small takes.
qint64 availableBytes(const QString &root)
{
    const QList<qint64> each = rooms(root);
    return each.isEmpty() ? Unlimited : *std::min_element(each.begin(), each.end());
}

namespace {

struct Reclaiming
{
    Reclaimer reclaim;
    Reclaimable reclaimable;
};

Reclaiming &reclaiming()
{
    static Reclaiming instance;
    return instance;
}

FaultProbe faultProbe = nullptr;

} // namespace

void setFaultProbe(FaultProbe probe)
{
    faultProbe = probe;
}

void require(qint64 bytes)
{
    if (faultProbe && faultProbe())
        throw EOutOfMemory();
    qint64 room = availableBytes() - Reserve;
    if (bytes <= room)
        return;
    // The shortfall is bytes - room: 30 MB asked with 10 MB of room needs reclaimable() to report
    // at least 20 MB, or nothing is freed.
    const Reclaiming &r = reclaiming();
    if (!r.reclaim || !r.reclaimable || bytes - room > r.reclaimable())
        throw EOutOfMemory();
    // Room is measured again after each round, since reclaimable() is only an estimate.
    while (bytes > room) {
        if (!reclaim())
            throw EOutOfMemory();
        returnFreedMemory();
        room = availableBytes() - Reserve;
    }
}

void Allowance::take(qint64 bytes)
{
    m_taken += bytes;
    if (m_taken <= m_granted)
        return;
    // With 40 MB granted and one byte more taken, the quarter, 10 MB, outweighs Step.
    const qint64 more = std::max({m_taken - m_granted, Step, m_granted / 4});
    m_require(more);
    m_granted += more;
}

bool reclaim()
{
    const Reclaimer &reclaimer = reclaiming().reclaim;
    return reclaimer && reclaimer();
}

void setReclaimer(Reclaimer reclaim, Reclaimable reclaimable)
{
    reclaiming() = {std::move(reclaim), std::move(reclaimable)};
}

} // namespace memorybudget
