// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/inplacesave.h"

#include <algorithm>

InPlaceSave::InPlaceSave(osfile::Handle target, const QByteArray &targetPath, qint64 oldSize)
    : m_target(std::move(target)), m_targetPath(targetPath), m_oldSize(oldSize), m_reserved(oldSize)
{
    m_clearedKnown = m_cleared.read(m_target);
}

void InPlaceSave::giveBackCleared()
{
    // Another user's file that we may write but not change the mode of
    // loses them, as it would to any program that writes it.
    if (m_clearedKnown)
        m_cleared.giveTo(m_target);
}

bool InPlaceSave::reserveUpTo(qint64 end)
{
    if (end <= m_reserved)
        return true;
    const qint64 from = m_reserved;
    m_reserved = end; // given back on failure, even if only part was taken
    return osfile::reserve(m_target, from, end);
}

bool InPlaceSave::write(const char *data, std::size_t size)
{
    const qint64 end = m_written + qint64(size);
    if (!reserveUpTo(end))
        return false;
    if (!m_copy.isMade() && !m_copy.make(m_target, m_targetPath, m_oldSize))
        return false;
    m_changed = std::max(m_changed, end);
    if (!osfile::writeAt(m_target, m_written, data, size))
        return false;
    m_written = end;
    return true;
}

bool InPlaceSave::commit()
{
    // A cut to fewer bytes changes the old content too: the copy comes first.
    if (!m_copy.isMade() && !m_copy.make(m_target, m_targetPath, m_oldSize))
        return false;
    if (m_written < m_oldSize)
        m_changed = m_oldSize; // the cut drops old bytes too
    if (!osfile::truncate(m_target, m_written))
        return false;
    giveBackCleared();
    if (!osfile::sync(m_target))
        return false;
    m_copy.drop();
    m_target.reset();
    return true;
}

KeptFile InPlaceSave::discard()
{
    if (!m_target.isOpen())
        return {}; // committed, or discarded already
    bool restored = true;
    if (m_copy.isMade()) {
        restored = m_copy.restore(m_target, m_changed);
        giveBackCleared();
        restored = restored && osfile::sync(m_target);
    }
    // Give back the space reserved past the old end.
    if (m_reserved > m_oldSize) {
        if (!m_copy.isMade())
            osfile::truncate(m_target, m_oldSize);
        osfile::releaseReserved(m_target, m_oldSize, m_reserved);
    }
    m_target.reset();
    if (restored) {
        m_copy.drop();
        return {};
    }
    KeptFile kept{m_copy.path(), false, {}};
    m_copy.close();
    return kept;
}
