// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// Undo and redo: the grid's side of its history, putting back what a step
// changed.
#include "grid/tstringgrid.h"

#include "base/exceptions.h"
#include "grid/gridmodel.h"

#include <QHeaderView>
#include <QScopedValueRollback>

#include <new>
#include <utility>

void TStringGrid::undo()
{
    if (state() == EditingState)
        endEditing(CellDelegate::EditEnd::Stay);
    m_history->undo();
}

void TStringGrid::redo()
{
    if (state() == EditingState)
        endEditing(CellDelegate::EditEnd::Stay);
    m_history->redo();
}

void TStringGrid::touch(QRect cells)
{
    if (m_journal)
        m_journal->touch(cells);
    else if (!m_reverting)
        m_history->clear();
}

void TStringGrid::setJournal(TableJournal *journal)
{
    m_journal = journal;
    m_model->setJournal(journal);
}

void TStringGrid::revert(TableJournal &from, TableJournal &into)
{
    // Nothing to ask for first: what it brings back, the journal holds
    // already (moved out, not copied), and any row count it brings back the
    // table has had, heading row or not.
    const QScopedValueRollback reverting(m_reverting, true);
    const Place place = currentPlace();
    try {
        {
            // What Qt's selection model makes of the rows coming and going
            // says nothing about the selection; the view is set again
            // afterwards.
            const QScopedValueRollback syncing(m_syncing, true);
            while (from.hasEntries()) {
                TableJournal::Entry entry = from.takeLast();
                try {
                    revertEntry(entry, into);
                } catch (...) {
                    from.putBack(std::move(entry));
                    throw;
                }
            }
        }
        // Laying the view out again can run out of memory too: then the
        // revert is taken back like one that failed part-way, unless it
        // takes back a change that could not be laid out itself.
        if (m_takingBack)
            tryResyncView();
        else
            resyncView();
    } catch (...) {
        // Back to where it began: what was reverted is reverted again.
        TableJournal back;
        try {
            const QScopedValueRollback syncing(m_syncing, true);
            while (into.hasEntries()) {
                TableJournal::Entry entry = into.takeLast();
                revertEntry(entry, back);
            }
        } catch (...) {
            back.breakOff();
        }
        from.append(std::move(back));
        setPlace(place);
        tryResyncView();
        try {
            throw;
        } catch (const std::bad_alloc &) {
            throw EOutOfMemory();
        }
    }
}

void TStringGrid::revertEntry(TableJournal::Entry &entry, TableJournal &into)
{
    switch (entry.kind) {
    case TableJournal::Kind::Heading: {
        into.makeRoom();
        QByteArray old = m_model->heading(entry.first).toByteArray();
        m_model->setHeading(entry.first, entry.heading);
        into.keepHeading(entry.first, std::move(old));
        break;
    }
    case TableJournal::Kind::Table: {
        TableJournal::Table &table = *entry.table;
        into.makeRoom();
        QList<int> old = widths();
        m_model->swapTable(table.rows, table.headings, table.hasHeadingRow);
        for (int c = 0; c < ColCount() && c < table.widths.size(); ++c)
            setColumnWidth(c, table.widths[c]);
        table.widths = std::move(old);
        horizontalHeader()->setVisible(m_model->hasHeadingRow());
        into.keepTable(std::move(entry.table));
        break;
    }
    default:
        m_model->revertRows(entry, into);
        break;
    }
}

void TStringGrid::showChanged(QRect cells)
{
    // Rows taken away show nothing: the selection stays as it was.
    cells &= QRect(0, 0, ColCount(), m_model->dataRowCount());
    if (cells.isEmpty())
        return;
    selectCells(cells.left(), qint64(cells.top()) + firstDataRow(), cells.right(),
                qint64(cells.bottom()) + firstDataRow());
}
