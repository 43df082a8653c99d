// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "base/errorreporter.h"

#include <QObject>
#include <QStringList>

class TForm1;

// Files named to the window without its Open dialog: on the command line
// at start, or dropped on the window. The first is opened as Open opens a
// chosen file, with the same checks and errors, and the Open dialog then
// starts as if it had been chosen there. Only one table is open at a time:
// the others are not opened, and a notice names them.
class NamedFiles final : public QObject
{
    Q_OBJECT

public:
    // Takes the form's drops.
    NamedFiles(TForm1 &form, ErrorReporter &reporter);

    // Opens the files once the event loop runs: after the window shows, and
    // never inside a drop, whose source waits for it to end.
    void openLater(const QStringList &names);
    void open(const QStringList &names);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tellNotOpened(const QStringList &names);

    TForm1 &m_form;
    ErrorReporter &m_reporter;
};
