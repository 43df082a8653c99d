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
    // By its first exposure an X11 window manager has set _NET_FRAME_EXTENTS,
    // which Qt reads into the frame geometry: centre the box with its frame.
    if (!m_framed && event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        m_framed = true;
        if (!windowHandle()->frameMargins().isNull())
            centreOnScreen(*this);
    }
    return QMessageBox::eventFilter(watched, event);
}
