#pragma once

#include "fileio/posixfile.h"

#include <QByteArray>

// A synced copy of a file's old content, kept while the file is rewritten
// in place so that the old content can be written back. It is named after
// the file ("NAME.before-save", numbered if taken) and goes beside it, or,
// where it cannot be made there, into the user's cache folder. A copy that
// is never dropped (the program was killed) stays for the user to find.
class BackupCopy
{
public:
    BackupCopy() = default;
    ~BackupCopy() = default; // keeps the copy's file
    BackupCopy(const BackupCopy &) = delete;
    BackupCopy &operator=(const BackupCopy &) = delete;

    // Copies the first `size` bytes of the file `fd`; false with errno set.
    bool make(int fd, const QByteArray &filePath, off_t size);
    bool isMade() const { return m_made; }
    // Writes back what the first `changed` bytes of `fd` held, cuts the
    // file to its old size and syncs it; false with errno set.
    bool restore(int fd, off_t changed) const;
    // Removes the copy, whose content is no longer needed.
    void drop();
    // Lets the copy go, leaving its file.
    void close();

private:
    bool makeIn(const QByteArray &folder, const QByteArray &name, int fd, off_t size);

    posixfile::Fd m_fd;
    QByteArray m_path;
    off_t m_size = 0;
    bool m_made = false;
};
