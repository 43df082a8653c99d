// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/tfiledialog.h"

// Qt's own dialog on every Linux desktop, X11 or Wayland alike.
QString TFileDialog::choose() const
{
    return chooseInQtDialog();
}
