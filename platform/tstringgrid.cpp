/*
 * Shows a GridModel as a table whose row numbers include the heading row, if there is one, as row
 * 0. Cell access checks the indices first; with a heading row, row 0 is then handled apart and the
 * other rows are shifted down by one for the model. All rows have one fixed height, which also
 * limits how many the grid accepts.
 */
#include "tstringgrid.h"

#include "codepage.h"
#include "exceptions.h"
#include "gridmodel.h"

#include <QHeaderView>

#include <climits>
#include <new>

TStringGrid::TStringGrid(QWidget *parent) : QTableView(parent), m_model(new GridModel(this))
{
    m_model->rebuild(4, 5);
    setModel(m_model);

    // Fixed row heights keep the header's pixel length, an int, in range
    // and spare it measuring rows.
    const int rowHeight = fontMetrics().height() + 7;
    QHeaderView *rows = verticalHeader();
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->hide();

    QHeaderView *columns = horizontalHeader();
    columns->setMinimumSectionSize(1);
    columns->setDefaultSectionSize(DefaultColumnWidth);
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setFixedHeight(rowHeight);
    columns->setHighlightSections(false);
    columns->setSectionsClickable(false);

    // setModel() gives the view a new selection model, so the current cell can only be set after
    // it.
    setCurrentIndex(m_model->index(0, 0));
}

TStringGrid::~TStringGrid() = default;

int TStringGrid::RowCount() const
{
    return m_model->rowCount() + (m_model->hasHeadingRow() ? 1 : 0);
}

int TStringGrid::ColCount() const
{
    return m_model->columnCount();
}

int TStringGrid::maxRowCount() const
{
    // Keeps the row count times the row height within an int: at 25 pixels a row this allows
    // 85899344 rows.
    return INT_MAX / verticalHeader()->defaultSectionSize() - 1;
}

void TStringGrid::setRowCount(qint64 n)
{
    if (n == RowCount())
        return;
    if (n < 1) {
        m_model->clearAll();
        horizontalHeader()->hide();
        return;
    }
    // Compared while n still has 64 bits, so that the narrowing to int below cannot lose anything.
    if (n > maxRowCount())
        throw EOutOfMemory();
    // An editor open in a removed row is closed by the view itself.
    const int dataRows = int(n) - (m_model->hasHeadingRow() ? 1 : 0);
    try {
        // Rows cannot show in a grid without columns, so one column of the default width is made
        // along with them.
        if (m_model->columnCount() == 0) {
            m_model->rebuild(dataRows, 1);
            setColumnWidth(0, DefaultColumnWidth);
            return;
        }
        m_model->resizeRows(dataRows);
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory();
    }
}

void TStringGrid::checkCell(int column, int row) const
{
    if (column < 0 || column >= ColCount() || row < 0 || row >= RowCount())
        throw EGridException(QStringLiteral("Index Out of range Cell[Col=%1 Row=%2]").arg(column).arg(row));
}

QByteArrayView TStringGrid::cellView(int column, int row) const
{
    checkCell(column, row);
    if (m_model->hasHeadingRow()) {
        if (row == 0)
            return {}; // headings are read through Cells()
        // With a heading row, grid row 3 is the model's row 2.
        --row;
    }
    return m_model->text(column, row);
}

QByteArray TStringGrid::Cells(int column, int row) const
{
    checkCell(column, row);
    if (m_model->hasHeadingRow() && row == 0)
        return m_model->heading(column);
    return cellView(column, row).toByteArray();
}

void TStringGrid::setCells(int column, int row, QByteArrayView text)
{
    checkCell(column, row);
    if (m_model->hasHeadingRow()) {
        if (row == 0)
            return m_model->setHeading(column, text);
        --row;
    }
    m_model->setText(column, row, text);
}

// With more texts than columns, the cells inside the grid are already written when setCells()
// raises at the first column outside. With fewer, the remaining cells keep their texts.
void TStringGrid::setRowCells(int row, std::span<const QByteArrayView> texts)
{
    const bool dataRow = row >= (m_model->hasHeadingRow() ? 1 : 0) && row < RowCount();
    if (dataRow && int(texts.size()) == ColCount()) {
        m_model->setRowTexts(m_model->hasHeadingRow() ? row - 1 : row, texts);
        return;
    }
    // Otherwise cell by cell, raising where the grid ends.
    for (size_t c = 0; c < texts.size(); ++c)
        setCells(int(c), row, texts[c]);
}

QStringList TStringGrid::headings() const
{
    QStringList list;
    for (int c = 0; c < ColCount() && m_model->hasHeadingRow(); ++c)
        list << codepage::toUnicode(m_model->heading(c));
    return list;
}

void TStringGrid::setHeadings(const QStringList &headings)
{
    // Surplus headings are ignored and columns without a new one keep theirs. Without a heading
    // row nothing is set.
    for (int c = 0; c < ColCount() && c < headings.size() && m_model->hasHeadingRow(); ++c)
        m_model->setHeading(c, codepage::fromUnicode(headings[c]));
}

QString TStringGrid::columnWidths() const
{
    QStringList widths;
    for (int c = 0; c < ColCount(); ++c)
        widths << QString::number(columnWidth(c));
    return widths.join(' ');
}

void TStringGrid::setColumnWidths(const QString &widths)
{
    // Widths go to the columns from the left: "64 100" sets the first two and leaves the others as
    // they are.
    const QStringList list = widths.split(' ', Qt::SkipEmptyParts);
    for (int c = 0; c < ColCount() && c < list.size(); ++c)
        setColumnWidth(c, list[c].toInt());
}
