#include "find/replaceall.h"

#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "grid/tstringgrid.h"

#include <QVarLengthArray>

#include <new>
#include <vector>

std::optional<qint64> replaceAll(TStringGrid &grid, const CellMatch &match, QByteArrayView with,
                                 const TableSearch::Progress &progress)
{
    // The rows first, so that a stop leaves the table as it was.
    std::vector<int> rows;
    TableSearch search(grid.dataRows(), match, progress);
    const bool done = search.forEachRow([&](int row) {
        if (rows.size() == rows.capacity()) {
            const size_t more = std::max<size_t>(1024, rows.size());
            memorybudget::require(qint64(more * sizeof(int)));
            try {
                rows.reserve(rows.size() + more);
            } catch (const std::bad_alloc &) {
                throw EOutOfMemory();
            }
        }
        rows.push_back(row);
    });
    if (!done)
        return std::nullopt;
    // Each row's texts, the matching ones replaced, written back as one.
    const int firstRow = grid.RowCount() - grid.dataRowCount();
    for (int &row : rows)
        row += firstRow;
    QVarLengthArray<QByteArray, 8> replaced(grid.ColCount());
    qint64 changed = 0;
    grid.record([&] {
        grid.setRowsCells(rows, [&](int row, QByteArrayView *texts) {
            grid.dataRows().rowTexts(row - firstRow, texts);
            int cells = 0;
            for (int c = 0; c < replaced.size(); ++c)
                if (match.replace(texts[c], with, replaced[c]) && replaced[c] != texts[c]) {
                    texts[c] = replaced[c];
                    ++cells;
                }
            changed += cells;
            return cells > 0;
        });
    });
    return changed;
}
