// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>

// A message box centred on the screen, title bar included. Qt's own
// placement leaves room for a title bar it guesses when no window shows one,
// which puts the box above the centre.
class CentredMessageBox final : public QMessageBox
{
    Q_OBJECT

public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_framed = false;
};
