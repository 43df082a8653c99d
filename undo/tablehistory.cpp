// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "undo/tablehistory.h"

#include "base/memorybudget.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Which history the memory budget may ask to give memory back.
TableHistory *reclaiming = nullptr;

} // namespace

TableHistory::Recording::Recording(TableHistory &history, std::shared_ptr<StepData> step)
    : m_history(history), m_outer(!history.m_recording)
{
    if (m_outer)
        history.begin(step ? std::move(step) : std::make_shared<StepData>());
}

TableHistory::Recording::~Recording()
{
    if (m_outer)
        m_history.finish();
}

TableHistory::TableHistory(UndoableTable &table, QObject *parent, FreeBytes freeBytes)
    : QObject(parent), m_table(table), m_freeBytes(std::move(freeBytes))
{
    if (!m_freeBytes)
        m_freeBytes = [] { return memorybudget::availableBytes(); };
    // The count is kept by fitCount(), not by the stack, which would drop
    // the oldest step for an edit's first keystroke even when the edit then
    // ends as it began and goes.
    connect(&m_stack, &QUndoStack::canUndoChanged, this, &TableHistory::canUndoChanged);
    connect(&m_stack, &QUndoStack::canRedoChanged, this, &TableHistory::canRedoChanged);
    reclaiming = this;
    memorybudget::setReclaimer(
        [] { return reclaiming && reclaiming->dropOne(); },
        [] { return reclaiming && !reclaiming->m_moving ? reclaiming->bytes() : 0; });
}

TableHistory::~TableHistory()
{
    if (reclaiming == this)
        reclaiming = nullptr;
}

void TableHistory::begin(std::shared_ptr<StepData> step)
{
    m_pending = std::make_unique<TableStep>(*this, step);
    m_recording = std::move(step);
    m_table.setJournal(&m_recording->journal);
}

void TableHistory::finish() noexcept
{
    m_table.setJournal(nullptr);
    const std::shared_ptr<StepData> step = std::move(m_recording);
    m_recording.reset();
    std::unique_ptr<TableStep> pending = std::move(m_pending);
    if (step->journal.isEmpty())
        return; // nothing changed
    if (step->journal.isBroken()) {
        // The change went ahead without its step, and the older steps no
        // longer lead back from where the table is.
        clear();
        return;
    }
    try {
        m_pushing = true;
        m_stack.push(pending.release());
        m_pushing = false;
    } catch (...) {
        m_pushing = false;
        clear();
        return;
    }
    fitCount();
    fitMemory();
}

void TableHistory::fitCount() noexcept
{
    // An open edit on top may still go without a trace: one over, until it
    // closes.
    const int count = m_stack.count();
    const bool openOnTop = count > 0 && m_stack.index() == count && stepAt(count - 1)->open;
    const int limit = CountLimit + (openOnTop ? 1 : 0);
    if (count > limit)
        keep(count - limit, count);
}

void TableHistory::revertRecording()
{
    if (!m_recording)
        return;
    m_table.setJournal(nullptr);
    const auto rejoin = qScopeGuard([this] { m_table.setJournal(&m_recording->journal); });
    // What the revert displaces is the change itself, which goes.
    TableJournal displaced;
    m_table.revert(m_recording->journal, displaced);
    m_recording->journal = TableJournal();
}

void TableHistory::recordEdit(quint64 session, QPoint cell, const std::function<void()> &work)
{
    auto step = std::make_shared<StepData>();
    step->session = session;
    step->cell = cell;
    step->open = true;
    // The keystroke joins the edit's step on top, as the stack merges them;
    // else a step of an edit begun before starts part-way.
    const StepData *top = m_stack.index() > 0 ? stepAt(m_stack.index() - 1) : nullptr;
    const bool joins = top && top->open && top->session == session && top->cell == cell;
    if (!joins && session == m_lastEdit)
        step->fromEditStart = false;
    m_lastEdit = session;
    const Recording recording(*this, std::move(step));
    work();
}

void TableHistory::closeEdit()
{
    for (int i = 0; i < m_stack.count(); ++i)
        static_cast<const TableStep *>(m_stack.command(i))->data()->open = false;
    fitCount();
}

void TableHistory::dropEdit(quint64 session)
{
    if (m_stack.index() == 0 || m_stack.index() != m_stack.count())
        return;
    auto *top = const_cast<QUndoCommand *>(m_stack.command(m_stack.index() - 1));
    StepData &step = *static_cast<TableStep *>(top)->data();
    if (!step.open || step.session != session)
        return;
    if (step.fromEditStart) {
        revert(step);
        if (std::exchange(m_failure, nullptr))
            return; // it stays, as harmless as it is
    } else {
        // It starts from a text typed part-way: reverted, it would put that
        // back. While an older step of the edit leads back from there, it
        // stays; with none left, the table is as before the edit already.
        for (int i = 0; i + 1 < m_stack.count(); ++i)
            if (stepAt(i)->session == session)
                return;
    }
    // An obsolete command leaves the stack on undo, without being undone.
    top->setObsolete(true);
    m_rebuilding = true;
    m_stack.undo();
    m_rebuilding = false;
}

void TableHistory::revert(StepData &step) noexcept
{
    if (m_rebuilding)
        return;
    try {
        TableJournal into;
        m_table.revert(step.journal, into);
        into.setArea(step.journal.area());
        step.journal = std::move(into);
    } catch (...) {
        m_failure = std::current_exception();
    }
}

void TableHistory::undo()
{
    move(true);
}

void TableHistory::redo()
{
    move(false);
}

void TableHistory::move(bool back)
{
    if (back ? !canUndo() : !canRedo())
        return;
    closeEdit();
    const int step = back ? m_stack.index() - 1 : m_stack.index();
    m_moving = true;
    back ? m_stack.undo() : m_stack.redo();
    m_moving = false;
    if (m_failure) {
        const std::exception_ptr failure = std::exchange(m_failure, nullptr);
        if (static_cast<const TableStep *>(m_stack.command(step))->data()->journal.isBroken()) {
            // Not even the way back could be kept: the history no longer
            // leads anywhere from here.
            clear();
        } else {
            // The table is as it was: so is the stack's place.
            m_rebuilding = true;
            back ? m_stack.redo() : m_stack.undo();
            m_rebuilding = false;
        }
        std::rethrow_exception(failure);
    }
    const StepData &data = *static_cast<const TableStep *>(m_stack.command(step))->data();
    const QRect area = data.journal.area();
    if (data.journal.isBroken()) {
        // Done, but what would take it back could not be kept: the steps on
        // its other side go.
        back ? keep(0, step) : keep(step + 1, m_stack.count());
    }
    fitMemory();
    m_table.showChanged(area);
}

const StepData *TableHistory::stepAt(int index) const
{
    return static_cast<const TableStep *>(m_stack.command(index))->data().get();
}

qint64 TableHistory::bytes() const
{
    // Each step's own blocks: the command, Qt's private part of it (a list
    // and two strings, about), and the data with its shared count.
    constexpr qint64 StepBytes = cellrow::heapBlock(sizeof(TableStep)) +
                                 cellrow::heapBlock(3 * 24 + 8) +
                                 cellrow::heapBlock(sizeof(StepData) + 16);
    qint64 total = 0;
    for (int i = 0; i < m_stack.count(); ++i)
        total +=
            static_cast<const TableStep *>(m_stack.command(i))->data()->journal.bytes() + StepBytes;
    return total;
}

void TableHistory::clear() noexcept
{
    m_rebuilding = true;
    m_stack.clear();
    m_rebuilding = false;
    m_checkedBytes = 0;
}

void TableHistory::keep(int first, int end) noexcept
{
    const int index = m_stack.index();
    std::vector<std::shared_ptr<StepData>> steps;
    try {
        for (int i = first; i < end; ++i)
            steps.push_back(static_cast<const TableStep *>(m_stack.command(i))->data());
    } catch (...) {
        clear();
        return;
    }
    m_rebuilding = true;
    m_stack.clear();
    try {
        for (const std::shared_ptr<StepData> &step : steps)
            m_stack.push(new TableStep(*this, step));
        for (int i = end; i > std::max(index, first); --i)
            m_stack.undo();
    } catch (...) {
        m_stack.clear();
    }
    m_rebuilding = false;
}

bool TableHistory::dropOne() noexcept
{
    // Not while a step is being undone or redone: it is the one in use.
    if (m_moving || m_stack.count() == 0)
        return false;
    // The oldest step done goes; when all are undone, the newest.
    if (m_stack.index() > 0)
        keep(1, m_stack.count());
    else
        keep(0, m_stack.count() - 1);
    return true;
}

void TableHistory::fitMemory() noexcept
{
    qint64 total = bytes();
    // Steps that went since memory was last looked at lower the mark, so
    // that the history is looked at again once it has grown from here.
    m_checkedBytes = std::min(m_checkedBytes, total);
    if (total < m_checkedBytes + CheckStep)
        return;
    try {
        // The history keeps no more than it leaves free: what it gives up
        // becomes free, so it drops half the excess.
        const qint64 room = m_freeBytes() - memorybudget::Reserve;
        qint64 excess = total > room ? (total - room + 1) / 2 : 0;
        while (excess > 0 && m_stack.count() > 0) {
            const qint64 before = bytes();
            dropOne();
            excess -= before - bytes();
        }
    } catch (...) {
        clear();
    }
    m_checkedBytes = bytes();
}
