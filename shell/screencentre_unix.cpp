#include "shell/screencentre.h"

#include <QWidget>

// Elsewhere the frame is centred, where the platform knows it.
void placeMainWindow(QWidget &window)
{
    centreOnScreen(window);
}
