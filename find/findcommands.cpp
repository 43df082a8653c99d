// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "find/findcommands.h"

#include "base/codepage.h"
#include "base/errorguard.h"
#include "find/finddialog.h"
#include "find/gotorowdialog.h"
#include "find/replaceall.h"
#include "find/tablesearch.h"
#include "grid/gridaccessible.h"
#include "grid/tstringgrid.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QShortcut>
#include <QToolTip>

namespace {

// Events are let through while work is busy, so that the dialog shows its
// progress; of the user's input only Esc counts, which stops the work.
bool isInput(QEvent::Type type)
{
    // Close is among these, so the window cannot be closed under running work; painting, timers
    // and mouse moves are not, and go through as usual.
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Close:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

// How often the progress lets events through, in milliseconds.
constexpr qint64 EventsEvery = 30;

} // namespace

FindCommands::FindCommands(QWidget &window, TStringGrid &grid, ErrorReporter &reporter)
    : QObject(&window), m_grid(grid), m_reporter(reporter), m_dialog(new FindDialog(&window)),
      m_goTo(new GoToRowDialog([&grid] { return grid.dataRowCount(); },
                               [this](int row) {
                                   // The current column kept.
                                   const int column = std::max(0, m_grid.currentCell().x());
                                   // `row` counts data rows from 1, selectCells() counts grid rows
                                   // from 0. With one heading row firstRow() is 1, so row 3 gives
                                   // 1 + 3 - 1 = 3, the third row below the heading.
                                   const int r = firstRow() + row - 1;
                                   m_grid.selectCells(column, r, column, r);
                               },
                               &window))
{
    connect(m_dialog, &FindDialog::findRequested, this,
            [this](bool backward) { guarded([&] { findNext(backward); }); });
    connect(m_dialog, &FindDialog::replaceRequested, this,
            [this] { guarded([&] { replaceCurrent(); }); });
    connect(m_dialog, &FindDialog::replaceAllRequested, this,
            [this] { guarded([&] { replaceEvery(); }); });

    struct Command
    {
        QString caption; // in the context menu
        QKeySequence key;
        std::function<void()> run;
    };
    const QList<Command> commands{
        {QStringLiteral("Keresés..."), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { find(); }},
        {QStringLiteral("Következő találat"), QKeySequence(Qt::Key_F3),
         [this] { findNext(false); }},
        {{}, QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findNext(true); }},
        {QStringLiteral("Csere..."), QKeySequence(Qt::CTRL | Qt::Key_H), [this] { replace(); }},
        {QStringLiteral("Ugrás sorra..."), QKeySequence(Qt::CTRL | Qt::Key_G),
         [this] { goToRow(); }},
    };
    // The keys work from the find dialog too, as they do from the window.
    for (const Command &c : commands) {
        // A QShortcut answers only while its parent's window is active, and the dialog is a window
        // of its own, so each key needs a shortcut on both.
        for (QWidget *from : {&window, static_cast<QWidget *>(m_dialog)}) {
            auto *shortcut = new QShortcut(c.key, from);
            connect(shortcut, &QShortcut::activated, this, [this, run = c.run] { guarded(run); });
        }
    }
    // The lambda keeps its own copy of the commands, since the menu is built after this
    // constructor has returned. Shift+F3 has no caption and so no entry. Entries are greyed in a
    // grid without data; the keys still run their commands there.
    grid.setMenuExtension([this, commands](QMenu &menu) {
        const bool cells = m_grid.dataRowCount() > 0 && m_grid.ColCount() > 0;
        for (const Command &c : commands) {
            if (c.caption.isEmpty())
                continue;
            QAction *action = menu.addAction(c.caption);
            action->setShortcut(c.key);
            action->setEnabled(cells);
            connect(action, &QAction::triggered, this, [this, run = c.run] { guarded(run); });
        }
    });
}

// A command that comes while m_busy is set is dropped, not queued: progress() lets events in
// during the work, and a second job would share its clock, its stop flag and its event filter.
void FindCommands::guarded(const std::function<void()> &work)
{
    if (!m_busy)
        errorguard::guarded(m_reporter, work);
}

// The rows that are not data stand above it: 101 grid rows with 100 of data give 1. Data row n is
// grid row firstRow() + n; columns are the same in both.
int FindCommands::firstRow() const
{
    return m_grid.RowCount() - m_grid.dataRowCount();
}

// The return type is deduced from this body, so the definition has to stand above findNext() and
// replaceEvery(), which call it.
template <typename Work> auto FindCommands::busy(Work &&work)
{
    // The way out first: a filter that cannot be installed must not leave
    // every later command turned away as busy.
    const auto done = qScopeGuard([this] {
        qApp->removeEventFilter(this);
        m_dialog->showProgress(-1);
        m_busy = false;
    });
    m_busy = true;
    // An Esc from the last job would otherwise stop this one at its first progress report.
    m_stopped = false;
    // What the work before said does not stand above this one's progress.
    m_dialog->setMessage({});
    m_clock.start();
    // Set one interval back, so that the first report past the delay lets events through at once:
    // even at 0 ms, 0 - (-30) is 30.
    m_lastEvents = -EventsEvery;
    qApp->installEventFilter(this);
    return std::forward<Work>(work)();
}

void FindCommands::find()
{
    m_dialog->showAs(FindDialog::Mode::Find);
}

void FindCommands::replace()
{
    m_dialog->showAs(FindDialog::Mode::Replace);
}

void FindCommands::goToRow()
{
    m_goTo->showForRow();
}

void FindCommands::findNext(bool backward)
{
    if (m_dialog->text().isEmpty() && !m_dialog->isVisible())
        return find(); // nothing to look for yet
    const CellMatch match(m_dialog->text(), m_dialog->matchCase(), m_dialog->wholeCell());
    TableSearch search(m_grid.dataRows(), match,
                       [this](qint64 done, qint64 total) { return progress(done, total); });
    const QPoint from = m_grid.currentDataCell();
    const TableSearch::Result result = busy([&] { return search.next(from, backward); });
    // The outcome is told only now, since busy() clears the message when it starts. The cell found
    // is in data coordinates, which show() turns into a grid row.
    switch (result.outcome) {
    case TableSearch::Outcome::Found:
        show(result.cell, result.wrapped, backward);
        break;
    case TableSearch::Outcome::NotFound:
        say(QStringLiteral("Nincs találat"));
        break;
    case TableSearch::Outcome::Stopped:
        say(QStringLiteral("A keresés megszakadt."));
        break;
    }
}

bool FindCommands::replacementFits()
{
    // As a text to find outside the code page finds nothing, a replacement
    // outside it replaces nothing, rather than writing "?" for its letters.
    const QString with = m_dialog->replacement();
    if (codepage::toUnicode(codepage::fromUnicode(with)) == with)
        return true;
    say(QStringLiteral("A csere szövegében olyan betű van, amelyet a tábla nem tud tárolni."));
    return false;
}

// Replaces the current cell only if it matches, then looks for the next match either way. So a
// first press on a cell without a match just finds one, and the next press replaces it and goes
// on.
void FindCommands::replaceCurrent()
{
    if (!replacementFits())
        return;
    const CellMatch match(m_dialog->text(), m_dialog->matchCase(), m_dialog->wholeCell());
    const QPoint cell = m_grid.currentDataCell();
    if (cell.x() >= 0 && cell.y() >= 0 && cell.y() < m_grid.dataRowCount() &&
        cell.x() < m_grid.ColCount()) {
        const QByteArrayView text = m_grid.dataRows().text(cell.x(), cell.y());
        if (match.matches(text)) {
            const QByteArray replaced =
                match.replaced(text, codepage::fromUnicode(m_dialog->replacement()));
            m_grid.setCells(cell.x(), firstRow() + cell.y(), replaced);
        }
    }
    findNext(false);
}

void FindCommands::replaceEvery()
{
    if (!replacementFits())
        return;
    const CellMatch match(m_dialog->text(), m_dialog->matchCase(), m_dialog->wholeCell());
    const QByteArray with = codepage::fromUnicode(m_dialog->replacement());
    ReplaceTally tally{m_kept};
    const std::optional<qint64> changed = busy([&] {
        return replaceAll(
            m_grid, match, with,
            [this](qint64 done, qint64 total) { return progress(done, total); }, &tally);
    });
    // The order matters: no value means stopped, and has to be ruled out before *changed is read.
    // Five matches replaced by the same text give matched 5 and changed 0, told apart from no
    // match at all. Cells that cannot be saved are mentioned only where something changed.
    if (!changed)
        say(QStringLiteral("A csere megszakadt, a tábla nem változott."));
    else if (tally.matched == 0)
        say(QStringLiteral("Nincs találat"));
    else if (*changed == 0)
        say(QStringLiteral("%1 találat, egy cella sem módosult.").arg(tally.matched));
    else if (tally.notKept > 0)
        say(QStringLiteral("%1 cella módosult. %2 cella így nem menthető: szám helyén szöveg "
                           "áll, vagy a szöveg hosszabb a mezőnél.")
                .arg(*changed)
                .arg(tally.notKept));
    else
        say(QStringLiteral("%1 cella módosult.").arg(*changed));
}

void FindCommands::show(QPoint cell, bool wrapped, bool backward)
{
    // An open cell editor gives its text to the grid first, as when the
    // user clicks another cell.
    if (QWidget *focus = QApplication::focusWidget();
        focus && m_grid.isAncestorOf(focus) && focus != &m_grid)
        m_grid.setFocus();
    const int row = firstRow() + cell.y();
    m_grid.selectCells(cell.x(), row, cell.x(), row);
    const QStringList headings = m_grid.headings();
    // Rows are told from 1, and a column without a heading by its number from 1: cell (2, 4) with
    // two headings reads as row 5, column 3.
    const QString where =
        QStringLiteral("Találat: %1. sor, %2")
            .arg(cell.y() + 1)
            .arg(cell.x() < headings.size() ? headings[cell.x()] : QString::number(cell.x() + 1));
    say(!wrapped   ? where
        : backward ? QStringLiteral("A keresés a tábla végéről folytatódott. ") + where
                   : QStringLiteral("A keresés a tábla elejéről folytatódott. ") + where);
    // A screen reader hears of the cell even while the dialog has the focus.
    if (QAccessibleInterface *part = GridAccessible::partOf(&m_grid, cell.y(), cell.x())) {
        QAccessibleEvent event(part, QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
    }
}

void FindCommands::say(const QString &message)
{
    if (m_dialog->isVisible()) {
        m_dialog->setMessage(message);
        return;
    }
    // F3 from the grid: said beside the current cell, without a dialog.
    const QPoint cell = m_grid.currentDataCell();
    const QRect rect = m_grid.dataCellRect(cell.x(), cell.y());
    QToolTip::showText(m_grid.viewport()->mapToGlobal(rect.bottomLeft()), message, &m_grid);
}

bool FindCommands::progress(qint64 done, qint64 total)
{
    const qint64 elapsed = m_clock.elapsed();
    // Until the delay is over no events are let in here, so short work does not flash a dialog. An
    // Esc pressed meanwhile waits in the queue and takes effect at the first processEvents().
    if (elapsed < m_progressDelay)
        return !m_stopped;
    // Long work begun with F3 from the grid opens the dialog in its last mode. It stays open
    // afterwards, so say() puts the outcome there and not in a tooltip.
    if (!m_dialog->isVisible())
        m_dialog->showAs(m_dialog->mode());
    // In thousandths: 250 of 2000 gives 125. A total of 0 is divided as 1.
    m_dialog->showProgress(int(done * 1000 / std::max<qint64>(1, total)));
    if (elapsed - m_lastEvents >= EventsEvery) {
        m_lastEvents = elapsed;
        // Esc reaches eventFilter() inside this call and sets m_stopped, which is why the flag is
        // read after it.
        QCoreApplication::processEvents();
    }
    return !m_stopped;
}

bool FindCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_busy || !isInput(event->type()))
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        m_stopped = true;
    // Input is swallowed, Esc included: it stops the work without also closing the dialog.
    return true;
}
