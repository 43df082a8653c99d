#include "components/centredmessagebox.h"

#include "components/screencentre.h"

void CentredMessageBox::showEvent(QShowEvent *event)
{
    // The box has its final size only once QMessageBox has handled the event.
    QMessageBox::showEvent(event);
    centreOnScreen(*this);
}
