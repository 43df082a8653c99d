#pragma once

#include "components/cellrow.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>

#include <span>
#include <vector>

// The texts of a string grid, held as Windows-1250 bytes. The model's rows
// are the grid's data rows; while the grid has its fixed heading row, that
// row is the horizontal header. The view decodes texts for display.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit GridModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    bool hasHeadingRow() const { return m_hasHeadingRow; }

    // Data rows are 0-based here; bounds are the caller's to check.
    QByteArrayView text(int column, int row) const
    {
        return cellrow::cell(m_rows[size_t(row)].get(), column);
    }
    void setText(int column, int row, QByteArrayView text);
    void setRowTexts(int row, std::span<const QByteArrayView> texts);
    QByteArrayView heading(int column) const { return m_headings[column]; }
    void setHeading(int column, QByteArrayView text);

    // Rows added at the bottom are empty; rows removed lose their texts.
    void resizeRows(int rows);
    // No rows, no columns and no heading row, for good.
    void clearAll();
    // The shape after clearAll: `rows` rows of `columns` empty cells.
    void rebuild(int rows, int columns);

private:
    std::vector<cellrow::Row> m_rows;
    QList<QByteArray> m_headings;
    int m_columns = 0;
    bool m_hasHeadingRow = true;
};
