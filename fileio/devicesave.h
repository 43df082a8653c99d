// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fileio/osfile.h"
#include "fileio/savestrategy.h"

#include <QByteArray>

// A device, pipe or other special file gets the bytes as they come, a
// piece at a time; nothing can be taken back from it.
class DeviceSave final : public SaveStrategy
{
public:
    // Raises the device's errors, and "Access denied" for a pipe nobody reads.
    DeviceSave(osfile::Handle target, const QByteArray &targetPath);

    bool write(const char *data, std::size_t size) override;
    bool commit() override { return true; }
    KeptFile discard() override { return {}; }

private:
    osfile::Handle m_target;
};
