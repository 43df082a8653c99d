// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "gridstorage/cellrow.h"
#include "gridstorage/leb128.h"

#include <QtGlobal>

#include <vector>

// The rows a change wrote, each with what it held before (its own texts,
// or none), in increasing order, each row once. Most rows a change writes
// had no texts of their own (loaded or empty rows), so such a row costs
// its distance from the one before, as a LEB128 number: a byte, mostly.
class KeptRows
{
public:
    bool isEmpty() const { return m_count == 0; }
    qsizetype size() const { return m_count; }
    // The last row kept, -1 when none.
    int last() const { return m_last; }

    // Appends `row`, which comes after last(), taking `old`. Throws
    // std::bad_alloc with nothing kept and `old` left where it was.
    void add(int row, cellrow::Row &&old);
    // Room for rows whose steps take `steps` bytes, `olds` of them with
    // texts: add() then takes nothing more. Throws std::bad_alloc.
    void reserve(size_t steps, size_t olds)
    {
        m_steps.reserve(m_steps.size() + steps);
        m_olds.reserve(m_olds.size() + olds);
    }
    // The bytes the steps of the rows kept take.
    size_t stepBytes() const { return m_steps.size(); }
    // How many rows at the end had no texts and follow one another.
    qsizetype emptyRun() const { return m_runRows; }
    // Takes those rows out, for keeping as a run instead; returns the first.
    int dropEmptyRun();

    // Each row in order, with its old texts, which `visit` may move out.
    template <typename Visit> void forEach(Visit &&visit)
    {
        int row = -1;
        auto old = m_olds.begin();
        const char *end = m_steps.data() + m_steps.size();
        for (const char *p = m_steps.data(); p < end;) {
            size_t step = 0;
            p = leb128::read(p, end, step);
            Q_ASSERT(p);
            if (!p)
                return;
            row += int(step >> 1) + 1;
            cellrow::Row none;
            visit(row, (step & 1) ? *old++ : none);
        }
    }

    // The heap this takes, without the old texts themselves.
    qint64 bytes() const
    {
        return cellrow::heapBlock(qint64(m_steps.capacity())) +
               cellrow::heapBlock(qint64(m_olds.capacity() * sizeof(cellrow::Row)));
    }

private:
    std::vector<char> m_steps;        // per row: (distance - 1) * 2 + whether it had texts
    std::vector<cellrow::Row> m_olds; // the texts of the rows that had them
    qsizetype m_count = 0;
    int m_last = -1;
    // The empty run at the end: its rows, where its steps begin, and the
    // row before it.
    qsizetype m_runRows = 0;
    size_t m_runSteps = 0;
    int m_beforeRun = -1;
};
