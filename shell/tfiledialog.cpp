// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/tfiledialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSettings>

namespace {

// The program keeps no state between runs, but Qt's file dialog reads and
// writes its history, last folder and sidebar in the user's settings file
// (QtProject.conf). Qt's settings go to a folder that cannot exist instead.
void keepNoSettings()
{
    static const bool done = [] {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

TFileDialog::TFileDialog(QWidget *owner, QFileDialog::AcceptMode mode)
    : QObject(owner), m_owner(owner), m_mode(mode)
{
}

bool TFileDialog::Execute()
{
    const QString chosen = choose();
    if (chosen.isEmpty()) {
        m_fileName.clear();
        return false;
    }
    setFileName(chosen);
    return true;
}

void TFileDialog::setFileName(const QString &name)
{
    m_fileName = QFileInfo(name).absoluteFilePath();
    m_folder = QFileInfo(m_fileName).absolutePath();
}

QString TFileDialog::chooseInQtDialog() const
{
    keepNoSettings();
    // Without a remembered folder, Qt would open in the folder of whichever
    // dialog was used last; the two dialogs remember separately.
    QFileDialog dialog(m_owner, m_title, m_folder.isEmpty() ? QDir::currentPath() : m_folder);
    // Qt's own dialog: the same behaviour on every desktop.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(m_mode);
    dialog.setFileMode(QFileDialog::AnyFile); // no existence check
    dialog.setNameFilter(QStringLiteral("All File Types(*.*)"));
    // "*.*" is meant as every file, as on Windows, not only names with a dot.
    if (auto *model = dialog.findChild<QFileSystemModel *>())
        model->setNameFilters({});
    if (!m_fileName.isEmpty()) {
        dialog.selectFile(m_fileName);
        // selectFile() shows the name alone; the name box holds the full path.
        if (auto *nameBox = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            nameBox->setText(m_fileName);
    }
    dialog.setWindowModality(Qt::ApplicationModal);

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
