#include "grid/gridmodel.h"

#include "base/codepage.h"
#include "base/memorybudget.h"
#include "gridstorage/gridclipboard.h"

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.rowCount();
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.columnCount();
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return codepage::toUnicode(text(index.column(), index.row()));
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::EditRole)
        return false;
    setText(index.column(), index.row(), codepage::fromUnicode(value.toString()));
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
    if (!m_rows.setText(column, row, text))
        return;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

void GridModel::setRowTexts(int row, std::span<const QByteArrayView> texts)
{
    Q_ASSERT(texts.size() == size_t(m_rows.columnCount()));
    m_rows.setRowTexts(row, texts);
    emit dataChanged(index(row, 0), index(row, m_rows.columnCount() - 1),
                     {Qt::DisplayRole, Qt::EditRole});
}

QByteArray GridModel::copyText(QRect area) const
{
    return gridclipboard::copy(m_rows, area, memorybudget::require);
}

void GridModel::clearCells(QRect area)
{
    m_rows.clearCells(area.top(), area.bottom() + 1, area.left(), area.right() + 1);
    emit dataChanged(index(area.top(), area.left()), index(area.bottom(), area.right()),
                     {Qt::DisplayRole, Qt::EditRole});
}

void GridModel::paste(int column, int row, QByteArrayView text)
{
    const QRect changed = gridclipboard::paste(m_rows, column, row, text, memorybudget::require);
    if (!changed.isEmpty())
        emit dataChanged(index(changed.top(), changed.left()),
                         index(changed.bottom(), changed.right()), {Qt::DisplayRole, Qt::EditRole});
}

void GridModel::setHeading(int column, QByteArrayView text)
{
    m_headings[column] = cellrow::upToZero(text).toByteArray();
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void GridModel::resizeRows(int rows)
{
    const int old = m_rows.rowCount();
    if (rows > old) {
        beginInsertRows({}, old, rows - 1);
        m_rows.resize(rows);
        endInsertRows();
    } else if (rows < old) {
        beginRemoveRows({}, rows, old - 1);
        m_rows.resize(rows);
        endRemoveRows();
    }
}

void GridModel::swapTable(RowStore &rows, QList<QByteArray> &headings, bool &hasHeadingRow)
{
    beginResetModel();
    TableJournal *journal = m_rows.journal();
    std::swap(m_rows, rows);
    m_rows.setJournal(journal);
    rows.setJournal(nullptr);
    m_headings.swap(headings);
    std::swap(m_hasHeadingRow, hasHeadingRow);
    endResetModel();
}

void GridModel::revertRows(TableJournal::Entry &entry, TableJournal &into)
{
    const int old = m_rows.rowCount();
    const int rows = entry.kind == TableJournal::Kind::RowCount ? entry.first : old;
    if (rows > old)
        beginInsertRows({}, old, rows - 1);
    else if (rows < old)
        beginRemoveRows({}, rows, old - 1);
    try {
        TableJournal::revertRows(m_rows, entry, into);
    } catch (...) {
        // Nothing changed, but the views were told otherwise: they start
        // over.
        if (rows != old) {
            rows > old ? endInsertRows() : endRemoveRows();
            beginResetModel();
            endResetModel();
        }
        throw;
    }
    if (rows > old)
        endInsertRows();
    else if (rows < old)
        endRemoveRows();
    else if (rows > 0 && m_rows.columnCount() > 0)
        emit dataChanged(index(0, 0), index(rows - 1, m_rows.columnCount() - 1),
                         {Qt::DisplayRole, Qt::EditRole});
}

void GridModel::rebuild(int rows, int columns)
{
    beginResetModel();
    m_rows = RowStore(rows, columns);
    m_headings = QList<QByteArray>(m_hasHeadingRow ? columns : 0);
    endResetModel();
}

void GridModel::showSource(int first, std::shared_ptr<const RowSource> source, int rows)
{
    if (rows <= 0)
        return;
    m_rows.showSource(first, std::move(source), rows);
    emit dataChanged(index(first, 0), index(first + rows - 1, m_rows.columnCount() - 1),
                     {Qt::DisplayRole, Qt::EditRole});
}
