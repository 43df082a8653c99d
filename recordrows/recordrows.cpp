// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "recordrows/recordrows.h"

#include "base/exceptions.h"
#include "grid/tstringgrid.h"
#include "gridstorage/cellrow.h"
#include "gridstorage/permutedsource.h"
#include "gridstorage/rowstore.h"
#include "recordrows/cellrule.h"
#include "recordrows/loadedrecords.h"
#include "records/carfile.h"
#include "records/cartexts.h"

#include <memory>
#include <new>
#include <vector>

namespace recordrows {

void recordToRow(TStringGrid &grid, int r, const TElem &record)
{
    const cartexts::RecordTexts texts(record);
    grid.setRowCells(r, texts.cells());
}

TElem rowToRecord(const TStringGrid &grid, int r)
{
    // Read in column order, so the first cell outside the grid is the one
    // reported.
    const QByteArrayView texts[] = {grid.cellView(0, r), grid.cellView(1, r), grid.cellView(2, r),
                                    grid.cellView(3, r), grid.cellView(4, r)};
    return cartexts::fromTexts(texts);
}

void loadRecords(TStringGrid &grid, CarFile &file, qint64 count)
{
    if (grid.ColCount() != cartexts::Columns) {
        // The one-column grid left by a row count below 1: row by row, so
        // that the first record's second column raises the grid's error.
        grid.setRowCount(count + 1);
        for (qint64 k = 0; k < count; ++k)
            recordToRow(grid, int(k + 1), file.read());
        return;
    }
    grid.ensureRoomFor(count + 1, count * TElem::Size);
    std::shared_ptr<LoadedRecords> records;
    try {
        records = std::make_shared<LoadedRecords>(count);
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory();
    }
    grid.setRowCount(count + 1);
    try {
        records->read(file);
    } catch (...) {
        grid.setRowSource(1, records, int(records->rowCount()));
        throw;
    }
    grid.setRowSource(1, records, int(count));
}

namespace {

// Save's walk over the data rows: runs of loaded rows are written straight
// from their records, and every other row is converted into a block of
// about 1 MB that is written whole, as loaded records are: a record at a
// time through the file layer costs several times the conversion itself.
class SaveWalk final : public RowStore::RunVisitor
{
public:
    SaveWalk(const RowStore &rows, CarFile &file) : m_rows(rows), m_file(file) {}

    bool run(int row, const RowSource &source, qsizetype sourceRow, int rows) override
    {
        upTo(row);
        if (const auto *records = dynamic_cast<const LoadedRecords *>(&source)) {
            flush();
            records->write(m_file, sourceRow, rows);
        } else if (const auto *sorted = dynamic_cast<const PermutedSource *>(&source)) {
            sortedRun(row, *sorted, sourceRow, rows);
        } else {
            for (int r = row; r < row + rows; ++r)
                single(r, nullptr);
        }
        m_next = row + rows;
        return false;
    }
    // Rows of a sorted table: its records in their new order, a list of
    // them at a time; rows whose record is not shown as it is, through
    // their texts.
    void sortedRun(int row, const PermutedSource &sorted, qsizetype sourceRow, int rows)
    {
        std::vector<qsizetype> picked;
        const LoadedRecords *from = nullptr;
        const auto writePicked = [&] {
            if (from && !picked.empty())
                from->write(m_file, picked);
            picked.clear();
        };
        // The part of the last row, and its records, looked up once for a
        // run of rows from it.
        size_t lastPart = size_t(-1);
        const LoadedRecords *partRecords = nullptr;
        for (int k = 0; k < rows; ++k) {
            const auto [part, offset] = sorted.locate(sorted.partsRow(sourceRow + k));
            const PermutedSource::Part &p = sorted.parts()[part];
            if (part != lastPart) {
                lastPart = part;
                partRecords =
                    p.emptied ? nullptr : dynamic_cast<const LoadedRecords *>(p.source.get());
            }
            if (!partRecords) {
                writePicked();
                single(row + k, nullptr);
                continue;
            }
            if (partRecords != from || picked.size() >= (1 << 14)) {
                writePicked();
                from = partRecords;
            }
            if (picked.empty())
                flush(); // the converted rows before these records
            picked.push_back(p.first + offset);
            m_next = row + k + 1;
        }
        writePicked();
    }
    bool single(int row, const char *own) override
    {
        upTo(row);
        QByteArrayView texts[cartexts::Columns];
        if (own)
            cellrow::cells(own, cartexts::Columns, texts);
        else
            m_rows.rowTexts(row, texts);
        add(cartexts::fromTexts(texts));
        m_next = row + 1;
        return false;
    }
    // Rows up to `row` that the walk passed over, which are empty (and
    // raise, as an empty number is no integer).
    void upTo(int row)
    {
        const QByteArrayView none[cartexts::Columns];
        for (; m_next < row; ++m_next)
            add(cartexts::fromTexts(none));
    }
    // The data row being converted when a conversion raised.
    int next() const { return m_next; }
    void flush()
    {
        if (m_filled)
            m_file.writeBytes(m_block.get(), m_filled);
        m_filled = 0;
    }

private:
    static constexpr qsizetype Block = (1 << 20) / TElem::Size;

    void add(const TElem &record)
    {
        record.toBytes(m_block.get() + m_filled * TElem::Size);
        if (++m_filled == Block)
            flush();
    }

    const RowStore &m_rows;
    CarFile &m_file;
    std::unique_ptr<char[]> m_block = std::make_unique_for_overwrite<char[]>(Block * TElem::Size);
    qsizetype m_filled = 0;
    int m_next = 0;
};

} // namespace

void saveRows(const TStringGrid &grid, CarFile &file, int last, QPoint *refused)
{
    if (grid.ColCount() == cartexts::Columns && grid.dataRowCount() == grid.RowCount() - 1) {
        // Grid rows 1 .. last are data rows 0 .. last - 1.
        SaveWalk walk(grid.dataRows(), file);
        try {
            grid.dataRows().forEachRun(0, last, walk);
            walk.upTo(last);
        } catch (const EConvertError &) {
            if (refused)
                *refused = QPoint(cellrule::firstRefused(grid, walk.next() + 1), walk.next() + 1);
            throw;
        }
        walk.flush();
        return;
    }
    // A grid of another shape: row by row, so that the first cell it does
    // not have raises the grid's error.
    for (int r = 1; r <= last; ++r)
        file.write(rowToRecord(grid, r));
}

} // namespace recordrows
