#pragma once

class QPoint;
class QSize;
class QWidget;

// Where a window of this size, frame included, is centred on the primary
// screen, never past the screen's top-left corner.
QPoint centredOnScreen(const QSize &frameSize);

// Moves a window so that it, with its frame as far as the widget knows it,
// is centred on the primary screen. Wayland compositors place windows
// themselves and ignore this.
void centreOnScreen(QWidget &window);
