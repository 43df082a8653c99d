// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/screencentre.h"

#include <QWidget>

// Elsewhere the frame is centred, where the platform knows it.
void placeMainWindow(QWidget &window)
{
    centreOnScreen(window);
}
