// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "modalpoller.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace testsupport {

// What the error dialog showed.
struct SeenBox
{
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool okDefaultAndFocused = false;
    bool cancelOnEscape = false;
};

// Waits for the error dialog, notes what it shows in `seen` and presses
// `key` on it, or clicks Cancel for Qt::Key_unknown.
inline void answerErrorBox(Qt::Key key, SeenBox *seen = nullptr)
{
    whenModalShows<QMessageBox>([key, seen](QMessageBox *box) {
        if (seen) {
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            for (QAbstractButton *b : box->buttons())
                seen->buttons << b->text();
            QAbstractButton *ok = box->buttons().value(0);
            seen->okDefaultAndFocused = box->defaultButton() == ok && box->focusWidget() == ok;
            seen->cancelOnEscape = box->escapeButton() && box->escapeButton()->text() == "Cancel";
        }
        if (key == Qt::Key_unknown) {
            for (QAbstractButton *b : box->buttons())
                if (b->text() == "Cancel")
                    QTest::mouseClick(b, Qt::LeftButton);
        } else {
            QTest::keyClick(box, key);
        }
        return true;
    });
}

} // namespace testsupport
