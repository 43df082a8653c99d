#include "fileio/devicesave.h"

DeviceSave::DeviceSave(osfile::Handle target) : m_target(std::move(target))
{
    // A pipe with no reader would block the window for good; fail instead.
    if (!osfile::setNonBlocking(m_target))
        osfile::raiseLast();
}

bool DeviceSave::write(const char *data, std::size_t size)
{
    m_pending.append(data, qsizetype(size));
    return true;
}

bool DeviceSave::commit()
{
    return osfile::writeAll(m_target, m_pending.constData(), std::size_t(m_pending.size()));
}
