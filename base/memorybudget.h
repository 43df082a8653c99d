#pragma once

#include <QString>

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
void require(qint64 bytes);

} // namespace memorybudget
