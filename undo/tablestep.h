// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "gridstorage/tablejournal.h"

#include <QPoint>
#include <QUndoCommand>

#include <memory>

class TableHistory;

// One step of a table's history: what it changed, as a journal that
// reverts it. Undoing reverts the journal and keeps what that displaced,
// which redoing reverts in turn: both are one path.
struct StepData
{
    TableJournal journal;
    // The edit of one cell, while its editor is open: its keystrokes are
    // merged into one step. Zero for every other step.
    quint64 session = 0;
    QPoint cell;
    bool open = false;
    // False for an edit's step begun after its first keystrokes' step went
    // (or another step came between): it starts from a text typed part-way.
    bool fromEditStart = true;
};

class TableStep final : public QUndoCommand
{
public:
    enum Kind { CellEdit = 1 };

    TableStep(TableHistory &history, std::shared_ptr<StepData> data);

    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;
    void undo() override;
    void redo() override;

    const std::shared_ptr<StepData> &data() const { return m_data; }

private:
    TableHistory &m_history;
    std::shared_ptr<StepData> m_data;
};
