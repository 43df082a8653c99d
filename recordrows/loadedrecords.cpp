// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "recordrows/loadedrecords.h"

#include "gridstorage/cellmatch.h"
#include "records/carfile.h"
#include "records/cartexts.h"
#include "records/integertext.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace {

// Turns the null block of a failed allocation into std::bad_alloc, so a LoadedRecords that exists
// has its whole buffer.
pagememory::Block allocate(qint64 records)
{
    pagememory::Block bytes = pagememory::allocateBlock(std::size_t(records) * TElem::Size);
    if (!bytes)
        throw std::bad_alloc();
    return bytes;
}

// A stored record's text fields (make and model, colour, plate) as a grid
// shows them, in place.
std::array<QByteArrayView, 3> storedTexts(const char *record)
{
    using cartexts::storedText;
    // The fields' offsets and capacities come from TElem itself, so the views follow its layout.
    // They point into the record and copy nothing.
    return {storedText(record + offsetof(TElem, MakeModel), sizeof(TElem::MakeModel.chars)),
            storedText(record + offsetof(TElem, Colour), sizeof(TElem::Colour.chars)),
            storedText(record + offsetof(TElem, Plate), sizeof(TElem::Plate.chars))};
}

// A stored record's number field at `offset` as its decimal text.
QByteArrayView storedNumber(const char *record, size_t offset, char (&text)[12])
{
    // The returned view points into the caller's `text`, which has to outlive it.
    return integertext::IntToStr(qFromLittleEndian<qint32>(record + offset), text);
}

} // namespace

// rowCount() stays 0 after this, although the buffer has its full size: rows count as loaded only
// once read() has filled them.
LoadedRecords::LoadedRecords(qint64 capacity) : m_bytes(allocate(capacity)), m_capacity(capacity) {}

void LoadedRecords::rowTexts(qsizetype row, RowTexts &texts) const
{
    // Straight from the stored bytes, which storedText() cuts already.
    const char *record = m_bytes.get() + row * TElem::Size;
    const auto [makeModel, colour, plate] = storedTexts(record);
    // Twelve characters hold the longest number, "-2147483648", which has eleven. Each number
    // needs a buffer of its own, as both views are in use during the loop below.
    char horsepower[12];
    char weight[12];
    // The list is in column order, which differs from the record's: there both numbers sit between
    // the make and model and the colour, here too, but as texts.
    for (const QByteArrayView cell :
         {makeModel, storedNumber(record, offsetof(TElem, Horsepower), horsepower),
          storedNumber(record, offsetof(TElem, Weight), weight), colour, plate})
        texts.appendCut(cell);
}

bool LoadedRecords::number(qsizetype row, int column, std::int32_t &value) const
{
    // Text columns leave `value` untouched.
    if (column != 1 && column != 2)
        return false;
    const size_t offset = column == 1 ? offsetof(TElem, Horsepower) : offsetof(TElem, Weight);
    value = qFromLittleEndian<qint32>(m_bytes.get() + row * TElem::Size + offset);
    return true;
}

qint64 LoadedRecords::bytesPerRow() const
{
    return TElem::Size;
}

qsizetype LoadedRecords::findRow(qsizetype first, qsizetype end, const CellMatch &match) const
{
    // `end` is the answer for "not found" throughout, as it is one past the last row searched.
    if (!match.canMatch())
        return end;
    const auto textMatches = [&match](const char *record) {
        const std::array<QByteArrayView, 3> texts = storedTexts(record);
        return std::any_of(texts.begin(), texts.end(),
                           [&match](QByteArrayView text) { return match.matches(text); });
    };
    const char *records = m_bytes.get() + first * TElem::Size;
    // Without a possible match in a decimal text, the number fields need no conversion and the
    // three text fields decide alone.
    if (!match.canMatchDecimal()) {
        // The records' bytes looked over at once, and only a record where
        // the text may begin read field by field.
        const QByteArrayView all(records, (end - first) * TElem::Size);
        // `from` is at the start of a record on every pass, so no record is entered halfway.
        for (qsizetype from = 0; from < all.size();) {
            const char *at = match.likelyAt(all.sliced(from));
            if (!at)
                return end;
            // The division rounds down to the record that holds the hit: one 5 bytes into the
            // third record gives row 2, counted from `first`.
            const qsizetype row = (at - records) / TElem::Size;
            // A hit is only a candidate: it may lie in a length byte, in a number or past the end
            // of a text, so the fields are compared properly.
            if (textMatches(records + row * TElem::Size))
                return first + row;
            // This record has been checked in full, so the search goes on at the next one. After
            // the last record `from` equals the size and the loop ends.
            from = (row + 1) * TElem::Size;
        }
        return end;
    }
    const char *record = records;
    for (qsizetype row = first; row < end; ++row, record += TElem::Size) {
        if (textMatches(record))
            return row;
        // Reached only when no text field matched, which saves the conversions for rows already
        // found.
        for (const size_t at : {offsetof(TElem, Horsepower), offsetof(TElem, Weight)}) {
            char text[12];
            if (match.matches(storedNumber(record, at, text)))
                return row;
        }
    }
    return end;
}

void LoadedRecords::read(CarFile &file)
{
    // The count is passed by reference straight to m_loaded, so the records read before an
    // exception are still counted when loadRecords() asks for rowCount() in its handler.
    file.readBytes(m_bytes.get(), m_capacity, m_loaded);
}

void LoadedRecords::write(CarFile &file, std::span<const qsizetype> records) const
{
    constexpr qsizetype Block = (1 << 20) / TElem::Size;
    const auto block = std::make_unique_for_overwrite<char[]>(Block * TElem::Size);
    for (size_t done = 0; done < records.size();) {
        // The last block may be shorter: Block + 5 records go out as Block and then 5. An empty
        // list writes nothing.
        const qsizetype n = std::min(Block, qsizetype(records.size() - done));
        // The records may lie anywhere in the buffer, so they are converted one by one into
        // neighbouring places of the block.
        for (qsizetype k = 0; k < n; ++k)
            cartexts::canonicalBytes(m_bytes.get() + records[done + size_t(k)] * TElem::Size,
                                     block.get() + k * TElem::Size, 1);
        file.writeBytes(block.get(), n);
        done += size_t(n);
    }
}

void LoadedRecords::write(CarFile &file, qsizetype first, qsizetype count) const
{
    // Converted a block of about 1 MB at a time, which the file layer
    // writes as it is, and which stays in the processor's cache meanwhile.
    constexpr qsizetype Block = (1 << 20) / TElem::Size;
    const auto records = std::make_unique_for_overwrite<char[]>(Block * TElem::Size);
    const char *stored = m_bytes.get() + first * TElem::Size;
    for (qsizetype done = 0; done < count;) {
        const qsizetype n = std::min(Block, count - done);
        // Neighbouring records need no gathering, so one call converts the whole block.
        cartexts::canonicalBytes(stored, records.get(), n);
        stored += n * TElem::Size;
        file.writeBytes(records.get(), n);
        done += n;
    }
}
