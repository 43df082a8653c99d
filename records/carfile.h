// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fileio/recordfile.h"
#include "records/telem.h"

// A table file of TElem records. Reading: reset, fileSize, read each record,
// close. Writing: rewrite, write the records in table order, close.
class CarFile
{
public:
    CarFile() = default;

    void assign(const QString &name) { m_file.assign(name); }
    void reset() { m_file.reset(); }
    void rewrite() { m_file.rewrite(); }
    void expectRecords(qint64 count) { m_file.expectRecords(count); }
    qint64 fileSize() { return m_file.fileSize(); }
    TElem read();
    void write(const TElem &record);
    // Whole blocks of records in their file form, TElem::Size bytes each.
    void readBytes(char *records, qint64 count, qint64 &done) { m_file.read(records, count, done); }
    void writeBytes(const char *records, qint64 count) { m_file.write(records, count); }
    void close() { m_file.close(); }

private:
    RecordFile m_file{TElem::Size};
};
