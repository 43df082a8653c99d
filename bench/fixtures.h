#pragma once

#include <QString>

// Writes a table file of `records` cars with realistic Windows-1250 texts.
void writeCarFile(const QString &path, qint64 records);

// Resident memory of this process, in bytes.
qint64 residentBytes();

// The most resident memory this process has had since the last
// resetPeakResident(), in bytes.
void resetPeakResident();
qint64 peakResidentBytes();
