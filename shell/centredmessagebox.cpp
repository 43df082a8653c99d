#include "shell/centredmessagebox.h"

#include "shell/screencentre.h"

void CentredMessageBox::showEvent(QShowEvent *event)
{
    // The box has its final size only once QMessageBox has handled the event.
    QMessageBox::showEvent(event);
    centreOnScreen(*this);
}
