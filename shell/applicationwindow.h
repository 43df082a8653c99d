// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

class QWidget;

// What the taskbar shows for the program: its title (the program file's
// name), while the main window's title bar shows the form's caption.
//
// On Windows the taskbar and Alt+Tab show a window's own text, so a window
// of the application's own, titled after the program and never seen,
// stands in for the program there and owns the main window. Minimising the
// main window minimises it, restoring it or clicking its taskbar button
// brings the main window back, and Close on it closes the main window.
// Elsewhere the main window's icon text carries the title.
class ApplicationWindow
{
public:
    explicit ApplicationWindow(const QString &title);
    ~ApplicationWindow();
    Q_DISABLE_COPY_MOVE(ApplicationWindow)

    // Takes the main window before it is first shown; it must outlive the
    // main window.
    void own(QWidget &mainWindow);
    // Makes a dialog the main window's, so that it has no taskbar button of
    // its own; called before the dialog is shown.
    void adopt(QWidget &dialog);

    // The platform's side of it, if any.
    struct Native;

private:
    QString m_title;
    std::unique_ptr<Native> m_native;
};
