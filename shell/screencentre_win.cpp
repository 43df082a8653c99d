// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/screencentre.h"

#include <QGuiApplication>
#include <QWidget>

// Windows places a window by its frame's top-left corner, and the rule
// centres the client area's size.
void placeMainWindow(QWidget &window)
{
    if (QGuiApplication::primaryScreen())
        window.move(centredOnScreen(window.size()));
}
