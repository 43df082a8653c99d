// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "modalpoller.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>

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
    testsupport::whenModalShows<QFileDialog>([path, seen](QFileDialog *dialog) {
        auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!nameBox || !nameBox->hasFocus())
            return false; // a user types once the name box has the focus
        if (seen) {
            seen->title = dialog->windowTitle();
            seen->folder = dialog->directory().absolutePath();
            seen->nameBox = nameBox->text();
            seen->filters = dialog->nameFilters();
            if (auto *model = dialog->findChild<QFileSystemModel *>())
                seen->fileSystemFilters = model->nameFilters();
        }
        if (path.isEmpty()) {
            dialog->reject();
            return true;
        }
        nameBox->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
    });
}
