// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "grid/tstringgrid.h"

#include "base/codepage.h"
#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "grid/gridcells.h"
#include "grid/gridheader.h"
#include "grid/gridmodel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopedValueRollback>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

using gridcells::NoCell;

namespace {

// Qt's selection model, kept empty whatever the view's selection mode (a
// .ui file sets it after the constructor) or Qt's own keys and clicks ask:
// the grid keeps the selection, and a second copy here would be painted
// beneath the delegate. Only the current index passes.
class NoSelectionModel final : public QItemSelectionModel
{
public:
    using QItemSelectionModel::QItemSelectionModel;
    void select(const QModelIndex &, SelectionFlags) override {}
    void select(const QItemSelection &, SelectionFlags) override {}
};

} // namespace

TStringGrid::TStringGrid(QWidget *parent)
    : QTableView(parent), m_model(new GridModel(this)), m_delegate(new CellDelegate(this)),
      m_history(new TableHistory(*this, this))
{
    m_model->rebuild(4, 5);
    // What each change touched, for selecting it after an undo; a change
    // made outside any step leaves a history that no longer leads back.
    connect(m_model, &GridModel::cellsChanged, this, &TStringGrid::touch);
    setHorizontalHeader(new GridHeader(this));
    setModel(m_model);
    QItemSelectionModel *qtSelection = selectionModel();
    setSelectionModel(new NoSelectionModel(m_model, this));
    delete qtSelection;
    setItemDelegate(m_delegate);
    setEditTriggers(DoubleClicked); // keys are handled in keyPressEvent
    // The selection is the grid's own, in table rows (see syncView).
    setSelectionMode(NoSelection);
    setTabKeyNavigation(false);
    connect(m_delegate, &CellDelegate::editingEnded, this, &TStringGrid::endEditing);
    m_delegate->setSelection([this](const QModelIndex &index) {
        return isDataCellSelected(index.column(), m_model->firstShown() + index.row());
    });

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
    connectSorting(); // a click on a heading sorts by its column
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_selected = QRect(m_current, QSize(1, 1));
    syncView();

    // Dragging a selection past the viewport's edge scrolls on.
    m_dragScroll.setInterval(50);
    connect(&m_dragScroll, &QTimer::timeout, this, [this] {
        ++m_dragSteps;
        dragTo(m_dragPos, true);
    });
}

TStringGrid::~TStringGrid()
{
    disconnect(m_sortReset);
}

int TStringGrid::RowCount() const
{
    return m_model->dataRowCount() + firstDataRow();
}

int TStringGrid::ColCount() const
{
    return m_model->columnCount();
}

int TStringGrid::maxRowCount() const
{
    return INT_MAX;
}

void TStringGrid::setRowCount(qint64 n)
{
    if (n == RowCount() || (n < 1 && RowCount() == 0))
        return;
    if (n >= 1)
        ensureRoomFor(n);
    // An editor open in a removed row is closed by the view itself.
    changeShape([&] {
        if (n >= 1 && m_model->columnCount() > 0)
            return m_model->resizeRows(int(n) - firstDataRow());
        // A new shape: n < 1 leaves nothing, and after that n rows of
        // one column. The table it replaces goes to the journal.
        auto table = std::make_unique<TableJournal::Table>();
        if (n >= 1)
            table->rows = RowStore(int(n), 1);
        const QList<int> old = widths();
        if (m_journal)
            m_journal->makeRoom();
        m_model->swapTable(table->rows, table->headings, table->hasHeadingRow);
        table->widths = old;
        if (n >= 1)
            setColumnWidth(0, DefaultColumnWidth);
        horizontalHeader()->setVisible(m_model->hasHeadingRow());
        if (m_journal)
            m_journal->keepTable(std::move(table));
    });
}

void TStringGrid::changeShape(const std::function<void()> &change)
{
    const Place place = currentPlace();
    try {
        record([&] {
            {
                // What Qt's selection model makes of the rows coming and going
                // says nothing about the current cell; the view is set again
                // afterwards, also when a reset that failed left it nothing.
                const QScopedValueRollback syncing(m_syncing, true);
                change();
            }
            try {
                resyncView();
            } catch (const std::bad_alloc &) {
                // The view cannot be laid out for the new rows: they go.
                const QScopedValueRollback takingBack(m_takingBack, true);
                m_history->revertRecording();
                setPlace(place);
                throw;
            }
        });
    } catch (const std::bad_alloc &) {
        tryResyncView();
        throw EOutOfMemory();
    } catch (...) {
        tryResyncView();
        throw;
    }
}

TStringGrid::Place TStringGrid::currentPlace() const
{
    return {m_current, m_anchor, m_selected};
}

void TStringGrid::setPlace(const Place &place)
{
    m_current = place.current;
    m_anchor = place.anchor;
    m_selected = place.selected;
}

void TStringGrid::resyncView()
{
    clampState();
    updateGeometries();
    syncView();
}

void TStringGrid::tryResyncView() noexcept
{
    // The current cell is in range whatever else fails; the view's layout is
    // mended by the next one.
    clampState();
    try {
        updateGeometries();
        syncView();
    } catch (const std::bad_alloc &) {
    }
}

void TStringGrid::clampState()
{
    const int rows = m_model->dataRowCount();
    const int columns = ColCount();
    const QRect cells(0, 0, columns, rows);
    m_selected &= cells;
    if (rows == 0 || columns == 0) {
        m_current = m_anchor = NoCell;
        return;
    }
    // Cells again after none: the first is current, so that typing has a
    // cell to go to.
    if (m_current == NoCell)
        m_current = QPoint(0, 0);
    // A current cell in a removed row goes to the last row left, as Qt
    // moves it.
    m_current = QPoint(std::min(m_current.x(), columns - 1), std::min(m_current.y(), rows - 1));
    if (!cells.contains(m_anchor))
        m_anchor = m_current;
    // The range left with none of its cells shrinks to the current one.
    if (m_selected.isEmpty())
        m_selected = QRect(m_current, QSize(1, 1));
}

QList<int> TStringGrid::widths() const
{
    QList<int> list;
    for (int c = 0; c < ColCount(); ++c)
        list << columnWidth(c);
    return list;
}

void TStringGrid::ensureRoomFor(qint64 rows, qint64 moreBytes) const
{
    if (rows > maxRowCount())
        throw EOutOfMemory();
    // Rows cost nothing until they are written, and the view nothing per
    // row.
    if (moreBytes > 0)
        memorybudget::require(moreBytes);
}

void TStringGrid::checkCell(int column, int row) const
{
    if (column < 0 || column >= ColCount() || row < 0 || row >= RowCount())
        throw EGridException(
            QStringLiteral("Index Out of range Cell[Col=%1 Row=%2]").arg(column).arg(row));
}

QByteArrayView TStringGrid::cellView(int column, int row) const
{
    checkCell(column, row);
    // After checkCell this can hold only for row 0 of a grid with a heading row.
    if (row < firstDataRow())
        return m_model->heading(column);
    return m_model->text(column, row - firstDataRow());
}

QByteArray TStringGrid::Cells(int column, int row) const
{
    return cellView(column, row).toByteArray();
}

void TStringGrid::setCells(int column, int row, QByteArrayView text)
{
    checkCell(column, row);
    record([&] {
        if (row >= firstDataRow())
            return m_model->setText(column, row - firstDataRow(), text);
        if (m_journal)
            m_journal->keepHeading(column, m_model->heading(column).toByteArray());
        m_model->setHeading(column, text);
    });
}

void TStringGrid::setRowCells(int row, std::span<const QByteArrayView> texts)
{
    const bool dataRow = row >= firstDataRow() && row < RowCount();
    record([&] {
        if (dataRow && int(texts.size()) == ColCount())
            return m_model->setRowTexts(row - firstDataRow(), texts);
        // Otherwise cell by cell, raising where the grid ends.
        for (size_t c = 0; c < texts.size(); ++c)
            setCells(int(c), row, texts[c]);
    });
}

void TStringGrid::placeDataRows(std::span<RowStore::MadeRow> rows)
{
    if (rows.empty())
        return;
    checkCell(0, rows.front().row + firstDataRow());
    checkCell(0, rows.back().row + firstDataRow());
    record([&] { m_model->placeRows(rows); });
}

void TStringGrid::setRowSource(int first, std::shared_ptr<const RowSource> source, int rows)
{
    if (rows <= 0)
        return;
    Q_ASSERT(first >= firstDataRow() && source->rowCount() >= rows);
    checkCell(0, first);
    checkCell(0, first + rows - 1);
    record([&] { m_model->showSource(first - firstDataRow(), std::move(source), rows); });
}

RowStore::SourceRun TStringGrid::sourceRun(int row) const
{
    if (row < firstDataRow() || row >= RowCount())
        return {};
    return m_model->sourceRun(row - firstDataRow());
}

const RowStore &TStringGrid::dataRows() const
{
    return m_model->rows();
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
    // Surplus names are ignored, and columns without a name keep the heading they have.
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
    const QStringList list = widths.split(' ', Qt::SkipEmptyParts);
    // Widths pair with columns from 0 on: "64 80" sets the first two columns and leaves the others
    // as they are.
    for (int c = 0; c < ColCount() && c < list.size(); ++c)
        setColumnWidth(c, list[c].toInt());
}

int TStringGrid::firstDataRow() const
{
    return m_model->hasHeadingRow() ? 1 : 0;
}

void TStringGrid::setErrorReporter(ErrorReporter &reporter)
{
    m_delegate->setErrorReporter(reporter);
}

int TStringGrid::dataRowCount() const
{
    return m_model->dataRowCount();
}

QString TStringGrid::dataText(int column, int dataRow) const
{
    return codepage::toUnicode(m_model->text(column, dataRow));
}

bool TStringGrid::movingWindow() const
{
    return m_model->movingWindow();
}
