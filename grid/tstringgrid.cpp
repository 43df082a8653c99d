#include "grid/tstringgrid.h"

#include "base/codepage.h"
#include "base/errorguard.h"
#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "grid/celleditor.h"
#include "grid/gridheader.h"
#include "grid/gridmodel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

#include <climits>
#include <memory>
#include <new>

TStringGrid::TStringGrid(QWidget *parent)
    : QTableView(parent), m_model(new GridModel(this)), m_delegate(new CellDelegate(this))
{
    m_model->rebuild(4, 5);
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
}

TStringGrid::~TStringGrid() = default;

int TStringGrid::RowCount() const
{
    return m_model->rowCount() + firstDataRow();
}

int TStringGrid::ColCount() const
{
    return m_model->columnCount();
}

int TStringGrid::maxRowCount() const
{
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
    ensureRoomFor(n);
    // An editor open in a removed row is closed by the view itself.
    const int dataRows = int(n) - firstDataRow();
    try {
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

void TStringGrid::ensureRoomFor(qint64 rows, qint64 moreBytes) const
{
    if (rows > maxRowCount())
        throw EOutOfMemory();
    // The model's own rows cost nothing until they are written; shrinking
    // always works.
    const qint64 header = rows > RowCount() ? rows * HeaderBytesPerRow : 0;
    if (header + moreBytes > 0)
        memorybudget::require(header + moreBytes);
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
    if (row < firstDataRow())
        return m_model->setHeading(column, text);
    m_model->setText(column, row - firstDataRow(), text);
}

void TStringGrid::setRowCells(int row, std::span<const QByteArrayView> texts)
{
    const bool dataRow = row >= firstDataRow() && row < RowCount();
    if (dataRow && int(texts.size()) == ColCount()) {
        m_model->setRowTexts(row - firstDataRow(), texts);
        return;
    }
    // Otherwise cell by cell, raising where the grid ends.
    for (size_t c = 0; c < texts.size(); ++c)
        setCells(int(c), row, texts[c]);
}

void TStringGrid::setRowSource(int first, std::shared_ptr<const RowSource> source, int rows)
{
    if (rows <= 0)
        return;
    Q_ASSERT(first >= firstDataRow() && source->rowCount() >= rows);
    checkCell(0, first);
    checkCell(0, first + rows - 1);
    m_model->showSource(first - firstDataRow(), std::move(source), rows);
}

RowStore::SourceRun TStringGrid::sourceRun(int row) const
{
    if (row < firstDataRow() || row >= RowCount())
        return {};
    return m_model->sourceRun(row - firstDataRow());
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
    if (state() != EditingState) {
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

void TStringGrid::startEditing(EditStart how, const QString &typed)
{
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !edit(index, AllEditTriggers, nullptr))
        return;
    auto *editor = qobject_cast<CellEditor *>(indexWidget(index));
    if (!editor)
        return;
    switch (how) {
    case EditStart::ReplaceText: {
        const QByteArray bytes = codepage::fromUnicode(typed);
        m_model->setText(index.column(), index.row(), bytes);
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
        setCurrentIndex(m_model->index(current.row(), column));
}

QRect TStringGrid::selectedCells() const
{
    QRect area;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        area |= QRect(QPoint(range.left(), range.top()), QPoint(range.right(), range.bottom()));
    const QModelIndex current = currentIndex();
    if (area.isEmpty() && current.isValid())
        area = QRect(current.column(), current.row(), 1, 1);
    return area;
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
    m_model->clearCells(area);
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
        m_model->paste(area.left(), area.top(), text);
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory();
    }
}
