// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "find/replaceall.h"

#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "grid/tstringgrid.h"

#include <QVarLengthArray>

#include <algorithm>
#include <new>
#include <span>
#include <vector>

namespace {

// Rows written between two looks at the progress.
constexpr size_t ProgressRows = 1 << 14;

} // namespace

std::optional<qint64> replaceAll(TStringGrid &grid, const CellMatch &match, QByteArrayView with,
                                 const TableSearch::Progress &progress, ReplaceTally *tally)
{
    // Each matching row's new texts made as the search finds it, while its
    // texts are at hand, but only written once the search is done, so that
    // a stop leaves the table as it was.
    const RowStore &rows = grid.dataRows();
    std::vector<RowStore::MadeRow> made;
    QVarLengthArray<QByteArrayView, 8> texts(rows.columnCount());
    QVarLengthArray<QByteArray, 8> replaced(rows.columnCount());
    qint64 changed = 0;
    memorybudget::Allowance allowance;
    TableSearch search(rows, match, progress);
    const bool done = search.forEachRow([&](int row) {
        rows.rowTexts(row, texts.data());
        int cells = 0;
        for (int c = 0; c < texts.size(); ++c) {
            if (!match.replace(texts[c], with, replaced[c]))
                continue;
            if (tally)
                ++tally->matched;
            if (replaced[c] != texts[c]) {
                texts[c] = replaced[c];
                ++cells;
                if (tally && tally->kept && !tally->kept(c, replaced[c]))
                    ++tally->notKept;
            }
        }
        if (cells == 0)
            return;
        allowance.take(qint64(cellrow::size(texts)) + RowStore::MadeRowBytes);
        try {
            made.push_back({row, rows.made(row, texts)});
        } catch (const std::bad_alloc &) {
            throw EOutOfMemory();
        }
        changed += cells;
    });
    if (!done)
        return std::nullopt;
    // The pages and the journal's entries that placing them takes are asked
    // for too, before anything is written.
    allowance.take(rows.placingBytes(made));
    // Written as one step, a slice at a time. A stop in between takes the
    // slices written back before the step is kept, so the history is left
    // as it was too.
    const QRect selected = grid.selectedArea();
    bool stopped = false;
    grid.record([&] {
        for (size_t at = 0; at < made.size(); at += ProgressRows) {
            if (at > 0 && progress && !progress(qint64(at), qint64(made.size()))) {
                stopped = true;
                grid.history().revertRecording();
                return;
            }
            try {
                grid.placeDataRows(
                    std::span(made).subspan(at, std::min(ProgressRows, made.size() - at)));
            } catch (const std::bad_alloc &) {
                // The journal could not keep a row: what was written goes
                // back, and the history is as it was.
                grid.history().revertRecording();
                throw EOutOfMemory();
            }
        }
    });
    if (!stopped)
        return changed;
    // The selection is put back as it was when the stop came.
    if (!selected.isEmpty())
        grid.selectCells(selected.left(), selected.top(), selected.right(), selected.bottom());
    return std::nullopt;
}
