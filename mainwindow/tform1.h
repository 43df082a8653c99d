// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "base/errorreporter.h"
#include "shell/tfiledialog.h"
#include "ui_tform1.h"

#include <QPoint>
#include <QStringList>

#include <QWidget>

class NamedFiles;

// The program's one window: the car table grid, the Open, Save and Exit
// buttons, and the row-count box. The layout lives in tform1.ui.
class TForm1 : public QWidget, public Ui::TForm1
{
    Q_OBJECT

public:
    // Errors of the buttons, keys and grid go to `reporter`.
    explicit TForm1(ErrorReporter &reporter, QWidget *parent = nullptr);

    TOpenDialog *OpenDialog1;
    TSaveDialog *SaveDialog1;

    // The work of Open and Save once a file has been chosen.
    void openTable(const QString &name);
    void saveTable(const QString &name);
    // Opens the first of the files named on the command line as Open
    // would, once the window shows (see NamedFiles).
    void openAtStart(const QStringList &names);

    // The buttons' commands; each raises its errors, which the clicks hand
    // to the application's reporter.
    void Button1Click(); // Open: load a table file into the grid
    void Button2Click(); // Save: write the grid to a table file
    void Button3Click(); // Exit
    void Button4Click(); // Set the number of rows from Edit1

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addStandardKeys(); // Ctrl+O and Ctrl+S
    // After a Save that stopped on a number cell: that cell, current and in
    // view, with the focus, so that typing mends it.
    void showRefusedCell();
    QMargins m_gridMargins; // from the layout file, kept on resizing
    NamedFiles *m_namedFiles;
    QPoint m_refusedCell{-1, -1}; // by the last Save, as Cells counts
};

extern TForm1 *Form1;
