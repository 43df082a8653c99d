#include "find/replaceall.h"

#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "grid/tstringgrid.h"

#include <new>
#include <utility>
#include <vector>

std::optional<qint64> replaceAll(TStringGrid &grid, const CellMatch &match, QByteArrayView with,
                                 const TableSearch::Progress &progress)
{
    // The rows and their matching columns first, so that a stop leaves the
    // table as it was.
    using Match = std::pair<int, std::uint64_t>;
    std::vector<Match> matches;
    TableSearch search(grid.dataRows(), match, progress);
    const bool done = search.forEachRow([&](int row, std::uint64_t columns) {
        if (matches.size() == matches.capacity()) {
            const size_t more = std::max<size_t>(1024, matches.size());
            memorybudget::require(qint64(more * sizeof(Match)));
            try {
                matches.reserve(matches.size() + more);
            } catch (const std::bad_alloc &) {
                throw EOutOfMemory();
            }
        }
        matches.emplace_back(row, columns);
    });
    if (!done)
        return std::nullopt;
    const int firstRow = grid.RowCount() - grid.dataRowCount();
    qint64 changed = 0;
    grid.record([&] {
        for (const auto &[row, columns] : matches)
            for (int c = 0; c < grid.ColCount(); ++c) {
                if (!(columns >> c & 1))
                    continue;
                const QByteArray text = match.replaced(grid.cellView(c, firstRow + row), with);
                if (text != grid.cellView(c, firstRow + row)) {
                    grid.setCells(c, firstRow + row, text);
                    ++changed;
                }
            }
    });
    return changed;
}
