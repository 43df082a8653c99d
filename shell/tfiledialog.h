// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QFileDialog>
#include <QObject>
#include <QString>

// The open and save file dialogs. Each remembers, for the rest of the run,
// the folder and full name chosen last and opens there; after Cancel the
// name starts empty and the folder stays.
class TFileDialog : public QObject
{
    Q_OBJECT

public:
    // Shows the dialog modally; true when a file was chosen. Cancel, or a
    // failure of the dialog, returns false and clears FileName.
    bool Execute();
    QString FileName() const { return m_fileName; }
    // The dialog next opens as if `name` had been chosen in it: in its
    // folder, with its name.
    void setFileName(const QString &name);
    QString Title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

protected:
    TFileDialog(QWidget *owner, QFileDialog::AcceptMode mode);

private:
    // Shows the dialog: the path chosen, or an empty string for none. The
    // system's own dialog where there is one, else Qt's; one per platform.
    QString choose() const;
    QString chooseInQtDialog() const;

    QWidget *m_owner;
    QFileDialog::AcceptMode m_mode;
    QString m_title;
    QString m_fileName;
    QString m_folder;
};

class TOpenDialog final : public TFileDialog
{
    Q_OBJECT
public:
    explicit TOpenDialog(QWidget *owner) : TFileDialog(owner, QFileDialog::AcceptOpen) {}
};

class TSaveDialog final : public TFileDialog
{
    Q_OBJECT
public:
    explicit TSaveDialog(QWidget *owner) : TFileDialog(owner, QFileDialog::AcceptSave) {}
};
