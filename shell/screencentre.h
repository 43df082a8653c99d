#pragma once

class QWidget;

// Moves a window so that it, with its frame, is centred on the primary
// screen, never past the screen's top-left corner. Wayland compositors
// place windows themselves and ignore this.
void centreOnScreen(QWidget &window);
