// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "baseline.h"

#include "base/codepage.h"
#include "records/telem.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Reads, writes, formats and parses the table's fixed-size records with plain loops and system
// calls, as a yardstick for the program's own times. bufferRead() and bareFormat() return their
// memory in move-only owners, which release it with the call that matches how it was obtained.
// Both writers end in writeSynced(), which returns only once the file is synced. bareFormat() and
// bareParse() share one pair of lookup tables, so no cell needs a converter call. A failure to
// open, read, write or sync ends the process through qFatal().
void writeSynced(const char *data, size_t size, const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t done = 0;
    // write() may take fewer bytes than asked, so each pass goes on from done, with at most 1 MiB
    // a call. A failed open skips the loop and is caught by the check below it.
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

// The source's pointer becomes null, so its destructor skips munmap() and the pages are released
// once. Its m_size is left as it was and means nothing without m_data.
FileBuffer::FileBuffer(FileBuffer &&other) noexcept
    : lengths(other.lengths), m_data(std::exchange(other.m_data, nullptr)), m_size(other.m_size)
{
}

// Swapping passes this object's old mapping to other, whose destructor then unmaps it.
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
    // mmap() refuses a length of zero, so an empty file still gets a one-byte mapping. The read
    // loop uses the real size and then reads nothing.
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
    // Only whole records count: with 120 bytes, at takes 0 and 56, and the last 8 bytes are left
    // out. Offsets 0, 40 and 48 hold the length bytes of the three texts.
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
        // Copies the bytes into a string of the row's own, as e lasts for one pass only.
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
        // from_chars() leaves its target unchanged when the text does not start with a number, so
        // an empty string keeps whatever the new TElem held.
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

BareText::BareText(BareText &&other) noexcept
    : size(other.size), m_data(std::exchange(other.m_data, nullptr))
{
}

// The old buffer moves into other and is freed with it. Assigning a temporary BareText() therefore
// frees the buffer at the end of that statement.
BareText &BareText::operator=(BareText &&other) noexcept
{
    std::swap(size, other.size);
    std::swap(m_data, other.m_data);
    return *this;
}

BareText::~BareText()
{
    std::free(m_data);
}

namespace {

// Each code page byte's UTF-8 form, and the code page byte of each BMP
// character ("?" where it has none); made before any clock starts.
struct Utf8Tables
{
    std::array<std::string, 256> toUtf8;
    std::vector<char> fromUnicode = std::vector<char>(0x10000, '?');

    Utf8Tables()
    {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString u = codepage::toUnicode(QByteArrayView(&byte, 1));
            toUtf8[size_t(b)] = u.toUtf8().toStdString();
            // Indexed by UTF-16 unit, hence the 0x10000 entries. If two bytes decode to the same
            // character, the higher byte wins.
            fromUnicode[u.at(0).unicode()] = byte;
        }
    }
};

const Utf8Tables &utf8Tables()
{
    // Built on the first call and shared by all later ones.
    static const Utf8Tables tables;
    return tables;
}

// Writes at out and returns the new end, which the caller passes on to the next write. It checks
// no bounds, so the caller must have room for the longest form of each byte. A Windows-1250
// "fehér" takes 5 bytes in and 6 out, as é becomes two.
char *appendUtf8(char *out, QByteArrayView text, const Utf8Tables &t)
{
    if (const void *zero = std::memchr(text.data(), 0, size_t(text.size())))
        text = text.first(static_cast<const char *>(zero) - text.data());
    for (const char c : text) {
        if (uchar(c) < 0x80) {
            *out++ = c;
        } else {
            const std::string &u = t.toUtf8[uchar(c)];
            std::memcpy(out, u.data(), u.size());
            out += u.size();
        }
    }
    return out;
}

} // namespace

BareText bareFormat(const QByteArray &records)
{
    const Utf8Tables &t = utf8Tables();
    const qsizetype n = records.size() / TElem::Size;
    // Texts of 30 + 11 + 11 + 7 + 7 bytes at 3 bytes each at the most, and
    // 6 separators; untouched pages cost nothing.
    constexpr qsizetype MaxRow = 66 * 3 + 6;
    BareText text;
    // The extra byte keeps the request above zero when there are no records.
    text.m_data = static_cast<char *>(std::malloc(size_t(n * MaxRow + 1)));
    char *out = text.m_data;
    for (qsizetype i = 0; i < n; ++i) {
        const TElem e = TElem::fromBytes(records.constData() + i * TElem::Size);
        out = appendUtf8(out, e.MakeModel.text(), t);
        *out++ = '\t';
        // The longest 32-bit number, -2147483648, has 11 characters, so 12 are enough. to_chars()
        // adds no terminating zero, and its ptr is where the next separator goes.
        out = std::to_chars(out, out + 12, e.Horsepower).ptr;
        *out++ = '\t';
        out = std::to_chars(out, out + 12, e.Weight).ptr;
        *out++ = '\t';
        out = appendUtf8(out, e.Colour.text(), t);
        *out++ = '\t';
        out = appendUtf8(out, e.Plate.text(), t);
        *out++ = '\r';
        *out++ = '\n';
    }
    text.size = out - text.m_data;
    return text;
}

// Cells under 128 bytes and well-formed UTF-8 ending in a line break, as
// the benchmark's texts are.
std::vector<std::unique_ptr<char[]>> bareParse(QByteArrayView utf8)
{
    const Utf8Tables &t = utf8Tables();
    std::vector<std::unique_ptr<char[]>> rows;
    std::vector<char> row;
    const auto *p = reinterpret_cast<const uchar *>(utf8.data());
    const uchar *const end = p + utf8.size();
    // An index and not a pointer, because push_back() may move the row's storage. "ab", TAB, "c"
    // and a line break give the five bytes 2 a b 1 c, with length going from 0 to 3 at the TAB. An
    // empty cell is a lone zero byte.
    qsizetype length = 0; // where the current cell's length byte is
    row.push_back(0);
    while (p < end) {
        const uchar b = *p++;
        if (b == '\t') {
            length = qsizetype(row.size());
            row.push_back(0);
        } else if (b == '\r' || b == '\n') {
            // CR LF ends one row, not two; a lone CR or LF ends a row as well.
            if (b == '\r' && p < end && *p == '\n')
                ++p;
            auto kept = std::make_unique<char[]>(row.size());
            std::memcpy(kept.get(), row.data(), row.size());
            rows.push_back(std::move(kept));
            row.assign(1, 0);
            length = 0;
        } else {
            char32_t u = b;
            if (b >= 0xE0 && p + 1 < end) {
                // p is already past the lead byte, so p[0] and p[1] are the continuation bytes. E2
                // 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC, the euro sign.
                u = char32_t(b & 0x0F) << 12 | char32_t(p[0] & 0x3F) << 6 | (p[1] & 0x3F);
                p += 2;
            } else if (b >= 0xC0 && p < end) {
                u = char32_t(b & 0x1F) << 6 | (*p++ & 0x3F);
            }
            row.push_back(u < 0x10000 ? t.fromUnicode[u] : '?');
            // Counts code page bytes, one for each decoded character, not the UTF-8 bytes read.
            ++row[size_t(length)];
        }
    }
    return rows;
}
