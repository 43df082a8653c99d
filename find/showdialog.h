// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QLineEdit>

// Shows a dialog in front, ready for typing into its box: the box focused,
// its text selected to be typed over.
inline void showForTyping(QDialog &dialog, QLineEdit &box)
{
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    box.setFocus();
    box.selectAll();
}
