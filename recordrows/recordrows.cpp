#include "recordrows/recordrows.h"

#include "base/exceptions.h"
#include "grid/tstringgrid.h"
#include "gridstorage/permutedsource.h"
#include "recordrows/loadedrecords.h"
#include "records/carfile.h"
#include "records/cartexts.h"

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

// Rows of a sorted table: its records in their new order, a block at a
// time; rows whose record is not shown as it is, through their texts.
int saveSorted(const TStringGrid &grid, CarFile &file, int r, const PermutedSource &sorted,
               const RowStore::SourceRun &run)
{
    std::vector<qsizetype> rows;
    const LoadedRecords *from = nullptr;
    const auto flush = [&] {
        if (from && !rows.empty())
            from->write(file, rows);
        rows.clear();
    };
    // The part of the last row, and its records, looked up once for a run
    // of rows from it.
    size_t lastPart = size_t(-1);
    const LoadedRecords *partRecords = nullptr;
    for (int k = 0; k < run.rows; ++k) {
        const auto [part, offset] = sorted.locate(sorted.partsRow(run.sourceRow + k));
        const PermutedSource::Part &p = sorted.parts()[part];
        if (part != lastPart) {
            lastPart = part;
            partRecords = p.emptied ? nullptr : dynamic_cast<const LoadedRecords *>(p.source.get());
        }
        const LoadedRecords *records = partRecords;
        if (!records) {
            flush();
            file.write(rowToRecord(grid, r + k));
            continue;
        }
        if (records != from || rows.size() >= (1 << 14)) {
            flush();
            from = records;
        }
        rows.push_back(p.first + offset);
    }
    flush();
    return r + run.rows;
}

} // namespace

void saveRows(const TStringGrid &grid, CarFile &file, int last)
{
    for (int r = 1; r <= last;) {
        // The same bytes that converting the row's texts would give.
        const RowStore::SourceRun run = grid.sourceRun(r);
        if (const auto *records = dynamic_cast<const LoadedRecords *>(run.source)) {
            records->write(file, run.sourceRow, run.rows);
            r += run.rows;
        } else if (const auto *sorted = dynamic_cast<const PermutedSource *>(run.source)) {
            r = saveSorted(grid, file, r, *sorted, run);
        } else {
            file.write(rowToRecord(grid, r));
            ++r;
        }
    }
}

} // namespace recordrows
