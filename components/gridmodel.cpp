/*
 * Holds the grid's texts as one packed allocation per row and tells the views about each change.
 * Texts arrive as Windows-1250 bytes, or as Unicode through setData, and are cut at the first zero
 * byte before they are stored; data and headerData decode them again. Changes of shape run between
 * the begin and end calls that Qt's models require, so views never keep indexes to rows that are
 * gone.
 */
#include "components/gridmodel.h"

#include "base/codepage.h"

namespace {

// A zero byte ends a text: "AB", zero, "CD" is kept as "AB". The result is a view into the
// caller's bytes, not a copy.
QByteArrayView upToZero(QByteArrayView text)
{
    const qsizetype zero = text.indexOf('\0');
    return zero < 0 ? text : text.first(zero);
}

} // namespace

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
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
    // Headings may be fewer than the columns asked for, and there are none before the first
    // rebuild.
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
    auto &slot = m_rows[size_t(row)];
    text = upToZero(text);
    // Compared after the cut, in the form that would be stored. An unchanged text costs no
    // allocation and sends no signal.
    if (cellrow::cell(slot.get(), column) == text)
        return;
    slot = cellrow::withCell(slot.get(), m_columns, column, text);
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

void GridModel::setRowTexts(int row, std::span<const QByteArrayView> texts)
{
    Q_ASSERT(texts.size() == size_t(m_columns));
    std::vector<QByteArrayView> heapCut;
    // Rows of up to eight columns are cut without touching the heap, which matters when a large
    // table is filled row by row.
    QByteArrayView inlineCut[8];
    QByteArrayView *cut = inlineCut;
    if (texts.size() > std::size(inlineCut)) {
        heapCut.resize(texts.size());
        cut = heapCut.data();
    }
    for (size_t c = 0; c < texts.size(); ++c)
        cut[c] = upToZero(texts[c]);
    m_rows[size_t(row)] = cellrow::make(std::span<const QByteArrayView>(cut, texts.size()));
    emit dataChanged(index(row, 0), index(row, m_columns - 1), {Qt::DisplayRole, Qt::EditRole});
}

void GridModel::setHeading(int column, QByteArrayView text)
{
    m_headings[column] = upToZero(text).toByteArray();
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void GridModel::resizeRows(int rows)
{
    const int old = int(m_rows.size());
    if (rows > old) {
        m_rows.reserve(size_t(rows)); // may throw; nothing has changed yet
        beginInsertRows({}, old, rows - 1);
        m_rows.resize(size_t(rows));
        endInsertRows();
    } else if (rows < old) {
        // The range is inclusive: going from 10 rows to 4 removes 4 to 9.
        beginRemoveRows({}, rows, old - 1);
        m_rows.resize(size_t(rows));
        m_rows.shrink_to_fit();
        endRemoveRows();
    }
}

void GridModel::clearAll()
{
    beginResetModel();
    // Swapping with an empty vector frees the storage; clear() would keep the capacity.
    std::vector<cellrow::Row>().swap(m_rows);
    m_headings.clear();
    m_columns = 0;
    m_hasHeadingRow = false;
    endResetModel();
}

void GridModel::rebuild(int rows, int columns)
{
    beginResetModel();
    m_rows = std::vector<cellrow::Row>(size_t(rows));
    m_columns = columns;
    // After clearAll the heading flag is false, so the rebuilt grid has no headings and each row
    // is a data row.
    m_headings = QList<QByteArray>(m_hasHeadingRow ? columns : 0);
    endResetModel();
}
