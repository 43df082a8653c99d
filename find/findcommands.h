// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

#include <functional>

class ErrorReporter;
class FindDialog;
class GoToRowDialog;
class QWidget;
class TStringGrid;

// Find, replace and go to row on a window's grid, reached by keys (Ctrl+F,
// F3 and Shift+F3, Ctrl+H, Ctrl+G) and from the grid's context menu; they
// add nothing to the window's layout. A match becomes the grid's current
// cell, selected and shown, and is announced to screen readers. Work that
// takes a while shows its progress in the dialog, and Esc stops it with
// the table as it was.
class FindCommands final : public QObject
{
    Q_OBJECT

public:
    FindCommands(QWidget &window, TStringGrid &grid, ErrorReporter &reporter);

    void find();
    void findNext(bool backward);
    void replace();
    void goToRow();

    FindDialog &findDialog() { return *m_dialog; }
    GoToRowDialog &goToRowDialog() { return *m_goTo; }
    // How long work goes before its progress shows (about half a second).
    void setProgressDelay(int ms) { m_progressDelay = ms; }
    // Whether a column's text is one the table's file keeps as it is, for
    // a replace all to say how many cells it made otherwise.
    void setKept(std::function<bool(int column, QByteArrayView text)> kept)
    {
        m_kept = std::move(kept);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void guarded(const std::function<void()> &work);
    // Says so and is false when the replacement has letters the code page
    // lacks.
    bool replacementFits();
    void replaceCurrent();
    void replaceEvery();
    // Makes the data cell the grid's current cell, selected and shown, and
    // says where it is (and that the search went round the table's end).
    void show(QPoint cell, bool wrapped, bool backward);
    void say(const QString &message);
    int firstRow() const; // the grid row of data row 0
    // Runs `work` as a long job: progress() shows how far it got and
    // says whether to go on.
    template <typename Work> auto busy(Work &&work);
    bool progress(qint64 done, qint64 total);

    TStringGrid &m_grid;
    ErrorReporter &m_reporter;
    FindDialog *m_dialog;
    GoToRowDialog *m_goTo;
    int m_progressDelay = 500;
    std::function<bool(int, QByteArrayView)> m_kept;
    QElapsedTimer m_clock;
    qint64 m_lastEvents = 0;
    bool m_busy = false;
    bool m_stopped = false;
};
