// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fileio/backupcopy.h"
#include "fileio/fileattributes.h"
#include "fileio/osfile.h"
#include "fileio/savestrategy.h"

#include <QByteArray>

// A save that rewrites the target itself, for a target that must keep its
// inode (several hard links, a folder we cannot write, an owner or attribute
// a new file cannot get). The new size is reserved first where it is told
// (expectSize), else each stretch before it is written; a synced copy of the
// old content (see BackupCopy) is made before the first byte changes and
// dropped once the new content is synced. Discarding writes the old content
// back from it; where that fails, the copy stays for the user. Set-id bits
// and capabilities that the writes clear are given back before each sync.
class InPlaceSave final : public SaveStrategy
{
public:
    InPlaceSave(osfile::Handle target, const QByteArray &targetPath, qint64 oldSize);
    ~InPlaceSave() override { discard(); }

    bool expectSize(qint64 bytes) override { return reserveUpTo(bytes); }
    bool write(const char *data, std::size_t size) override;
    bool commit() override;
    KeptFile discard() override;

private:
    bool reserveUpTo(qint64 end);
    void giveBackCleared();

    osfile::Handle m_target;
    QByteArray m_targetPath;
    BackupCopy m_copy;
    WriteClearedAttributes m_cleared;
    bool m_clearedKnown = false;
    // The old size, the new bytes written so far, the end of the space
    // reserved, and how far the old content may have changed.
    qint64 m_oldSize = 0;
    qint64 m_written = 0;
    qint64 m_reserved = 0;
    qint64 m_changed = 0;
};
