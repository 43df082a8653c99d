#pragma once

#include <QString>

// How much more memory this process can have before an allocation fails
// or the system runs out: the least of what its address-space and data
// limits leave, what its cgroups' memory.max leave, and the machine's
// available memory plus free swap.
namespace memorybudget {

// Bytes kept back for everything else the program does.
inline constexpr qint64 Reserve = 16 << 20;

// `root` stands for "/" in the paths read, for tests.
qint64 availableBytes(const QString &root = {});

// Raises EOutOfMemory unless `bytes` more, and the reserve, are available.
void require(qint64 bytes);

} // namespace memorybudget
