#include "shell/screencentre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Moves the frame so that a box of `size` would be centred.
void centre(QWidget &window, const QSize &size)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // move() places the frame, where the platform knows it at this point.
    const QRect s = screen->geometry();
    window.move(s.x() + std::max(0, (s.width() - size.width()) / 2),
                s.y() + std::max(0, (s.height() - size.height()) / 2));
}

} // namespace

void centreOnScreen(QWidget &window)
{
    centre(window, window.frameGeometry().size());
}

void placeMainWindow(QWidget &window)
{
#ifdef Q_OS_WIN
    centre(window, window.size());
#else
    centreOnScreen(window);
#endif
}
