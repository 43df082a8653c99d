// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fileio/fileattributes.h"
#include "fileio/osfile.h"
#include "fileio/savestrategy.h"
#include "fileio/tempfile.h"

#include <QByteArray>

#include <memory>

// A save through a temporary file in the target's folder (see TempFile),
// which takes the target's name on commit once it is synced.
class ReplacingSave final : public SaveStrategy
{
public:
    // A file that does not exist yet; its name is taken on commit only if
    // it is still free. Raises the folder's errors.
    static std::unique_ptr<ReplacingSave> newFile(const QByteArray &targetPath);
    // Replaces the open `target`, where a new file can get all it has (see
    // copyFileAttributes); takes `target` then, else returns nullptr.
    static std::unique_ptr<ReplacingSave> replacing(const QByteArray &targetPath,
                                                    osfile::Handle &target);
    ~ReplacingSave() override { discard(); }

    bool write(const char *data, std::size_t size) override;
    bool commit() override;
    KeptFile discard() override { return m_temp.discard(); }

private:
    explicit ReplacingSave(const QByteArray &targetPath) : m_targetPath(targetPath) {}

    QByteArray m_targetPath;
    qint64 m_written = 0;
    qint64 m_writebackFrom = 0;       // the bytes before it are on their way to the disk
    osfile::Handle m_target;          // the locked file it replaces; closed for a new file
    WriteClearedAttributes m_cleared; // the target's, for the replacement
    TempFile m_temp;
};
