// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "undo/tablestep.h"
#include "undo/undoabletable.h"

#include <QObject>
#include <QPoint>
#include <QUndoStack>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

// The undo history of one table, on a QUndoStack. Every change to the
// table's texts or shape is recorded as one step while it is made, also a
// change that fails part-way, which leaves a step back to where it began.
//
// What the history keeps is counted against the process's memory: it keeps
// no more than it leaves free, and when anything asks the memory budget for
// more than there is, the oldest steps go first, where giving them up lets
// the work fit. The step that will hold a change is made before the change;
// a change whose journal cannot keep it fails before it changes anything.
class TableHistory final : public QObject
{
    Q_OBJECT

public:
    // As many steps as Excel and LibreOffice Calc keep by default; memory,
    // not this, bounds what large steps keep.
    static constexpr int CountLimit = 100;

    // How many bytes the process can still have (by default, what the
    // memory budget says).
    using FreeBytes = std::function<qint64()>;
    // Memory is looked at again once the history has grown this much.
    static constexpr qint64 CheckStep = 1 << 20;

    explicit TableHistory(UndoableTable &table, QObject *parent = nullptr,
                          FreeBytes freeBytes = {});
    ~TableHistory() override;
    Q_DISABLE_COPY_MOVE(TableHistory)

    // Runs `work` as one step; within another step's work it is part of
    // that step.
    template <typename Work> void record(Work &&work)
    {
        const Recording recording(*this, {});
        std::forward<Work>(work)();
    }
    // One keystroke of the edit `session` of `cell`: one step with the
    // others of that session, until closeEdit().
    void recordEdit(quint64 session, QPoint cell, const std::function<void()> &work);
    void closeEdit();
    // Takes the step of the edit `session` away when it is the last one: an
    // edit that ended with the text it began with. A step that holds the
    // whole edit is reverted first.
    void dropEdit(quint64 session);

    bool canUndo() const { return m_stack.canUndo(); }
    bool canRedo() const { return m_stack.canRedo(); }
    // Raise the error that stopped them (such as EOutOfMemory), with the
    // table and the history as they were.
    void undo();
    void redo();
    void clear() noexcept;
    // Within record()'s work: takes back what the step being recorded has
    // changed so far (all of it, also what an enclosing record() changed),
    // so that the table and the history stay as they were before it. On
    // EOutOfMemory the changes stay, to be recorded as the step.
    void revertRecording();
    // Drops the steps undone: they can no longer be redone.
    void dropUndone() noexcept { keep(0, m_stack.index()); }

    int count() const { return m_stack.count(); }
    int index() const { return m_stack.index(); }
    // About what the steps keep on the heap.
    qint64 bytes() const;
    const QUndoStack &stack() const { return m_stack; }

    // For the steps.
    bool isPushing() const { return m_pushing; }
    bool isRebuilding() const { return m_rebuilding; }
    void revert(StepData &step) noexcept;

signals:
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);

private:
    class Recording
    {
    public:
        Recording(TableHistory &history, std::shared_ptr<StepData> step);
        ~Recording();
        Q_DISABLE_COPY_MOVE(Recording)

    private:
        TableHistory &m_history;
        bool m_outer;
    };

    void begin(std::shared_ptr<StepData> step);
    void finish() noexcept;
    void move(bool back);
    // Keeps steps first .. end - 1 only.
    void keep(int first, int end) noexcept;
    bool dropOne() noexcept;
    // Drops the oldest steps over CountLimit.
    void fitCount() noexcept;
    void fitMemory() noexcept;
    const StepData *stepAt(int index) const;

    UndoableTable &m_table;
    FreeBytes m_freeBytes;
    QUndoStack m_stack;
    std::shared_ptr<StepData> m_recording;
    // The step that will hold it, made before the change begins, so that
    // keeping a change never needs memory the change may have taken.
    std::unique_ptr<TableStep> m_pending;
    std::exception_ptr m_failure;
    bool m_pushing = false;
    bool m_rebuilding = false;
    bool m_moving = false;
    qint64 m_checkedBytes = 0; // bytes() when memory was last looked at
    quint64 m_lastEdit = 0;    // the session of the last keystroke recorded
};
