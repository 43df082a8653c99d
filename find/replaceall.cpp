#include "find/replaceall.h"

#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "grid/tstringgrid.h"

#include <QVarLengthArray>

#include <new>
#include <vector>

namespace {

// Rows written between two looks at the progress.
constexpr qint64 ProgressRows = 4096;

} // namespace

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
    // Each row's texts, the matching ones replaced, written back as one
    // step. A stop while they are written takes the changes back before
    // the step is kept, so the history is left as it was too.
    struct Stopped
    {
    };
    const int firstRow = grid.RowCount() - grid.dataRowCount();
    for (int &row : rows)
        row += firstRow;
    const QRect selected = grid.selectedArea();
    QVarLengthArray<QByteArray, 8> replaced(grid.ColCount());
    qint64 changed = 0;
    qint64 written = 0;
    bool stopped = false;
    grid.record([&] {
        try {
            grid.setRowsCells(rows, [&](int row, QByteArrayView *texts) {
                // Before the texts are read: the progress lets the window
                // paint, which reads other rows.
                if (++written % ProgressRows == 0 && progress &&
                    !progress(written, qint64(rows.size())))
                    throw Stopped();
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
        } catch (const Stopped &) {
            stopped = true;
            grid.history().revertRecording();
        }
    });
    if (!stopped)
        return changed;
    // The selection is put back as it was when the stop came.
    if (!selected.isEmpty())
        grid.selectCells(selected.left(), selected.top(), selected.right(), selected.bottom());
    return std::nullopt;
}
