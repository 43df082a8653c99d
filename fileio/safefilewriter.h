#pragma once

#include "fileio/backupcopy.h"
#include "fileio/posixfile.h"
#include "fileio/tempfile.h"

#include <QByteArray>

// Replaces a file's whole content so that a failure at any point leaves the
// old content. Ordinarily the bytes go to a temporary file in the target's
// folder (see TempFile) that has the target's owner, mode, ACL and extended
// attributes; on commit it is synced and takes the target's name. A new
// file's name is taken only if it is still free, so of two saves to one new
// name the second fails and the first one's table stays.
// A target that must keep its inode (several hard links, a folder we cannot
// write, an owner or attribute a new file cannot get) is written in place,
// a stretch at a time: the whole new size is reserved first where the
// caller gives it (expectSize), else each stretch before it is written; a
// synced copy of the old content (see BackupCopy) is made before the first
// byte changes and dropped once the new content is synced, and on any
// failure the old content is written back from it.
// Devices and other special files get the bytes as they are, on commit.
class SafeFileWriter
{
public:
    SafeFileWriter() = default;
    ~SafeFileWriter() { discard(); }
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // Checks and locks the target; its errors come before any write.
    void open(const QByteArray &path);
    // The size the new content will have, where the caller knows it: an
    // in-place save then reserves it all before the first byte changes, so
    // a full disk is found while the file is still as it was.
    void expectSize(off_t bytes);
    void write(const char *data, size_t size);
    void commit();
    // Drops what was written; the target keeps its old content.
    void discard();

    bool isOpen() const { return m_mode != Mode::Closed; }

private:
    enum class Mode { Closed, NewFile, Replace, InPlace, Device };

    bool prepareReplacement(const struct stat &st);
    void flush();
    void reserveUpTo(off_t end);
    void flushInPlace();
    void commitInPlace();
    void rollBackInPlace();
    void finish();
    [[noreturn]] void fail(int errnum);

    Mode m_mode = Mode::Closed;
    posixfile::Fd m_target; // the locked target, when it exists
    TempFile m_temp;
    BackupCopy m_copy;
    QByteArray m_targetPath;
    QByteArray m_buffer;
    // In place: the old size, the new bytes written so far, the end of the
    // space reserved, and how far the old content may have changed.
    off_t m_oldSize = 0;
    off_t m_written = 0;
    off_t m_reserved = 0;
    off_t m_changed = 0;
};
