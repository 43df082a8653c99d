// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "gridstorage/rowsource.h"

#include "gridstorage/cellmatch.h"

// Searches linearly, building each row's texts through rowTexts() until a cell matches.
qsizetype RowSource::findRow(qsizetype first, qsizetype end, const CellMatch &match) const
{
    RowTexts texts;
    for (qsizetype row = first; row < end; ++row) {
        // rowTexts() appends: without this, earlier rows' cells would be tested again.
        texts.clear();
        rowTexts(row, texts);
        for (int c = 0; c < texts.size(); ++c)
            if (match.matches(texts[c]))
                return row;
    }
    return end;
}
