// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/devicesave.h"

// Reopens the target once for writing only, then hands each piece to that handle and returns the
// result.
DeviceSave::DeviceSave(osfile::Handle target, const QByteArray &targetPath)
    : m_target(osfile::reopenForStreaming(std::move(target), targetPath))
{
}

bool DeviceSave::write(const char *data, std::size_t size)
{
    return osfile::writeStream(m_target, data, size);
}
