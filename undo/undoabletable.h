// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

class TableJournal;

// What a table's undo history needs of the table it keeps.
class UndoableTable
{
public:
    // From now on the table's changes are recorded in `journal` (none:
    // not recorded).
    virtual void setJournal(TableJournal *journal) = 0;
    // Reverts `from` into `into` (see TableJournal). Raises an error, such
    // as EOutOfMemory, with the table and `from` as they were.
    virtual void revert(TableJournal &from, TableJournal &into) = 0;
    // Selects the cells a step changed (columns by data rows, as the
    // journal's area holds them, some perhaps gone) and scrolls to them.
    virtual void showChanged(QRect cells) = 0;

protected:
    ~UndoableTable() = default;
};
