#include "grid/tstringgrid.h"

#include "base/codepage.h"
#include "base/errorguard.h"
#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "grid/celleditor.h"
#include "grid/gridaccessible.h"
#include "grid/gridheader.h"
#include "grid/gridmodel.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <utility>

namespace {

// The cells from a to b, whichever way round (QRect::normalized() would
// be off by one for them).
QRect span(QPoint a, QPoint b)
{
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

constexpr QPoint NoCell(-1, -1);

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
    setItemDelegate(m_delegate);
    setEditTriggers(DoubleClicked); // keys are handled in keyPressEvent
    setTabKeyNavigation(false);
    connect(m_delegate, &CellDelegate::editingEnded, this, &TStringGrid::endEditing);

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
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    setCurrentIndex(m_model->index(0, 0));

    // Dragging a selection past the viewport's edge scrolls on.
    m_dragScroll.setInterval(50);
    connect(&m_dragScroll, &QTimer::timeout, this, [this] {
        ++m_dragSteps;
        dragTo(m_dragPos, true);
    });
}

TStringGrid::~TStringGrid() = default;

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
    try {
        const QScopedValueRollback syncing(m_syncing, true);
        record([&] {
            if (n >= 1 && m_model->columnCount() > 0)
                return m_model->resizeRows(int(n) - firstDataRow());
            // A new shape: n < 1 leaves nothing, and after that n rows of
            // one column. The table it replaces goes to the journal.
            auto table = std::make_unique<TableJournal::Table>();
            if (n >= 1)
                table->rows = RowStore(int(n), 1);
            const QList<int> old = widths();
            m_model->swapTable(table->rows, table->headings, table->hasHeadingRow);
            table->widths = old;
            if (n >= 1)
                setColumnWidth(0, DefaultColumnWidth);
            horizontalHeader()->setVisible(m_model->hasHeadingRow());
            if (m_journal)
                m_journal->keepTable(std::move(table));
        });
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory();
    }
    if (n < 1)
        m_current = m_anchor = NoCell;
    clampState();
    updateGeometries();
    syncView();
}

void TStringGrid::clampState()
{
    const int rows = m_model->dataRowCount();
    const int columns = ColCount();
    const QRect cells(0, 0, columns, rows);
    m_selected &= cells;
    if (rows == 0 || columns == 0 || m_current == NoCell) {
        m_current = m_anchor = NoCell;
        return;
    }
    // A current cell in a removed row goes to the last row left, as Qt
    // moves it.
    m_current = QPoint(std::min(m_current.x(), columns - 1), std::min(m_current.y(), rows - 1));
    if (!cells.contains(m_anchor))
        m_anchor = m_current;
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

void TStringGrid::keyPressEvent(QKeyEvent *event)
{
    errorguard::guarded(m_delegate->errorReporter(), [this, event] { handleKey(event); });
}

void TStringGrid::handleKey(QKeyEvent *event)
{
    if (const std::optional<QPoint> to = navigationTarget(*event)) {
        if (*to == m_current || *to == NoCell)
            return event->ignore();
        const auto modifiers = event->modifiers();
        // As Qt's views: Ctrl moves the current cell alone, Shift extends
        // the selection from its anchor.
        moveCurrent(*to, modifiers & Qt::ControlModifier ? Selecting::Keep
                         : modifiers & Qt::ShiftModifier ? Selecting::Extend
                                                         : Selecting::Cell);
        return event->accept();
    }
    if (state() != EditingState) {
        if (event->matches(QKeySequence::Undo))
            return undo();
        const QKeyCombination key = event->keyCombination();
        if (event->matches(QKeySequence::Redo) || key == QKeyCombination(Qt::CTRL, Qt::Key_Y) ||
            key == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z))
            return redo();
        if (key.key() == Qt::Key_Menu || key == QKeyCombination(Qt::SHIFT, Qt::Key_F10)) {
            // The menu key opens the context menu at the current cell.
            const QRect cell =
                m_current == NoCell ? QRect() : dataCellRect(m_current.x(), m_current.y());
            const QPoint at = viewport()->rect().contains(cell.center())
                                  ? cell.center()
                                  : viewport()->rect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
            return contextMenuEvent(&menu);
        }
        if (event->matches(QKeySequence::Copy))
            return copy();
        if (event->matches(QKeySequence::Cut))
            return cut();
        if (event->matches(QKeySequence::Paste))
            return paste();
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return startEditing(EditStart::SelectAll);
        case Qt::Key_F2:
            return startEditing(EditStart::CaretAtEnd);
        case Qt::Key_Backspace:
            return startEditing(EditStart::ReplaceText);
        default:
            break;
        }
        const QString text = event->text();
        const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        // The first character, not its first UTF-16 unit: one outside the
        // Basic Multilingual Plane (an emoji) starts with a surrogate.
        if (!command && !text.isEmpty() && QChar::isPrint(text.toUcs4().first()))
            return startEditing(EditStart::ReplaceText, text);
    }
    QTableView::keyPressEvent(event);
}

QModelIndex TStringGrid::showCurrent()
{
    if (m_current == NoCell)
        return {};
    scrollToRow(m_current.y(), EnsureVisible);
    syncView();
    return dataIndex(m_current.x(), m_current.y());
}

void TStringGrid::startEditing(EditStart how, const QString &typed)
{
    const QModelIndex index = showCurrent();
    if (!index.isValid() || !edit(index, AllEditTriggers, nullptr))
        return;
    auto *editor = qobject_cast<CellEditor *>(indexWidget(index));
    if (!editor)
        return;
    switch (how) {
    case EditStart::ReplaceText: {
        const QByteArray bytes = codepage::fromUnicode(typed);
        recordEdit([&] { m_model->setText(m_current.x(), m_current.y(), bytes); });
        editor->setText(codepage::toUnicode(bytes));
        editor->end(false);
        break;
    }
    case EditStart::SelectAll:
        editor->selectAll();
        break;
    case EditStart::CaretAtEnd:
        editor->end(false);
        break;
    }
}

void TStringGrid::endEditing(CellDelegate::EditEnd how)
{
    using enum CellDelegate::EditEnd;
    const QModelIndex current = currentIndex();
    if (QWidget *editor = indexWidget(current)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (how == NextControl || how == PreviousControl) {
        focusNextPrevChild(how == NextControl);
        return;
    }
    setFocus();
    const int column = current.column() + (how == NextColumn ? 1 : how == PreviousColumn ? -1 : 0);
    if (how != Stay && current.isValid() && column >= 0 && column < ColCount())
        moveCurrent(QPoint(column, m_model->firstShown() + current.row()), Selecting::Cell);
}

QRect TStringGrid::selectedCells() const
{
    const QRect cells(0, 0, ColCount(), m_model->dataRowCount());
    if (!m_selected.isEmpty())
        return m_selected & cells;
    return cells.contains(m_current) ? QRect(m_current, QSize(1, 1)) : QRect();
}

void TStringGrid::copy() const
{
    const QRect area = selectedCells();
    if (area.isEmpty())
        return;
    try {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(QStringLiteral("text/plain"), m_model->copyText(area));
        QGuiApplication::clipboard()->setMimeData(mime.release());
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory();
    }
}

void TStringGrid::cut()
{
    const QRect area = selectedCells();
    if (area.isEmpty())
        return;
    copy();
    record([&] { m_model->clearCells(area); });
}

void TStringGrid::paste()
{
    const QRect area = selectedCells();
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (area.isEmpty() || !mime)
        return;
    // Where QMimeData::text() looks, in the same order.
    QByteArray text = mime->data(QStringLiteral("text/plain;charset=utf-8"));
    if (text.isNull())
        text = mime->data(QStringLiteral("text/plain"));
    try {
        record([&] { m_model->paste(area.left(), area.top(), text); });
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory();
    }
}

std::optional<QPoint> TStringGrid::navigationTarget(const QKeyEvent &event) const
{
    const int key = event.key();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        break;
    default:
        return std::nullopt;
    }
    const int rows = m_model->dataRowCount();
    const int columns = ColCount();
    if (rows == 0 || columns == 0)
        return NoCell;
    if (m_current == NoCell)
        return QPoint(0, 0);
    const bool control = event.modifiers() & Qt::ControlModifier;
    const bool reversed = isRightToLeft();
    QPoint to = m_current;
    // Pages as Qt's table moves them: by the viewport's height from the
    // current row's edge, in table rows.
    const qint64 height = rowPixels();
    const qint64 edge = qint64(m_current.y()) * height;
    const qint64 inner = height - (showGrid() ? 1 : 0);
    switch (key) {
    case Qt::Key_Up:
        to.ry() = std::max(0, to.y() - 1);
        break;
    case Qt::Key_Down:
        to.ry() = std::min(rows - 1, to.y() + 1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        to.rx() = (key == Qt::Key_Right) != reversed ? std::min(columns - 1, to.x() + 1)
                                                     : std::max(0, to.x() - 1);
        break;
    case Qt::Key_Home:
        to.rx() = 0;
        if (control)
            to.ry() = 0;
        break;
    case Qt::Key_End:
        to.rx() = columns - 1;
        if (control)
            to.ry() = rows - 1;
        break;
    case Qt::Key_PageUp: {
        const qint64 y = edge + inner - 1 - viewport()->height();
        to.ry() = y < 0 ? 0 : int(y / height);
        break;
    }
    case Qt::Key_PageDown:
        to.ry() = int(std::min<qint64>(rows - 1, (edge + viewport()->height()) / height));
        break;
    }
    return to;
}

void TStringGrid::moveCurrent(QPoint cell, Selecting how, bool show)
{
    m_current = cell;
    switch (how) {
    case Selecting::Cell:
        m_anchor = cell;
        m_selected = QRect(cell, QSize(1, 1));
        break;
    case Selecting::Extend:
        m_selected = span(m_anchor, cell);
        break;
    case Selecting::Keep:
        m_anchor = cell;
        break;
    }
    if (show)
        scrollToRow(cell.y(), EnsureVisible);
    syncView();
    if (show)
        scrollToColumn(dataIndex(cell.x(), cell.y()));
    notifyFocus();
    if (how != Selecting::Keep && QAccessible::isActive())
        if (QAccessibleInterface *cellFace = GridAccessible::partOf(this, cell.y(), cell.x())) {
            QAccessibleEvent event(cellFace, QAccessible::SelectionAdd);
            QAccessible::updateAccessibility(&event);
        }
}

void TStringGrid::notifyFocus() const
{
    if (!QAccessible::isActive() || m_current == NoCell)
        return;
    if (QAccessibleInterface *cell = GridAccessible::partOf(this, m_current.y(), m_current.x())) {
        QAccessibleEvent event(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void TStringGrid::syncView()
{
    const QScopedValueRollback syncing(m_syncing, true);
    QItemSelectionModel *selection = selectionModel();
    const QModelIndex current = dataIndex(m_current.x(), m_current.y());
    if (current.isValid() && selection->currentIndex() != current)
        selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    const int first = m_model->firstShown();
    const QRect shown = m_selected & QRect(0, first, ColCount(), m_model->rowCount());
    QItemSelection cells;
    if (!shown.isEmpty())
        cells.select(m_model->index(shown.top() - first, shown.left()),
                     m_model->index(shown.bottom() - first, shown.right()));
    if (selection->selection() != cells)
        selection->select(cells, QItemSelectionModel::ClearAndSelect);
}

void TStringGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Not QTableView's: its focus event numbers the cell by the window's row.
    QAbstractItemView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    m_current = m_anchor = QPoint(current.column(), m_model->firstShown() + current.row());
    notifyFocus();
}

void TStringGrid::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (m_syncing)
        return;
    // Selected from outside, through the selection model.
    const int first = m_model->firstShown();
    QRect area;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        area |= QRect(QPoint(range.left(), first + range.top()),
                      QPoint(range.right(), first + range.bottom()));
    m_selected = area;
}

void TStringGrid::selectAll()
{
    if (m_model->dataRowCount() == 0 || ColCount() == 0)
        return;
    m_selected = QRect(0, 0, ColCount(), m_model->dataRowCount());
    syncView();
}

int TStringGrid::rowPixels() const
{
    return verticalHeader()->defaultSectionSize();
}

int TStringGrid::rowsInViewport() const
{
    return std::max(1, viewport()->height() / rowPixels());
}

int TStringGrid::topRow() const
{
    return int(scrollOffset() / rowPixels()) + firstDataRow();
}

bool TStringGrid::barCountsRows() const
{
    return verticalScrollMode() == ScrollPerItem ||
           qint64(m_model->dataRowCount()) * rowPixels() > INT_MAX;
}

qint64 TStringGrid::scrollOffset() const
{
    return qint64(verticalScrollBar()->value()) * m_barUnit;
}

void TStringGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (m_syncing || !index.isValid())
        return;
    if (!m_model->windowed())
        return QTableView::scrollTo(index, hint);
    const int row = m_model->firstShown() + index.row();
    const int column = index.column();
    scrollToRow(row, hint);
    scrollToColumn(dataIndex(column, row));
}

void TStringGrid::scrollToColumn(const QModelIndex &index)
{
    if (!m_model->windowed())
        return QTableView::scrollTo(index, EnsureVisible);
    // The row is shown already. Qt's view would scroll the window's rows
    // where a row is higher than the viewport: the bar is set back.
    QScrollBar *bar = verticalScrollBar();
    const int value = bar->value();
    const QScopedValueRollback inGeometry(m_inGeometry, true);
    QTableView::scrollTo(index, EnsureVisible);
    bar->setValue(value);
}

void TStringGrid::scrollToRow(int dataRow, ScrollHint hint)
{
    if (!m_model->windowed())
        return;
    // Where Qt's own view would scroll, in pixels of the whole table.
    const qint64 height = rowPixels();
    const qint64 shown = viewport()->height();
    const qint64 offset = scrollOffset();
    const qint64 y = qint64(dataRow) * height;
    if (hint == EnsureVisible) {
        if (y < offset || height > shown)
            hint = PositionAtTop;
        else if (y + height > offset + shown)
            hint = PositionAtBottom;
        else
            return showOffset(offset); // the window may not hold it yet
    }
    qint64 to = y;
    if (hint == PositionAtBottom)
        to = y + height - shown;
    else if (hint == PositionAtCenter)
        to = y - (shown - height) / 2;
    to = std::max<qint64>(0, to);
    QScrollBar *bar = verticalScrollBar();
    if (m_barUnit > 1)
        bar->setValue(int(hint == PositionAtBottom ? (to + height - 1) / height : to / height));
    else
        bar->setValue(int(std::min<qint64>(to, bar->maximum())));
    showOffset(scrollOffset());
}

void TStringGrid::showOffset(qint64 offset)
{
    if (!m_model->windowed())
        return;
    const qint64 height = rowPixels();
    const int top = int(offset / height);
    const int shown = m_model->rowCount();
    const qint64 need = viewport()->height() / height + 2;
    const int first = m_model->firstShown();
    if (top < first || top + need > qint64(first) + shown) {
        const int to =
            int(std::clamp<qint64>(top - (shown - need) / 2, 0, m_model->dataRowCount() - shown));
        // An edit whose row leaves the window ends there.
        const QModelIndex edited = currentIndex();
        if (QWidget *editor = state() == EditingState ? indexWidget(edited) : nullptr) {
            const int row = first + edited.row();
            if (row < to || row >= to + shown) {
                commitData(editor);
                closeEditor(editor, QAbstractItemDelegate::NoHint);
            }
        }
        {
            // What the view's selection model makes of rows leaving the
            // window says nothing about the selection.
            const QScopedValueRollback syncing(m_syncing, true);
            m_model->moveWindow(to);
        }
        syncView();
    }
    verticalHeader()->setOffset(int((top - m_model->firstShown()) * height + offset % height));
    viewport()->update();
    updateEditorGeometries();
}

void TStringGrid::scrollContentsBy(int dx, int dy)
{
    if (!m_model->windowed())
        return QTableView::scrollContentsBy(dx, dy);
    if (dx)
        QTableView::scrollContentsBy(dx, 0);
    // The scroll bar is the whole table's: the view follows it.
    if (dy && !m_inGeometry)
        showOffset(scrollOffset());
}

void TStringGrid::updateGeometries()
{
    if (!m_model->windowed()) {
        QTableView::updateGeometries();
        m_barUnit = verticalScrollMode() == ScrollPerItem ? rowPixels() : 1;
        return;
    }
    // Qt sets the vertical scroll bar for the window's rows; it is set
    // again for the table's: in pixels as Qt's own, while the table's
    // pixels fit in it, else in rows.
    QScrollBar *bar = verticalScrollBar();
    const qint64 offset = scrollOffset();
    {
        const QScopedValueRollback inGeometry(m_inGeometry, true);
        QTableView::updateGeometries();
        const qint64 height = rowPixels();
        if (barCountsRows()) {
            const int visible = rowsInViewport();
            bar->setRange(0, m_model->dataRowCount() - visible);
            bar->setPageStep(visible);
            bar->setSingleStep(1);
            m_barUnit = height;
            bar->setValue(int(offset / height));
        } else {
            // The page and single steps Qt set for the window hold for the
            // table: they depend on the viewport and the row height alone.
            const qint64 pixels = qint64(m_model->dataRowCount()) * height;
            bar->setRange(0, int(std::max<qint64>(0, pixels - viewport()->height())));
            m_barUnit = 1;
            bar->setValue(int(std::min<qint64>(offset, bar->maximum())));
        }
    }
    showOffset(scrollOffset());
}

QPoint TStringGrid::currentCell() const
{
    return m_current == NoCell ? NoCell : m_current + QPoint(0, firstDataRow());
}

QRect TStringGrid::selectedArea() const
{
    return selectedCells().translated(0, firstDataRow());
}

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

void TStringGrid::selectCells(int firstColumn, qint64 firstRow, int lastColumn, qint64 lastRow)
{
    const int rows = m_model->dataRowCount();
    const int columns = ColCount();
    if (rows == 0 || columns == 0)
        return;
    const auto row = [&](qint64 r) {
        return int(std::clamp<qint64>(r - firstDataRow(), 0, rows - 1));
    };
    const auto column = [&](int c) { return std::clamp(c, 0, columns - 1); };
    const QPoint first(column(firstColumn), row(firstRow));
    m_selected = span(first, QPoint(column(lastColumn), row(lastRow)));
    moveCurrent(first, Selecting::Keep);
}

int TStringGrid::dataRowCount() const
{
    return m_model->dataRowCount();
}

QString TStringGrid::dataText(int column, int dataRow) const
{
    return codepage::toUnicode(m_model->text(column, dataRow));
}

bool TStringGrid::isDataCellSelected(int column, int dataRow) const
{
    const QModelIndex index = dataIndex(column, dataRow);
    if (index.isValid())
        return selectionModel()->isSelected(index);
    return m_selected.contains(column, dataRow);
}

QModelIndex TStringGrid::dataIndex(int column, int dataRow) const
{
    const int row = dataRow - m_model->firstShown();
    if (column < 0 || column >= ColCount() || row < 0 || row >= m_model->rowCount())
        return {};
    return m_model->index(row, column);
}

QRect TStringGrid::dataCellRect(int column, int dataRow) const
{
    const QModelIndex index = dataIndex(column, dataRow);
    if (index.isValid())
        return visualRect(index);
    // Not in the window, so well outside the viewport: far enough to say so.
    const int inner = showGrid() ? 1 : 0;
    const qint64 y = qint64(dataRow) * rowPixels() - scrollOffset();
    return QRect(columnViewportPosition(column), int(std::clamp<qint64>(y, -(1 << 24), 1 << 24)),
                 columnWidth(column) - inner, rowPixels() - inner);
}

QRect TStringGrid::selectedDataArea() const
{
    return m_selected & QRect(0, 0, ColCount(), m_model->dataRowCount());
}

void TStringGrid::setMenuExtension(std::function<void(QMenu &)> addEntries)
{
    m_menuExtension = std::move(addEntries);
}

bool TStringGrid::movingWindow() const
{
    return m_model->movingWindow();
}

QPoint TStringGrid::dataCellAt(QPoint pos) const
{
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? QPoint(index.column(), m_model->firstShown() + index.row()) : NoCell;
}

void TStringGrid::mousePressEvent(QMouseEvent *event)
{
    // The selection is kept here in table rows, not by Qt's view, so that
    // a shift-click can reach any row however far.
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    m_dragging = false;
    m_dragSteps = 0;
    m_pressed = NoCell;
    if (state() == EditingState && index.isValid() && indexWidget(index))
        return;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool right = event->button() == Qt::RightButton;
    if (!index.isValid()) {
        if (!right && !shift && !control) {
            m_selected = QRect();
            syncView();
        }
        return;
    }
    const QPoint cell = dataCellAt(pos);
    m_pressed = cell;
    m_pressedSelected = isDataCellSelected(cell.x(), cell.y());
    // As in Qt's views: a press on a selected cell, or a right press with
    // Shift or Ctrl, moves the current cell only; a plain click selects on
    // release then. The selection is one range: Ctrl+click starts a new one.
    if ((right && (shift || control)) || (!shift && !control && m_pressedSelected))
        moveCurrent(cell, Selecting::Keep, false);
    else
        moveCurrent(cell, shift ? Selecting::Extend : Selecting::Cell, false);
    m_dragging = event->button() == Qt::LeftButton;
    m_dragPos = pos;
}

void TStringGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        if (event->buttons() == Qt::NoButton)
            QTableView::mouseMoveEvent(event);
        return;
    }
    if (!m_dragging)
        return;
    m_dragPos = event->position().toPoint();
    dragTo(m_dragPos, false);
    // Near an edge, or past it, the view scrolls on as Qt's views do.
    const int margin = autoScrollMargin();
    if (viewport()->rect().adjusted(margin, margin, -margin, -margin).contains(m_dragPos)) {
        m_dragScroll.stop();
        m_dragSteps = 0;
    } else if (!m_dragScroll.isActive()) {
        m_dragScroll.start();
    }
}

void TStringGrid::dragTo(QPoint pos, bool scroll)
{
    // Within the margin of an edge, or past it, scroll on, faster the
    // longer it lasts, up to a page a step (as Qt's views do), and select
    // up to the cell there.
    const QRect inside = viewport()->rect();
    if (scroll) {
        const auto step = [this](QScrollBar *bar, int direction) {
            const int by = std::clamp(m_dragSteps, 1, std::max(1, bar->pageStep()));
            bar->setValue(bar->value() + direction * by);
        };
        const int margin = autoScrollMargin();
        if (pos.y() < inside.top() + margin)
            step(verticalScrollBar(), -1);
        else if (pos.y() > inside.bottom() - margin)
            step(verticalScrollBar(), 1);
        if (pos.x() < inside.left() + margin)
            step(horizontalScrollBar(), -1);
        else if (pos.x() > inside.right() - margin)
            step(horizontalScrollBar(), 1);
    }
    const QPoint clamped(std::clamp(pos.x(), inside.left(), inside.right()),
                         std::clamp(pos.y(), inside.top(), inside.bottom()));
    const QPoint cell = dataCellAt(clamped);
    if (cell != NoCell && (cell != m_current || m_selected != span(m_anchor, cell)))
        moveCurrent(cell, Selecting::Extend, false);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragScroll.stop();
    m_dragging = false;
    if (state() == EditingState)
        return;
    const QPoint cell = dataCellAt(event->position().toPoint());
    const bool modified = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (cell != NoCell && cell == m_pressed && m_pressedSelected && !modified &&
        event->button() == Qt::LeftButton && m_selected != QRect(cell, QSize(1, 1)))
        moveCurrent(cell, Selecting::Cell, false);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || dataCellAt(event->position().toPoint()) != m_pressed) {
        mousePressEvent(event);
        return;
    }
    m_pressed = NoCell;
    if (event->button() == Qt::LeftButton)
        edit(index, DoubleClicked, event);
}

void TStringGrid::contextMenuEvent(QContextMenuEvent *event)
{
    if (state() == EditingState)
        return QTableView::contextMenuEvent(event);
    const bool cells = m_model->dataRowCount() > 0 && ColCount() > 0;
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    const bool pastable = cells && clipboard && clipboard->hasText();
    QMenu menu(this);
    const auto add = [&](const QString &text, const QList<QKeySequence> &keys, bool enabled,
                         std::function<void()> command) {
        QAction *action = menu.addAction(text);
        action->setShortcuts(keys);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
            errorguard::guarded(m_delegate->errorReporter(), command);
        });
    };
    // The captions are the window's language, as its buttons are.
    add(QStringLiteral("Visszavonás"), {QKeySequence::Undo}, m_history->canUndo(),
        [this] { undo(); });
    add(QStringLiteral("Mégis"),
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        m_history->canRedo(), [this] { redo(); });
    menu.addSeparator();
    add(QStringLiteral("Kivágás"), {QKeySequence::Cut}, cells, [this] { cut(); });
    add(QStringLiteral("Másolás"), {QKeySequence::Copy}, cells, [this] { copy(); });
    add(QStringLiteral("Beillesztés"), {QKeySequence::Paste}, pastable, [this] { paste(); });
    menu.addSeparator();
    add(QStringLiteral("Az összes kijelölése"), {QKeySequence::SelectAll}, cells,
        [this] { selectAll(); });
    if (m_menuExtension) {
        menu.addSeparator();
        m_menuExtension(menu);
    }
    event->accept();
    menu.exec(event->globalPos());
}

bool TStringGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool wasEditing = state() == EditingState;
    const bool editing = QTableView::edit(index, trigger, event);
    if (editing && !wasEditing) {
        // A new edit: its keystrokes are one step.
        ++m_editSession;
        m_editCell = QPoint(index.column(), m_model->firstShown() + index.row());
        m_editStart = m_model->text(m_editCell.x(), m_editCell.y()).toByteArray();
    }
    return editing;
}

void TStringGrid::recordEdit(const std::function<void()> &work)
{
    m_history->recordEdit(m_editSession, m_editCell, work);
}

void TStringGrid::commitData(QWidget *editor)
{
    // Each keystroke comes here from the delegate, inside Qt's frames.
    errorguard::guarded(m_delegate->errorReporter(),
                        [&] { recordEdit([&] { QTableView::commitData(editor); }); });
}

void TStringGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // An edit that ends with the text it began with (Esc, say) is no step.
    // (Its row may have gone with the rows removed while it was open.)
    const QPoint cell = std::exchange(m_editCell, NoCell);
    if (cell.x() >= 0 && cell.x() < ColCount() && cell.y() < m_model->dataRowCount() &&
        m_model->text(cell.x(), cell.y()) == m_editStart)
        m_history->dropEdit(m_editSession);
    m_history->closeEdit();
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
    // The memory the rows it brings back need, asked before anything
    // changes.
    ensureRoomFor(qint64(from.largestRowCount(m_model->dataRowCount())) + 1);
    const QScopedValueRollback reverting(m_reverting, true);
    // What Qt's selection model makes of the rows coming and going says
    // nothing about the selection; the view is set again afterwards.
    const QScopedValueRollback syncing(m_syncing, true);
    const auto resync = qScopeGuard([this] {
        m_syncing = false;
        clampState();
        updateGeometries();
        syncView();
    });
    try {
        while (from.hasEntries()) {
            TableJournal::Entry entry = from.takeLast();
            try {
                revertEntry(entry, into);
            } catch (...) {
                from.putBack(std::move(entry));
                throw;
            }
        }
    } catch (...) {
        // Back to where it began: what was reverted is reverted again.
        TableJournal back;
        try {
            while (into.hasEntries()) {
                TableJournal::Entry entry = into.takeLast();
                revertEntry(entry, back);
            }
        } catch (...) {
            back.breakOff();
        }
        from.append(std::move(back));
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
        QByteArray old = m_model->heading(entry.first).toByteArray();
        m_model->setHeading(entry.first, entry.heading);
        into.keepHeading(entry.first, std::move(old));
        break;
    }
    case TableJournal::Kind::Table: {
        TableJournal::Table &table = *entry.table;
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
    if (cells.isEmpty())
        return;
    selectCells(cells.left(), qint64(cells.top()) + firstDataRow(), cells.right(),
                qint64(cells.bottom()) + firstDataRow());
}
