/*
 * Takes the tightest of the platform's limits and turns a shortage into an exception.
 */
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

void require(qint64 bytes)
{
    // The reserve comes off the available side, since adding it to a huge `bytes` could overflow.
    if (bytes > availableBytes() - Reserve)
        throw EOutOfMemory();
}

} // namespace memorybudget
