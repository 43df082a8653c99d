// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fileio/osfile.h"
#include "fileio/safefilewriter.h"

#include <QByteArray>
#include <QString>

// A file of fixed-size records, with the operations and I/O errors of the
// program's file layer. Both opens take the file exclusively: a second open,
// from this process or another, gets "Access denied", and so does a file
// that another process holds open, where the system can tell. The object
// closes itself on every path; a rewrite that is not closed leaves the old
// content.
class RecordFile
{
public:
    explicit RecordFile(int recordSize);
    ~RecordFile() = default;
    Q_DISABLE_COPY_MOVE(RecordFile)

    // The name as chosen, whole, however long: a name cut short would name
    // another file. One the system cannot take fails at the open.
    void assign(const QString &name);
    // Opens an existing file for reading, asking for read and write access.
    void reset();
    // Starts replacing the file's content (creating it if need be).
    void rewrite();
    // After rewrite(): how many records will be written, so that the space
    // for them is taken before anything changes.
    void expectRecords(qint64 count);
    // The number of whole records; a shorter tail is never read.
    qint64 fileSize();
    void read(void *record);
    // Reads `count` records into `records` in large blocks. `done` counts
    // the records read whole, also when it raises as read() would.
    void read(void *records, qint64 count, qint64 &done);
    void write(const void *record);
    // `count` records, one after another: one call for a whole block.
    void write(const void *records, qint64 count);
    // Ends reading, or finishes a rewrite: only now is the file replaced.
    void close();

private:
    void refill();

    const int m_recordSize;
    QByteArray m_path;
    osfile::Handle m_reader;
    SafeFileWriter m_writer;
    // Read-ahead, limited to the records the last fileSize() counted.
    QByteArray m_buffer;
    qsizetype m_bufferPos = 0;
    qint64 m_recordsAhead = 0;
    bool m_readFailed = false;
};
