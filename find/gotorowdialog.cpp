// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "find/gotorowdialog.h"

#include "find/showdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a form around one text box and turns what is typed there into a row number for the `go`
// callback. The row count is asked for at each attempt, so the check follows the table as it is
// then. A refusal in accept() writes to the message label and leaves the dialog open, while a good
// number goes to the callback before the dialog closes.
GoToRowDialog::GoToRowDialog(std::function<int()> rows, std::function<void(int)> go,
                             QWidget *parent)
    : QDialog(parent), m_rows(std::move(rows)), m_go(std::move(go)), m_row(new QLineEdit(this)),
      m_message(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Ugrás sorra"));
    auto *form = new QFormLayout;
    auto *label = new QLabel(QStringLiteral("&Sor:"), this);
    label->setBuddy(m_row);
    form->addRow(label, m_row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ugrás"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Mégse"));
    connect(buttons, &QDialogButtonBox::accepted, this, &GoToRowDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

void GoToRowDialog::showForRow()
{
    m_message->clear();
    showForTyping(*this, *m_row);
}

QString GoToRowDialog::message() const
{
    return m_message->text();
}

void GoToRowDialog::accept()
{
    const int rows = m_rows();
    bool number = false;
    const qint64 row = m_row->text().trimmed().toLongLong(&number);
    // Tested before the number, since the range message below would otherwise read from 1 to 0.
    if (rows == 0) {
        m_message->setText(QStringLiteral("A táblában nincs sor."));
        return;
    }
    // Empty or non-numeric text leaves `number` false. Parsing in 64 bits lets 3000000000 be read
    // and then refused by the upper bound, so the later cast to int loses nothing.
    if (!number || row < 1 || row > rows) {
        m_message->setText(
            QStringLiteral("Nincs ilyen sor: a sorok 1-től %1-ig vannak számozva.").arg(rows));
        m_row->setFocus();
        m_row->selectAll();
        return;
    }
    m_go(int(row));
    QDialog::accept();
}
