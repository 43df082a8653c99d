// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/replacingsave.h"

#include "fileio/fileattributes.h"

namespace {

// Started every few MB: enough for the disk to write large pieces, soon
// enough that it never waits for the writes to pile up.
constexpr qint64 WritebackStep = 8 << 20;

} // namespace

std::unique_ptr<ReplacingSave> ReplacingSave::newFile(const QByteArray &targetPath)
{
    std::unique_ptr<ReplacingSave> save(new ReplacingSave(targetPath));
    if (!save->m_temp.create(targetPath, false))
        osfile::raiseLast(targetPath);
    return save;
}

std::unique_ptr<ReplacingSave> ReplacingSave::replacing(const QByteArray &targetPath,
                                                        osfile::Handle &target)
{
    std::unique_ptr<ReplacingSave> save(new ReplacingSave(targetPath));
    if (!save->m_temp.create(targetPath, true))
        return nullptr;
    if (!copyFileAttributes(targetPath, target, save->m_temp.handle()) ||
        !save->m_cleared.read(target))
        return nullptr;
    // Taken last, so that a caller given nullptr still holds its handle.
    save->m_target = std::move(target);
    return save;
}

bool ReplacingSave::write(const char *data, std::size_t size)
{
    if (!osfile::writeAll(m_temp.handle(), data, size))
        return false;
    m_written += qint64(size);
    if (m_written - m_writebackFrom >= WritebackStep) {
        osfile::startWriteback(m_temp.handle(), m_writebackFrom, m_written);
        m_writebackFrom = m_written;
    }
    return true;
}

bool ReplacingSave::commit()
{
    // Only now: the writes may have cleared set-id bits and capabilities.
    if (m_target.isOpen() && !m_cleared.giveTo(m_temp.handle()))
        return false;
    // Synced before naming, so that a crash cannot leave the name on unwritten content.
    if (!osfile::sync(m_temp.handle()))
        return false;
    const bool named =
        m_target.isOpen() ? m_temp.replace(m_targetPath, m_target) : m_temp.linkAsNew(m_targetPath);
    if (!named || !m_temp.confirm())
        return false;
    m_target.reset();
    return true;
}
