// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;

// "Ugrás sorra": a row number, as the grid numbers its rows (the first car
// is row 1). Enter goes there; a number that is no row is said here, and
// the dialog stays.
class GoToRowDialog final : public QDialog
{
    Q_OBJECT

public:
    // `go` is given the row, 1 to rows(); false when the text is no row.
    GoToRowDialog(std::function<int()> rows, std::function<void(int row)> go,
                  QWidget *parent = nullptr);

    // Shows it with its box focused.
    void showForRow();
    QString message() const;

    void accept() override;

private:
    std::function<int()> m_rows;
    std::function<void(int)> m_go;
    QLineEdit *m_row;
    QLabel *m_message;
};
