#pragma once

#include "fileio/osfile.h"
#include "fileio/savestrategy.h"

#include <QByteArray>

// A device or other special file gets the bytes as they are, on commit.
class DeviceSave final : public SaveStrategy
{
public:
    // Raises the device's errors.
    explicit DeviceSave(osfile::Handle target);

    bool write(const char *data, std::size_t size) override;
    bool commit() override;
    void discard() override { m_pending.clear(); }

private:
    osfile::Handle m_target;
    QByteArray m_pending;
};
