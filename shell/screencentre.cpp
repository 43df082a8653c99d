#include "shell/screencentre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void centreOnScreen(QWidget &window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // move() places the frame, where the platform knows it at this point.
    const QRect s = screen->geometry();
    const QSize size = window.frameGeometry().size();
    window.move(s.x() + std::max(0, (s.width() - size.width()) / 2),
                s.y() + std::max(0, (s.height() - size.height()) / 2));
}
