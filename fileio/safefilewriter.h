// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fileio/savestrategy.h"

#include <QByteArray>

#include <memory>

// Replaces a file's whole content so that a failure at any point leaves the
// old content. Ordinarily the bytes go to a temporary file that takes the
// target's name on commit (see ReplacingSave); a new file's name is taken
// only if it is still free, so of two saves to one new name the second
// fails and the first one's table stays. A target that must keep its inode
// is written in place (see InPlaceSave). Devices and other special files
// get the bytes as they come (see DeviceSave). Where the old content
// cannot be written back after a failure, the error names the copy that
// holds it.
class SafeFileWriter
{
public:
    SafeFileWriter() = default;
    ~SafeFileWriter() { discard(); }
    Q_DISABLE_COPY_MOVE(SafeFileWriter)

    // Checks and locks the target; its errors come before any write.
    void open(const QByteArray &path);
    // The size the new content will have, where the caller knows it: an
    // in-place save then reserves it all before the first byte changes, so
    // a full disk is found while the file is still as it was.
    void expectSize(qint64 bytes);
    void write(const char *data, std::size_t size);
    void commit();
    // Drops what was written; the target keeps its old content. Where it
    // cannot be put back, returns the file that holds it.
    KeptFile discard();

    bool isOpen() const { return m_save != nullptr; }

private:
    void flush();
    [[noreturn]] void failWithLastError();

    std::unique_ptr<SaveStrategy> m_save;
    QByteArray m_buffer;
};
