// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>
#include <QHash>

class TStringGrid;

// What a screen reader sees of the grid: a table named like the widget,
// whose cells know their row and column and read their text, an empty
// cell nothing. The heading row gives the column headers; each data row
// has a row header holding its number, so that moving up or down can be
// told by row. Cells offer no actions: selecting is done with the keys.
// Rows are the table's data rows, all of them, whatever the view shows.
//
// Children are numbered as QTableView numbers them:
// (row + 1) * (columns + 1) + column + 1, the column headers in the first
// row and the row headers in the first column. Child 0 (the corner) is
// empty. Cells past INT_MAX have no number; the grid's focus events name
// the cell itself.
class GridAccessible final : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit GridAccessible(TStringGrid *view);
    ~GridAccessible() override;
    Q_DISABLE_COPY_MOVE(GridAccessible)

    // The part of the grid's accessible table, when it has one of ours.
    static QAccessibleInterface *partOf(const TStringGrid *grid, int row, int column);

    TStringGrid *view() const;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface *cellAt(int row, int column) const override;
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int columnCount() const override;
    int rowCount() const override;
    int selectedCellCount() const override;
    // Rows (columns) are selected when the range spans them whole.
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

    // A column header (row -1), a row header (column -1) or a cell; made
    // once and kept until the table's shape changes.
    QAccessibleInterface *part(int row, int column) const;

private:
    QAccessibleInterface *made(int row, int column) const; // no bounds checked
    void forgetParts();

    mutable QHash<qint64, QAccessible::Id> m_parts;
};
