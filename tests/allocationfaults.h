// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

// The k-th allocation made to fail, for the failure sweeps. A program that
// links allocationfaults.cpp has its own global operator new (every form):
// armed at k, the k-th counted allocation throws std::bad_alloc (the
// nothrow forms give nullptr); and, on a counter of its own, the k-th call
// of memorybudget::require raises EOutOfMemory.
//
// Debian's Qt Gui and Widgets have no exception tables: an exception that
// passes through one of their frames skips its clean-up and leaves Qt's
// state broken, and Qt Core's state is no safer to unwind. So an
// allocation that Qt makes itself is not counted, and a counted one is
// failed only where the exception it raises would be caught by our code
// before it reaches a frame of Qt: the unwinder's search is run over the
// stack first, as a real throw would. Those that would pass through Qt are
// not failed; they are counted as Qt's and named.
namespace allocationfaults {

enum class Counter { New, Budget };

// Counts from the next allocation (or require) on; the `k`-th fails.
void arm(Counter counter, qint64 k);
// Stops counting; says how many were counted since arm().
qint64 disarm();
// Which counted allocation failed since arm() (k or past it, where Qt's
// came first), or 0 when none did.
qint64 failedAt();
// The functions of ours on the stack of the point that failed, innermost
// first.
QStringList failedStack();
// The counted points passed over because their failure would have gone
// through a frame of Qt: their number, and where in our
// code they were made (the innermost function of ours on the stack).
qint64 qtPoints();
QStringList qtPlaces();

} // namespace allocationfaults
