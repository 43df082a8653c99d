// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/applicationwindow.h"

#include <QWidget>

// X11 and Wayland taskbars show a window's icon text where it differs from
// its title; the window is its own entry.
struct ApplicationWindow::Native
{
};

ApplicationWindow::ApplicationWindow(const QString &title) : m_title(title) {}

ApplicationWindow::~ApplicationWindow() = default;

void ApplicationWindow::own(QWidget &mainWindow)
{
    mainWindow.setWindowIconText(m_title);
}

// A dialog without a parent is the application's already: X11 window
// managers group it by the window group Qt gives every window.
void ApplicationWindow::adopt(QWidget &) {}
