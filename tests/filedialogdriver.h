#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

// What a file dialog showed before it was answered.
struct SeenDialog
{
    QString title;
    QString folder;
    QString nameBox;
    QStringList filters;
    QStringList fileSystemFilters; // the patterns the file list really applies
};

// Answers the next file dialog once it is shown, as a user would: types
// `path` into its name box and accepts, or cancels when `path` is empty.
inline void answerNextFileDialog(const QString &path, SeenDialog *seen = nullptr)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    struct State
    {
        bool answered = false;
        QPointer<QFileDialog> dialog;
    };
    auto state = std::make_shared<State>();
    QObject::connect(timer, &QTimer::timeout, [timer, path, seen, state] {
        if (state->answered && (!state->dialog || !state->dialog->isVisible())) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!nameBox || !nameBox->hasFocus())
            return; // a user types once the name box has the focus
        if (seen && !state->answered) {
            seen->title = dialog->windowTitle();
            seen->folder = dialog->directory().absolutePath();
            seen->nameBox = nameBox ? nameBox->text() : QString();
            seen->filters = dialog->nameFilters();
            if (auto *model = dialog->findChild<QFileSystemModel *>())
                seen->fileSystemFilters = model->nameFilters();
        }
        state->answered = true;
        state->dialog = dialog;
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        nameBox->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    timer->start();
}
