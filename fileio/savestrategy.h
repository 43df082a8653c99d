// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <cstddef>

// A file that a failed save could not put back and so leaves, for the
// error to name: it may hold the only copy of what it holds.
struct KeptFile
{
    QByteArray path;         // empty: nothing was left
    bool newContent = false; // the new table, where the old file is gone
    // Where it cannot be told which of two names holds the old content
    // and which the new: the other one (the target's).
    QByteArray other;
};

// One way of putting a save's bytes in place, chosen by SafeFileWriter when
// it opens the target. Each call returns false with the platform's error
// set; the writer then discards the save and raises that error.
class SaveStrategy
{
public:
    SaveStrategy() = default;
    virtual ~SaveStrategy() = default;
    Q_DISABLE_COPY_MOVE(SaveStrategy)

    // The size the new content will have, where the caller knows it.
    virtual bool expectSize(qint64 bytes)
    {
        Q_UNUSED(bytes);
        return true;
    }
    // The next stretch of the new content.
    virtual bool write(const char *data, std::size_t size) = 0;
    // After the last write: the new content becomes the target's.
    virtual bool commit() = 0;
    // Drops what was written; the target keeps its old content. Where that
    // cannot be put back, returns the file that holds it. Also what a
    // strategy destroyed before its commit does.
    virtual KeptFile discard() = 0;
};
