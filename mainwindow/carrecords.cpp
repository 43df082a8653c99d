/*
 * Keeps a table's records as raw file bytes in one block and decodes a record only when its row is
 * asked for. Saving passes each record through cartexts::canonicalBytes() on its way to the file.
 */
#include "mainwindow/carrecords.h"

#include "records/carfile.h"
#include "records/cartexts.h"

#include <algorithm>
#include <new>

namespace {

// Reads into page-aligned memory are copied faster by the kernel.
constexpr size_t Page = 4096;

char *allocate(qint64 records)
{
    // The size is rounded up to a multiple of the alignment: 5000 bytes become 8192, and zero
    // records still take one page. The memory starts uninitialised, so a record must be loaded
    // before it is decoded.
    const size_t bytes = (size_t(records) * TElem::Size + Page - 1) / Page * Page;
    char *memory = static_cast<char *>(std::aligned_alloc(Page, std::max(bytes, Page)));
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

} // namespace

CarRecords::CarRecords(qint64 capacity) : m_bytes(allocate(capacity)), m_capacity(capacity) {}

void CarRecords::rowTexts(qsizetype row, RowTexts &texts) const
{
    const TElem record = TElem::fromBytes(m_bytes.get() + row * TElem::Size);
    const cartexts::RecordTexts cells(record);
    for (const QByteArrayView cell : cells.cells())
        texts.append(cell);
}

void CarRecords::read(CarFile &file)
{
    file.readBytes(m_bytes.get(), m_capacity, m_loaded);
}

void CarRecords::write(CarFile &file, qsizetype first, qsizetype count) const
{
    char record[TElem::Size];
    const char *stored = m_bytes.get() + first * TElem::Size;
    for (qsizetype i = 0; i < count; ++i, stored += TElem::Size) {
        cartexts::canonicalBytes(stored, record);
        file.writeBytes(record);
    }
}
