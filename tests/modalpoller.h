// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QTimer>

namespace testsupport {

// Waits, as a user would, for the next modal dialog of type Dialog to show
// and hands it to `answer`, which returns false while the dialog is not yet
// ready for it (then it is asked again).
template <typename Dialog, typename Answer> void whenModalShows(Answer answer)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer]() mutable {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !answer(dialog))
            return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

} // namespace testsupport
