// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "grid/gridmodel.h"

#include "base/codepage.h"
#include "base/memorybudget.h"
#include "gridstorage/gridclipboard.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstdlib>
#include <utility>

// Shows the rows of a RowStore to Qt's views through a window: they see at most WindowRows rows,
// numbered from 0, which stand for the table's rows from m_first on. Methods that take an index
// add m_first; the others take table rows. A change to cells is announced twice, by cellsChanged
// in table rows for all of it and by Qt's signals for the part in the window. Row counts change
// through resizeWith(), except where swapTable() or rebuild() replaces the whole table and resets
// the model.
GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.columnCount();
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // With m_first at 5000, index row 3 is table row 5003.
        return codepage::toUnicode(text(index.column(), m_first + index.row()));
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
    case ProblemRole:
        // A cell without a problem gives an invalid QVariant, not an empty string.
        if (QString message = problem(index.column(), m_first + index.row()); !message.isEmpty())
            return message;
        return {};
    default:
        return {};
    }
}

QString GridModel::problem(int column, int row) const
{
    // Without a rule no cell has a problem.
    return m_problemRule ? m_problemRule(column, text(column, row)) : QString();
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::EditRole)
        return false;
    // When the store reports no change, setText() sends no signal, yet the result here is still
    // true.
    setText(index.column(), m_first + index.row(), codepage::fromUnicode(value.toString()));
    return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !m_hasHeadingRow)
        return {};
    if (section < 0 || section >= m_headings.size())
        return {};
    return codepage::toUnicode(heading(section));
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void GridModel::setText(int column, int row, QByteArrayView text)
{
    if (m_rows.setText(column, row, text))
        rowsChanged(row, row, column, column);
}

void GridModel::rowsChanged(int first, int last, int firstColumn, int lastColumn)
{
    emit cellsChanged(QRect(QPoint(firstColumn, first), QPoint(lastColumn, last)));
    // Cuts the range to the window and counts from its top. With m_first 1000 and 500 rows shown,
    // a change of rows 900 to 1200 becomes 0 to 200; one of rows 0 to 10 becomes 0 to -990, and Qt
    // is told nothing.
    first = std::max(first, m_first) - m_first;
    last = std::min(last, m_first + m_shown - 1) - m_first;
    if (first <= last)
        emit dataChanged(index(first, firstColumn), index(last, lastColumn),
                         {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole,
                          Qt::AccessibleDescriptionRole, ProblemRole});
}

void GridModel::moveWindow(int first)
{
    // Relies on m_shown being no more than the row count, as clamp() needs its bounds in order.
    first = std::clamp(first, 0, m_rows.rowCount() - m_shown);
    if (first == m_first)
        return;
    m_moving = true;
    // A layout change, not a reset, so that persistent indexes can follow their table rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before) {
        // Moving from 100 to 140, index row 50 (table row 150) becomes 10, while index row 20
        // would be -20 and turns invalid.
        const int row = m_first + i.row() - first;
        after << (row >= 0 && row < m_shown ? createIndex(row, i.column()) : QModelIndex());
    }
    // Set after the loop, which needs the old value, and before layoutChanged, when the views read
    // again.
    m_first = first;
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    m_moving = false;
}

void GridModel::setRowTexts(int row, std::span<const QByteArrayView> texts)
{
    Q_ASSERT(texts.size() == size_t(m_rows.columnCount()));
    m_rows.setRowTexts(row, texts);
    rowsChanged(row, row, 0, m_rows.columnCount() - 1);
}

void GridModel::placeRows(std::span<RowStore::MadeRow> rows)
{
    if (rows.empty())
        return;
    m_rows.placeAll(rows);
    // The range runs from the first entry to the last, so the rows must come in ascending order;
    // rows between them are announced too.
    rowsChanged(rows.front().row, rows.back().row, 0, m_rows.columnCount() - 1);
}

QByteArray GridModel::copyText(QRect area) const
{
    return gridclipboard::copy(m_rows, area, memorybudget::require);
}

void GridModel::clearCells(QRect area)
{
    // QRect's bottom and right belong to the area, while the store takes ends past the last: rows
    // 2 to 4 are passed as 2 and 5.
    m_rows.clearCells(area.top(), area.bottom() + 1, area.left(), area.right() + 1);
    rowsChanged(area.top(), area.bottom(), area.left(), area.right());
}

void GridModel::paste(int column, int row, QByteArrayView text)
{
    const QRect changed = gridclipboard::paste(m_rows, column, row, text, memorybudget::require);
    if (!changed.isEmpty())
        rowsChanged(changed.top(), changed.bottom(), changed.left(), changed.right());
}

void GridModel::setHeading(int column, QByteArrayView text)
{
    // The column must be one that m_headings has; it is not checked here.
    m_headings[column] = cellrow::upToZero(text).toByteArray();
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void GridModel::resizeRows(int rows)
{
    resizeWith(rows, [&] { m_rows.resize(rows); });
}

// Runs work, which must leave the store with the given number of rows, between Qt's begin and end
// calls. Qt hears only of the window growing or shrinking at its end. A non-empty moved names the
// cells whose content shifted; otherwise the rows gained or lost at the table's end are announced.
template <typename Work> void GridModel::resizeWith(int rows, Work &&work, QRect moved)
{
    const int old = m_rows.rowCount();
    // If WindowRows were 100, going from 250 rows to 80 would move the window to row 0 and then
    // remove shown rows 80 to 99. The move comes first, while the store still has its old rows.
    const int shown = std::min(rows, WindowRows);
    // Keep the window inside the rows that stay, then drop what goes.
    if (rows < old)
        moveWindow(std::min(m_first, rows - shown));
    const int before = m_shown;
    if (shown < before)
        beginRemoveRows({}, shown, before - 1);
    else if (shown > before)
        beginInsertRows({}, before, shown - 1);
    try {
        std::forward<Work>(work)();
    } catch (...) {
        // Nothing changed, but the views were told otherwise: they start
        // over.
        if (shown != before) {
            // The begun change has to be closed before a reset can start. m_shown still has its
            // old value, so the views read the old state again.
            shown < before ? endRemoveRows() : endInsertRows();
            beginResetModel();
            endResetModel();
        }
        throw;
    }
    // Set before the end calls, at which the views ask for the new row count.
    m_shown = std::min(m_rows.rowCount(), WindowRows);
    if (shown < before)
        endRemoveRows();
    else if (shown > before)
        endInsertRows();
    const int now = m_rows.rowCount();
    // At least one, so that a change of rows in a table without columns still gives a rectangle
    // that is not empty.
    const int columns = std::max(1, m_rows.columnCount());
    if (!moved.isEmpty()) {
        // What is shown moved: every shown row changed.
        emit cellsChanged(moved);
        if (m_shown > 0 && m_rows.columnCount() > 0)
            emit dataChanged(index(0, 0), index(m_shown - 1, m_rows.columnCount() - 1),
                             {Qt::DisplayRole, Qt::EditRole});
    } else if (now != old) {
        // From 10 rows to 7 this covers rows 7 to 9, and the same rows from 7 to 10.
        emit cellsChanged(QRect(0, std::min(old, now), columns, std::abs(now - old)));
    }
}

void GridModel::insertDataRows(int row, int count)
{
    shiftWith(row, count, [&] { m_rows.insertRows(row, count); });
}

void GridModel::removeDataRows(int first, int end)
{
    // Passes the end and a negative count: removing rows 3 to 6 is shiftWith(7, -4), which
    // announces four rows from row 3 on.
    shiftWith(end, first - end, [&] { m_rows.removeRows(first, end); });
}

void GridModel::permuteRows(std::span<const int> order)
{
    // The row count stays the same, so no resize is needed.
    m_rows.permute(order);
    if (!order.empty() && m_rows.columnCount() > 0)
        rowsChanged(0, int(order.size()) - 1, 0, m_rows.columnCount() - 1);
}

template <typename Work> void GridModel::shiftWith(int from, int delta, Work &&work)
{
    const int columns = std::max(1, m_rows.columnCount());
    const QRect changed(0, std::min(from, from + delta), columns, std::abs(delta));
    resizeWith(m_rows.rowCount() + delta, std::forward<Work>(work), changed);
}

// Exchanges the table with the caller's, so a second call with the same variables brings the first
// one back.
void GridModel::swapTable(RowStore &rows, QList<QByteArray> &headings, bool &hasHeadingRow)
{
    // A new shape changes the cells of the table before it and after it.
    emitWholeTable();
    beginResetModel();
    TableJournal *journal = m_rows.journal();
    std::swap(m_rows, rows);
    // The journal stays with the model: the store moving in gets it, and the one handed out has
    // none.
    m_rows.setJournal(journal);
    rows.setJournal(nullptr);
    m_headings.swap(headings);
    std::swap(m_hasHeadingRow, hasHeadingRow);
    m_first = 0;
    m_shown = std::min(m_rows.rowCount(), WindowRows);
    endResetModel();
    emitWholeTable();
}

void GridModel::emitWholeTable()
{
    // Never smaller than one cell, so that even an empty table announces a rectangle that is not
    // empty.
    emit cellsChanged(
        QRect(0, 0, std::max(1, m_rows.columnCount()), std::max(1, m_rows.rowCount())));
}

void GridModel::revertRows(TableJournal::Entry &entry, TableJournal &into)
{
    // The sign of end - first decides the direction: first 3 and end 7 add four rows at row 3,
    // while first 7 and end 3 take four away.
    if (entry.kind == TableJournal::Kind::Shift)
        return shiftWith(entry.first, entry.end - entry.first,
                         [&] { TableJournal::revertRows(m_rows, entry, into); });
    // A RowCount entry carries in first the number of rows to return to; the other kinds handled
    // here keep the count.
    const int rows = entry.kind == TableJournal::Kind::RowCount ? entry.first : m_rows.rowCount();
    const int old = m_rows.rowCount();
    resizeWith(rows, [&] { TableJournal::revertRows(m_rows, entry, into); });
    // resizeWith() announces nothing when the count stays the same, so the whole table is
    // announced here.
    if (rows == old && rows > 0 && m_rows.columnCount() > 0)
        rowsChanged(0, rows - 1, 0, m_rows.columnCount() - 1);
}

void GridModel::rebuild(int rows, int columns)
{
    emitWholeTable();
    beginResetModel();
    m_rows = RowStore(rows, columns);
    m_first = 0;
    m_shown = std::min(rows, WindowRows);
    // The headings start out empty, one for each column, or none without a heading row; the flag
    // itself is kept.
    m_headings = QList<QByteArray>(m_hasHeadingRow ? columns : 0);
    endResetModel();
    emitWholeTable();
}

void GridModel::showSource(int first, std::shared_ptr<const RowSource> source, int rows)
{
    if (rows <= 0)
        return;
    // No insertion is announced to Qt, so the rows from first on must already be part of the
    // table.
    m_rows.showSource(first, std::move(source), rows);
    rowsChanged(first, first + rows - 1, 0, m_rows.columnCount() - 1);
}
