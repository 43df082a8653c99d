// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <vector>

// Writes a table file of `records` cars with realistic Windows-1250 texts.
void writeCarFile(const QString &path, qint64 records);

// Resident memory of this process, in bytes.
qint64 residentBytes();

// The most resident memory this process has had since the last
// resetPeakResident(), in bytes.
void resetPeakResident();
qint64 peakResidentBytes();

// Whether this is a virtual machine that hands free memory back to its host
// (a virtio balloon with free page reporting), where figures of fresh memory
// (Open, Save, the view) vary from run to run with what was freed a few
// seconds before.
bool freePageReporting();

// A monotonic clock in milliseconds, and the median of some times.
double nowMs();
double median(std::vector<double> v);
