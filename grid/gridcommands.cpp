// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// The clipboard's commands and the context menu that offers them.
#include "grid/tstringgrid.h"

#include "base/errorguard.h"
#include "base/exceptions.h"
#include "grid/gridmodel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <functional>
#include <memory>
#include <new>

// Carries out copy, cut and paste on the selected block of cells, and builds the context menu that
// offers them beside undo, redo and the row commands. Cut and paste change the model inside
// record(), while copy only reads it. Running out of memory in copy or paste leaves as
// EOutOfMemory, and commands chosen from the menu run under errorguard, since Qt's signals call
// them.
void TStringGrid::copy() const
{
    const QRect area = selectedCells();
    if (area.isEmpty())
        return;
    try {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(QStringLiteral("text/plain"), m_model->copyText(area));
        // The clipboard takes ownership here. Until then the unique_ptr frees the data if
        // copyText() throws.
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
    // Copy first: if it throws, the cells have not been cleared yet.
    copy();
    record([&] { m_model->clearCells(area); });
}

void TStringGrid::paste()
{
    // Only the top left corner of the selection counts, as the place where the pasted block
    // begins.
    const QRect area = selectedCells();
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (area.isEmpty() || !mime)
        return;
    // Where QMimeData::text() looks, in the same order.
    QByteArray text = mime->data(QStringLiteral("text/plain;charset=utf-8"));
    // Only a null array leads to the second format; an empty one that is not null counts as the
    // answer.
    if (text.isNull())
        text = mime->data(QStringLiteral("text/plain"));
    try {
        record([&] {
            try {
                m_model->paste(area.left(), area.top(), text);
            } catch (const std::bad_alloc &) {
                // What was written before memory ran out goes back.
                m_history->revertRecording();
                // Passed on so that record() is left by the exception too, and the outer handler
                // can translate it.
                throw;
            }
        });
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory();
    }
}

void TStringGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // With an editor open the grid's own menu is not offered.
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
        // The command is moved into the connection, because the parameter is gone by the time the
        // action is triggered.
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
    add(QStringLiteral("Sorok beszúrása"), insertRowKeys(), canInsertRows(),
        [this] { insertRows(); });
    add(QStringLiteral("Sorok törlése"), deleteRowKeys(), canDeleteRows(),
        [this] { deleteRows(); });
    menu.addSeparator();
    add(QStringLiteral("Az összes kijelölése"), {QKeySequence::SelectAll}, cells,
        [this] { selectAll(); });
    // Called anew for each menu, so the added entries can depend on the state at that moment.
    if (m_menuExtension) {
        menu.addSeparator();
        m_menuExtension(menu);
    }
    event->accept();
    // Returns once the menu has closed, which is why the menu can live on the stack.
    menu.exec(event->globalPos());
}

// An empty function takes the extension away, along with its separator.
void TStringGrid::setMenuExtension(std::function<void(QMenu &)> addEntries)
{
    m_menuExtension = std::move(addEntries);
}
