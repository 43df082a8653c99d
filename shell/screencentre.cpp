// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/screencentre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint centredOnScreen(const QSize &size)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect s = screen->geometry();
    return {s.x() + std::max(0, (s.width() - size.width()) / 2),
            s.y() + std::max(0, (s.height() - size.height()) / 2)};
}

void centreOnScreen(QWidget &window)
{
    // Without a screen, centredOnScreen() returns (0, 0), and the window would be moved there.
    if (!QGuiApplication::primaryScreen())
        return;
    // move() places the frame, where the platform knows it at this point.
    window.move(centredOnScreen(window.frameGeometry().size()));
}
