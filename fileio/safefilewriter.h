#pragma once

#include "fileio/posixfile.h"

#include <QByteArray>

// Replaces a file's whole content so that a failure at any point leaves the
// old file as it was. The bytes go to a temporary file beside the target,
// which is synced and renamed over it on commit. A target that is not a
// plain file (a device), has several hard links, or whose owner the
// temporary file cannot take, is written in place instead, and only on
// commit, so that an unfinished write still changes nothing.
class SafeFileWriter
{
public:
    SafeFileWriter() = default;
    ~SafeFileWriter() { discard(); }
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // Checks and locks the target; its errors come before any write.
    void open(const QByteArray &path);
    void write(const char *data, size_t size);
    void commit();
    // Drops what was written; the target stays as it was.
    void discard();

    bool isOpen() const { return m_target.isOpen() || m_temp.isOpen(); }

private:
    bool createTemp(mode_t mode);
    void dropTemp();
    void flushToTemp();
    [[noreturn]] void fail(int errnum);

    posixfile::Fd m_target; // the locked target, when it exists
    posixfile::Fd m_temp;
    QByteArray m_targetPath;
    QByteArray m_tempPath;
    QByteArray m_buffer;
    bool m_inPlace = false;
    bool m_targetIsRegular = false;
};
