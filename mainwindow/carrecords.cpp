#include "mainwindow/carrecords.h"

#include "records/carfile.h"
#include "records/cartexts.h"

CarRecords::CarRecords(qint64 capacity)
    : m_bytes(new char[size_t(capacity) * TElem::Size]), m_capacity(capacity)
{
}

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
