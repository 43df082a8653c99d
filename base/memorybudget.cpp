// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/memorybudget.h"
#include "base/memorybudget_p.h"

#include "base/exceptions.h"

#include <algorithm>

namespace memorybudget {

qint64 availableBytes(const QString &root)
{
    const QList<qint64> each = rooms(root);
    return each.isEmpty() ? Unlimited : *std::min_element(each.begin(), each.end());
}

namespace {

Reclaimer &reclaimer()
{
    static Reclaimer instance;
    return instance;
}

} // namespace

void require(qint64 bytes)
{
    while (bytes > availableBytes() - Reserve) {
        const Reclaimer &reclaim = reclaimer();
        if (!reclaim || !reclaim())
            throw EOutOfMemory();
        returnFreedMemory();
    }
}

void Allowance::take(qint64 bytes)
{
    m_taken += bytes;
    if (m_taken <= m_granted)
        return;
    const qint64 more = std::max({m_taken - m_granted, Step, m_granted / 4});
    m_require(more);
    m_granted += more;
}

void setReclaimer(Reclaimer reclaim)
{
    reclaimer() = std::move(reclaim);
}

} // namespace memorybudget
