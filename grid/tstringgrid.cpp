#include "grid/tstringgrid.h"

#include "base/codepage.h"
#include "base/errorguard.h"
#include "base/exceptions.h"
#include "base/memorybudget.h"
#include "grid/celleditor.h"
#include "grid/gridheader.h"
#include "grid/gridmodel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include <climits>
#include <memory>
#include <new>

TStringGrid::TStringGrid(QWidget *parent)
    : QTableView(parent), m_model(new GridModel(this)), m_delegate(new CellDelegate(this)),
      m_history(new TableHistory(*this, this))
{
    m_model->rebuild(4, 5);
    // What each change touched, for selecting it after an undo; a change
    // made outside any step leaves a history that no longer leads back.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                touch(QRect(QPoint(topLeft.column(), topLeft.row()),
                            QPoint(bottomRight.column(), bottomRight.row())));
            });
    const auto rowsChanged = [this](const QModelIndex &, int first, int last) {
        touch(QRect(0, first, std::max(1, m_model->columnCount()), last - first + 1));
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, rowsChanged);
    // A new shape changes the cells of the table before it and after it.
    const auto wholeTable = [this] {
        touch(QRect(0, 0, std::max(1, m_model->columnCount()), std::max(1, m_model->rowCount())));
    };
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, wholeTable);
    connect(m_model, &QAbstractItemModel::modelReset, this, wholeTable);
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
    if (n == RowCount() || (n < 1 && RowCount() == 0))
        return;
    if (n >= 1)
        ensureRoomFor(n);
    // An editor open in a removed row is closed by the view itself.
    try {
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
        if (event->matches(QKeySequence::Undo))
            return undo();
        const QKeyCombination key = event->keyCombination();
        if (event->matches(QKeySequence::Redo) || key == QKeyCombination(Qt::CTRL, Qt::Key_Y) ||
            key == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z))
            return redo();
        if (key.key() == Qt::Key_Menu || key == QKeyCombination(Qt::SHIFT, Qt::Key_F10)) {
            // The menu key opens the context menu at the current cell.
            const QRect cell = visualRect(currentIndex());
            const QPoint at = cell.isValid() ? cell.center() : viewport()->rect().center();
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
        if (!command && !text.isEmpty() && text.at(0).isPrint())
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
        recordEdit([&] { m_model->setText(index.column(), index.row(), bytes); });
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
    const int rows = m_model->rowCount();
    const int columns = m_model->columnCount();
    if (rows == 0 || columns == 0)
        return;
    // Data rows of the model; what lies beyond the grid is cut to its edge.
    const auto row = [&](qint64 r) {
        return int(std::clamp<qint64>(r - firstDataRow(), 0, rows - 1));
    };
    const auto column = [&](int c) { return std::clamp(c, 0, columns - 1); };
    const QModelIndex first = m_model->index(row(firstRow), column(firstColumn));
    const QModelIndex last = m_model->index(row(lastRow), column(lastColumn));
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
    scrollTo(first);
}

void TStringGrid::contextMenuEvent(QContextMenuEvent *event)
{
    if (state() == EditingState)
        return QTableView::contextMenuEvent(event);
    const bool cells = m_model->rowCount() > 0 && m_model->columnCount() > 0;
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
        m_editIndex = index;
        m_editStart = m_model->text(index.column(), index.row()).toByteArray();
    }
    return editing;
}

void TStringGrid::recordEdit(const std::function<void()> &work)
{
    m_history->recordEdit(m_editSession, QPoint(m_editIndex.column(), m_editIndex.row()), work);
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
    if (m_editIndex.isValid() &&
        m_model->text(m_editIndex.column(), m_editIndex.row()) == m_editStart)
        m_history->dropEdit(m_editSession);
    m_history->closeEdit();
    m_editIndex = QPersistentModelIndex();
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
    ensureRoomFor(qint64(from.largestRowCount(m_model->rowCount())) + 1);
    m_reverting = true;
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
        m_reverting = false;
        try {
            throw;
        } catch (const std::bad_alloc &) {
            throw EOutOfMemory();
        }
    }
    m_reverting = false;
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
