// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/centredmessagebox.h"

#include "shell/screencentre.h"

#include <QShowEvent>
#include <QWindow>

void CentredMessageBox::showEvent(QShowEvent *event)
{
    // The box has its final size only once QMessageBox has handled the event.
    QMessageBox::showEvent(event);
    centreOnScreen(*this);
    // The window manager's frame is known only once the box is mapped.
    m_framed = false;
    if (QWindow *window = windowHandle())
        window->installEventFilter(this);
}

bool CentredMessageBox::eventFilter(QObject *watched, QEvent *event)
{
    // By its first exposure an X11 window manager has set _NET_FRAME_EXTENTS.
    // The window reads them at once; the widget's own idea of its frame may
    // still be the unframed one, so the window places itself.
    QWindow *window = windowHandle();
    if (!m_framed && watched == window && event->type() == QEvent::Expose && window->isExposed()) {
        m_framed = true;
        if (!window->frameMargins().isNull())
            window->setFramePosition(centredOnScreen(window->frameGeometry().size()));
    }
    return QMessageBox::eventFilter(watched, event);
}
