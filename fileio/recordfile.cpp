// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/recordfile.h"

#include "fileio/iocodes.h"
#include "fileio/protectedlinks.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {
constexpr qint64 ReadAheadBytes = 1 << 20;
}

RecordFile::RecordFile(int recordSize) : m_recordSize(recordSize) {}

void RecordFile::assign(const QString &name)
{
    // Finishes a rewrite still under way; if that raises, the old name stays.
    close();
    m_path = osfile::encodeName(name);
}

void RecordFile::reset()
{
    // Leaves the read-ahead count at 0, so single reads fetch one record at a time until
    // fileSize() is called.
    close();
    iocodes::checkName(m_path);
    osfile::Status status;
    m_reader = osfile::openExclusive(resolveProtectedLinks(m_path), status);
}

void RecordFile::rewrite()
{
    // Lets go of a reader first, as its exclusive hold would refuse the writer the same file.
    close();
    m_writer.open(m_path);
}

void RecordFile::expectRecords(qint64 count)
{
    if (m_writer.isOpen())
        m_writer.expectSize(count * m_recordSize);
}

qint64 RecordFile::fileSize()
{
    if (!m_reader.isOpen())
        iocodes::raise(iocodes::InvalidHandle);
    qint64 here = 0;
    qint64 end = 0;
    if (!osfile::positionAndSize(m_reader, here, end))
        osfile::raiseLast();
    // Reads ahead go no further than the whole records counted here.
    m_recordsAhead = (end - here) / m_recordSize;
    return end / m_recordSize;
}

void RecordFile::refill()
{
    // The inner maximum keeps the bounds valid for a record larger than the read-ahead size;
    // records of 100 bytes come at most 10485 at a time.
    const qint64 records =
        std::clamp<qint64>(m_recordsAhead, 1, std::max<qint64>(1, ReadAheadBytes / m_recordSize));
    m_buffer.resize(records * m_recordSize);
    bool failed = false;
    const size_t got = osfile::read(m_reader, m_buffer.data(), size_t(m_buffer.size()), failed);
    m_buffer.resize(qsizetype(got));
    m_bufferPos = 0;
    m_recordsAhead = std::max<qint64>(0, m_recordsAhead - records);
    // Kept rather than raised, so that whole records which arrived before the error are still
    // handed out.
    m_readFailed = failed;
}

void RecordFile::read(void *record)
{
    if (!m_reader.isOpen())
        iocodes::raise(iocodes::InvalidHandle);
    if (m_buffer.size() - m_bufferPos < m_recordSize) {
        // Bytes left over here are a cut record: refilling would drop them and start the next
        // record in the wrong place.
        if (m_readFailed || m_bufferPos < m_buffer.size())
            iocodes::raise(iocodes::ReadPastEnd);
        refill();
        if (m_buffer.size() < m_recordSize)
            iocodes::raise(iocodes::ReadPastEnd);
    }
    std::memcpy(record, m_buffer.constData() + m_bufferPos, size_t(m_recordSize));
    m_bufferPos += m_recordSize;
}

void RecordFile::read(void *records, qint64 count, qint64 &done)
{
    done = 0;
    char *out = static_cast<char *>(records);
    // Records already read ahead come first, then the rest straight in.
    for (; done < count && m_buffer.size() - m_bufferPos >= m_recordSize; ++done)
        read(out + done * m_recordSize);
    // Large reads in whole units of direct reads, so that each one after the
    // first starts where such a read may.
    const size_t unit = std::lcm(size_t(m_recordSize), osfile::DirectUnit);
    // At least one unit, or a very large record size would make the block 0. Were DirectUnit 4096,
    // 100-byte records would give a unit of 102400 and blocks of 655 units.
    const size_t block = std::max<size_t>(1, (64 << 20) / unit) * unit;
    while (done < count) {
        if (!m_reader.isOpen())
            iocodes::raise(iocodes::InvalidHandle);
        if (m_readFailed || m_bufferPos < m_buffer.size())
            iocodes::raise(iocodes::ReadPastEnd);
        const size_t wanted = std::min(size_t(count - done) * size_t(m_recordSize), block);
        bool failed = false;
        const size_t got = osfile::readBulk(m_reader, out + done * m_recordSize, wanted, failed);
        // Updated before the raise below, so the caller learns how many whole records arrived.
        done += qint64(got) / m_recordSize;
        m_recordsAhead = std::max<qint64>(0, m_recordsAhead - qint64(got) / m_recordSize);
        if (got < wanted) {
            // The position may now be inside a record, so later reads raise too, until close().
            m_readFailed = true;
            iocodes::raise(iocodes::ReadPastEnd);
        }
    }
}

void RecordFile::write(const void *record)
{
    write(record, 1);
}

void RecordFile::write(const void *records, qint64 count)
{
    if (!m_writer.isOpen())
        iocodes::raise(iocodes::InvalidHandle);
    m_writer.write(static_cast<const char *>(records), size_t(count) * size_t(m_recordSize));
}

void RecordFile::close()
{
    m_reader.reset();
    m_buffer = QByteArray();
    m_bufferPos = 0;
    m_recordsAhead = 0;
    m_readFailed = false;
    // Comes last because commit() may raise: the reading state is already cleared by then, and the
    // failed writer has dropped its save, so closing again does nothing.
    if (m_writer.isOpen())
        m_writer.commit();
}
