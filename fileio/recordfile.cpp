#include "fileio/recordfile.h"

#include "fileio/iocodes.h"
#include "fileio/protectedlinks.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

constexpr qint64 ReadAheadBytes = 1 << 20;
// Less than this is read in one piece: a second thread would cost more
// than it saves.
constexpr std::size_t SplitBytes = 8 << 20;

// Reads `size` bytes from `offset` on into `out`, in two halves at once
// where there are many: each thread copies half of the pages and takes
// half of their page faults, which in one thread take longer than the
// disk. Returns the bytes read from the start on, all of them unless the
// file ends first or a read fails.
std::size_t readInHalves(const osfile::Handle &h, qint64 offset, char *out, std::size_t size)
{
    bool failed = false;
    if (size < SplitBytes)
        return osfile::readAt(h, offset, out, size, failed);
    const std::size_t half = size / 2;
    std::size_t secondGot = 0;
    const auto second = [&] {
        bool secondFailed = false;
        secondGot = osfile::readAt(h, offset + qint64(half), out + half, size - half, secondFailed);
    };
    std::thread reader;
    try {
        reader = std::thread(second);
    } catch (const std::system_error &) {
        // No thread to be had: one after the other.
    }
    const std::size_t firstGot = osfile::readAt(h, offset, out, half, failed);
    if (reader.joinable())
        reader.join();
    else if (firstGot == half)
        second();
    return firstGot < half ? firstGot : half + secondGot;
}

} // namespace

RecordFile::RecordFile(int recordSize) : m_recordSize(recordSize) {}

void RecordFile::assign(const QString &name)
{
    close();
    m_path = osfile::encodeName(name);
}

void RecordFile::reset()
{
    close();
    iocodes::checkName(m_path);
    osfile::Status status;
    m_reader = osfile::openExclusive(resolveProtectedLinks(m_path), status);
}

void RecordFile::rewrite()
{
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
    const qint64 records =
        std::clamp<qint64>(m_recordsAhead, 1, std::max<qint64>(1, ReadAheadBytes / m_recordSize));
    m_buffer.resize(records * m_recordSize);
    bool failed = false;
    const size_t got = osfile::read(m_reader, m_buffer.data(), size_t(m_buffer.size()), failed);
    m_buffer.resize(qsizetype(got));
    m_bufferPos = 0;
    m_recordsAhead = std::max<qint64>(0, m_recordsAhead - records);
    m_readFailed = failed;
}

void RecordFile::read(void *record)
{
    if (!m_reader.isOpen())
        iocodes::raise(iocodes::InvalidHandle);
    if (m_buffer.size() - m_bufferPos < m_recordSize) {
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
    if (done == count)
        return;
    if (!m_reader.isOpen())
        iocodes::raise(iocodes::InvalidHandle);
    if (m_readFailed || m_bufferPos < m_buffer.size())
        iocodes::raise(iocodes::ReadPastEnd);
    qint64 here = 0;
    qint64 end = 0;
    if (!osfile::positionAndSize(m_reader, here, end))
        osfile::raiseLast();
    const std::size_t wanted = std::size_t(count - done) * std::size_t(m_recordSize);
    const std::size_t got = readInHalves(m_reader, here, out + done * m_recordSize, wanted);
    done += qint64(got) / m_recordSize;
    m_recordsAhead = std::max<qint64>(0, m_recordsAhead - qint64(got) / m_recordSize);
    // Where a plain read of as many bytes would have left it.
    if (!osfile::setPosition(m_reader, here + qint64(got)))
        osfile::raiseLast();
    if (got < wanted) {
        m_readFailed = true;
        iocodes::raise(iocodes::ReadPastEnd);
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
    if (m_writer.isOpen())
        m_writer.commit();
}
