#include "recordrows/loadedrecords.h"

#include "records/carfile.h"
#include "records/cartexts.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Reads into page-aligned memory are copied faster by the kernel.
char *allocate(qint64 records, std::align_val_t page)
{
    const size_t bytes = std::max<size_t>(size_t(records) * TElem::Size, 1);
    return static_cast<char *>(::operator new[](bytes, page));
}

} // namespace

LoadedRecords::LoadedRecords(qint64 capacity)
    : m_bytes(allocate(capacity, Page)), m_capacity(capacity)
{
}

void LoadedRecords::rowTexts(qsizetype row, RowTexts &texts) const
{
    const TElem record = TElem::fromBytes(m_bytes.get() + row * TElem::Size);
    const cartexts::RecordTexts cells(record);
    for (const QByteArrayView cell : cells.cells())
        texts.append(cell);
}

qint64 LoadedRecords::bytesPerRow() const
{
    return TElem::Size;
}

void LoadedRecords::read(CarFile &file)
{
    file.readBytes(m_bytes.get(), m_capacity, m_loaded);
}

void LoadedRecords::write(CarFile &file, qsizetype first, qsizetype count) const
{
    // Converted a block at a time, so the file layer sees few large writes.
    constexpr qsizetype Block = 1024;
    const auto records = std::make_unique<char[]>(Block * TElem::Size);
    const char *stored = m_bytes.get() + first * TElem::Size;
    for (qsizetype done = 0; done < count;) {
        const qsizetype n = std::min(Block, count - done);
        for (qsizetype i = 0; i < n; ++i, stored += TElem::Size)
            cartexts::canonicalBytes(stored, records.get() + i * TElem::Size);
        file.writeBytes(records.get(), n);
        done += n;
    }
}
