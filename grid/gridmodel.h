// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "gridstorage/rowstore.h"
#include "gridstorage/tablejournal.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QRect>

#include <functional>
#include <memory>
#include <span>
#include <utility>

// The texts of a string grid, held as Windows-1250 bytes. While the grid
// has its fixed heading row, that row is the horizontal header. The view
// decodes texts for display.
//
// The data rows are addressed here as 0-based "data rows". What Qt sees is
// a window of at most WindowRows of them, from firstShown() on: Qt's item
// views keep bytes and pixels for every row they are given, in ints, so a
// table of any size is shown through a window of a fixed size that the
// grid moves as it scrolls. A table no larger than the window is shown
// whole, model row = data row.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int WindowRows = 16384;
    // What a cell's text would fail, for cells a rule refuses (see
    // setProblemRule): also its tooltip and accessible description.
    static constexpr int ProblemRole = Qt::UserRole;
    using ProblemRule = std::function<QString(int column, QByteArrayView text)>;

    explicit GridModel(QObject *parent = nullptr);

    int dataRowCount() const { return m_rows.rowCount(); }
    int firstShown() const { return m_first; }
    bool windowed() const { return m_rows.rowCount() > m_shown; }
    // Shows data rows first .. first + window - 1. Persistent indexes of rows
    // that stay shown move with them; the others become invalid.
    void moveWindow(int first);
    bool movingWindow() const { return m_moving; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    bool hasHeadingRow() const { return m_hasHeadingRow; }

    // The rule that says what is wrong with a cell's text (empty: nothing).
    // It is asked only for the cells Qt shows or asks about.
    void setProblemRule(ProblemRule rule) { m_problemRule = std::move(rule); }
    QString problem(int column, int row) const;

    // Data rows from here on; bounds are the caller's to check. A view
    // is valid until the model changes or a text of another row is read.
    QByteArrayView text(int column, int row) const { return m_rows.text(column, row); }
    void setText(int column, int row, QByteArrayView text);
    void setRowTexts(int row, std::span<const QByteArrayView> texts);
    // Rows made from the model's rows (RowStore::made()), placed as one
    // change with one change signal.
    void placeRows(std::span<RowStore::MadeRow> rows);
    // The clipboard's work on the model's columns and rows (see
    // gridclipboard): each changes the model with one change signal.
    QByteArray copyText(QRect area) const;
    void clearCells(QRect area);
    void paste(int column, int row, QByteArrayView text);
    QByteArrayView heading(int column) const { return m_headings[column]; }
    void setHeading(int column, QByteArrayView text);

    // Rows added at the bottom are empty; rows removed lose their texts.
    void resizeRows(int rows);
    // Rows inserted empty before `row`, or rows first .. end - 1 removed;
    // the rows below move (see RowStore).
    void insertDataRows(int row, int count);
    void removeDataRows(int first, int end);
    // Data row i shows what row order[i] showed (see RowStore::permute()).
    void permuteRows(std::span<const int> order);
    // `rows` rows of `columns` empty cells, the heading row kept or not.
    void rebuild(int rows, int columns);
    // Exchanges the whole table (rows, headings, heading row or not) with
    // the one given.
    void swapTable(RowStore &rows, QList<QByteArray> &headings, bool &hasHeadingRow);

    // Changes are recorded in `journal` while one is set.
    void setJournal(TableJournal *journal) { m_rows.setJournal(journal); }
    TableJournal *journal() const { return m_rows.journal(); }
    // Reverts one of a journal's row entries (see TableJournal::revertRows).
    void revertRows(TableJournal::Entry &entry, TableJournal &into);

    // Rows first .. first + rows - 1 show the source's first rows.
    void showSource(int first, std::shared_ptr<const RowSource> source, int rows);
    RowStore::SourceRun sourceRun(int row) const { return m_rows.sourceRun(row); }
    const RowStore &rows() const { return m_rows; }

signals:
    // Cells of data rows (not the window's) were written, or rows came or
    // went, whether shown or not. A new shape gives the whole table before
    // it and the whole table after it.
    void cellsChanged(QRect dataCells);

private:
    // Model rows changed: the part of data rows first .. last that is shown.
    void rowsChanged(int first, int last, int firstColumn, int lastColumn);
    // The row count becomes `rows` by `work`, the window kept inside.
    // A shift of the rows from `from` on by `delta` (see RowStore) by
    // `work`: the rows that came or went changed, and all shown.
    template <typename Work> void shiftWith(int from, int delta, Work &&work);
    // The row count becomes `rows` by `work`, the window kept inside; the
    // rows at the bottom changed, or `moved`'s rows (shown or not) when
    // rows moved.
    template <typename Work> void resizeWith(int rows, Work &&work, QRect moved = {});
    void emitWholeTable();

    RowStore m_rows;
    int m_first = 0; // the first data row shown
    int m_shown = 0; // how many are shown
    bool m_moving = false;
    QList<QByteArray> m_headings;
    bool m_hasHeadingRow = true;
    ProblemRule m_problemRule;
};
