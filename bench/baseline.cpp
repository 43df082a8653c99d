#include "baseline.h"

#include "records/telem.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

void writeSynced(const char *data, size_t size, const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t done = 0;
    while (fd >= 0 && done < size) {
        const ssize_t n = ::write(fd, data + done, std::min<size_t>(size - done, 1 << 20));
        if (n <= 0)
            break;
        done += size_t(n);
    }
    if (fd < 0 || done != size || ::fsync(fd) != 0)
        qFatal("cannot write %s", qPrintable(path));
    ::close(fd);
}

} // namespace

FileBuffer::~FileBuffer()
{
    if (m_data)
        ::munmap(m_data, m_size);
}

FileBuffer::FileBuffer(FileBuffer &&other) noexcept
    : lengths(other.lengths), m_data(std::exchange(other.m_data, nullptr)), m_size(other.m_size)
{
}

FileBuffer &FileBuffer::operator=(FileBuffer &&other) noexcept
{
    std::swap(lengths, other.lengths);
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    return *this;
}

FileBuffer bufferRead(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        qFatal("cannot read %s", qPrintable(path));
    FileBuffer result;
    result.m_size = std::max<size_t>(1, size_t(st.st_size));
    // Fresh pages, as a large allocation gets them, whatever the heap holds.
    result.m_data =
        ::mmap(nullptr, result.m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (result.m_data == MAP_FAILED)
        qFatal("no memory for %s", qPrintable(path));
    char *buffer = static_cast<char *>(result.m_data);
    const size_t size = size_t(st.st_size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, std::min<size_t>(size - done, 8 << 20));
        if (n <= 0)
            qFatal("cannot read %s", qPrintable(path));
        done += size_t(n);
    }
    ::close(fd);
    for (size_t at = 0; at + TElem::Size <= size; at += TElem::Size)
        result.lengths += uchar(buffer[at]) + uchar(buffer[at + 40]) + uchar(buffer[at + 48]);
    return result;
}

void syncedWrite(const QByteArray &bytes, const QString &path)
{
    writeSynced(bytes.constData(), size_t(bytes.size()), path);
}

std::vector<BareRow> bareRead(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    const QByteArray bytes = f.readAll();
    const qsizetype n = bytes.size() / TElem::Size;
    std::vector<BareRow> rows(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const TElem e = TElem::fromBytes(bytes.constData() + i * TElem::Size);
        BareRow &r = rows[size_t(i)];
        const auto text = [](QByteArrayView v) { return std::string(v.data(), size_t(v.size())); };
        r.makeModel = text(e.MakeModel.text());
        r.horsepower = std::to_string(e.Horsepower);
        r.weight = std::to_string(e.Weight);
        r.colour = text(e.Colour.text());
        r.plate = text(e.Plate.text());
    }
    return rows;
}

void bareWrite(const std::vector<BareRow> &rows, const QString &path)
{
    std::vector<char> buffer(rows.size() * TElem::Size);
    char *out = buffer.data();
    for (const BareRow &r : rows) {
        TElem e;
        e.MakeModel.setText(QByteArrayView(r.makeModel.data(), qsizetype(r.makeModel.size())));
        std::from_chars(r.horsepower.data(), r.horsepower.data() + r.horsepower.size(),
                        e.Horsepower);
        std::from_chars(r.weight.data(), r.weight.data() + r.weight.size(), e.Weight);
        e.Colour.setText(QByteArrayView(r.colour.data(), qsizetype(r.colour.size())));
        e.Plate.setText(QByteArrayView(r.plate.data(), qsizetype(r.plate.size())));
        e.toBytes(out);
        out += TElem::Size;
    }
    writeSynced(buffer.data(), buffer.size(), path);
}
