// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

class QPoint;
class QSize;
class QWidget;

// Where a box of this size is centred on the primary screen, never past the
// screen's top-left corner.
QPoint centredOnScreen(const QSize &size);

// Moves a window so that it, with its frame as far as the widget knows it,
// is centred on the primary screen. Wayland compositors place windows
// themselves and ignore this.
void centreOnScreen(QWidget &window);

// Places the main window by the form's rule: left = (screen width - client
// width) div 2, top likewise, never negative. On Windows left and top are
// the frame's, as for any Windows window; elsewhere the frame is centred.
void placeMainWindow(QWidget &window);
