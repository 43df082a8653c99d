// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "find/finddialog.h"

#include "find/showdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

// Shows the boxes, options and buttons for finding and replacing, but searches nothing itself:
// buttons and Enter become signals, and whoever receives one reads the texts and options back from
// here. Answers come the other way, as a message or as progress in thousandths. The dialog is
// opened through showAs(), which sets the mode; the mode decides which widgets are seen and what
// Enter asks for. Closing only hides the dialog, so its texts, options and position last until the
// next time.
FindDialog::FindDialog(QWidget *parent)
    : QDialog(parent), m_text(new QLineEdit(this)), m_withLabel(new QLabel(this)),
      m_with(new QLineEdit(this)),
      m_matchCase(new QCheckBox(QStringLiteral("Kis- és &nagybetű"), this)),
      m_wholeCell(new QCheckBox(QStringLiteral("&Teljes cella"), this)),
      m_next(new QPushButton(QStringLiteral("Kö&vetkező"), this)),
      m_previous(new QPushButton(QStringLiteral("&Előző"), this)),
      m_replace(new QPushButton(QStringLiteral("&Csere"), this)),
      m_replaceAll(new QPushButton(QStringLiteral("&Mindet cseréli"), this)),
      m_message(new QLabel(this)), m_progress(new QProgressBar(this))
{
    auto *texts = new QFormLayout;
    auto *textLabel = new QLabel(QStringLiteral("Mit &keres:"), this);
    textLabel->setBuddy(m_text);
    texts->addRow(textLabel, m_text);
    m_withLabel->setText(QStringLiteral("Mi&re cseréli:"));
    m_withLabel->setBuddy(m_with);
    texts->addRow(m_withLabel, m_with);

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    for (QPushButton *b : {m_next, m_previous, m_replace, m_replaceAll}) {
        // QDialog lets Enter press an auto-default button. Here keyPressEvent() chooses by mode
        // instead, so no button may take that part.
        b->setAutoDefault(false);
        buttons->addButton(b, QDialogButtonBox::ActionRole);
    }
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(QStringLiteral("Bezárás"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_next, &QPushButton::clicked, this, [this] { emit findRequested(false); });
    connect(m_previous, &QPushButton::clicked, this, [this] { emit findRequested(true); });
    connect(m_replace, &QPushButton::clicked, this, &FindDialog::replaceRequested);
    connect(m_replaceAll, &QPushButton::clicked, this, &FindDialog::replaceAllRequested);

    // A long message wraps: the dialog keeps its width.
    m_message->setWordWrap(true);
    m_progress->setRange(0, 1000);
    m_progress->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(texts);
    layout->addWidget(m_matchCase);
    layout->addWidget(m_wholeCell);
    layout->addWidget(m_message);
    layout->addWidget(m_progress);
    layout->addWidget(buttons);
    setSizeGripEnabled(false);
}

void FindDialog::showAs(Mode mode)
{
    m_mode = mode;
    const bool replacing = mode == Mode::Replace;
    setWindowTitle(replacing ? QStringLiteral("Csere") : QStringLiteral("Keresés"));
    m_withLabel->setVisible(replacing);
    m_with->setVisible(replacing);
    m_replace->setVisible(replacing);
    m_replaceAll->setVisible(replacing);
    setMessage({});
    // Placed once, so that later the dialog opens where the user left it. The mode's widgets are
    // shown or hidden first, as the placement measures the dialog.
    if (!m_placed)
        placeBesideWindow();
    showForTyping(*this, *m_text);
}

void FindDialog::placeBesideWindow()
{
    // Over the window, it would hide the rows it finds: beside it, right or
    // left, else below or above it, where the screen has room, else where
    // the system puts it.
    const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
    // m_placed stays false here, so a later showAs() tries again.
    if (!window || !window->isVisible() || !window->screen())
        return;
    m_placed = true;
    adjustSize();
    const QRect frame = window->frameGeometry();
    const QRect screen = window->screen()->availableGeometry();
    // The dialog's own frame, as the window's shows it.
    const QSize size = this->size() + (frame.size() - window->size());
    constexpr int gap = 8;
    // Moves a span of `length` back inside the screen: at 900, 400 long, on 0 to 1080 it starts at
    // 680. A span longer than the screen starts at its first pixel; without the inner max the
    // upper bound would fall below the lower one, which std::clamp does not allow.
    const auto within = [](int at, int length, int first, int end) {
        return std::clamp(at, first, std::max(first, end - length));
    };
    const int top = within(frame.top(), size.height(), screen.top(), screen.bottom() + 1);
    const int left = within(frame.left(), size.width(), screen.left(), screen.right() + 1);
    // With a dialog 316 wide on a screen 1920 wide, a window ending at pixel 1199 gives 1199 + 8 +
    // 316 = 1523, which fits, and the dialog goes to 1208. A window from 400 to 1899 has no room
    // on the right, but 400 - 8 - 316 = 76 fits on the left. Beside a window that fills the screen
    // no branch applies.
    if (frame.right() + gap + size.width() <= screen.right() + 1)
        move(frame.right() + 1 + gap, top);
    else if (frame.left() - gap - size.width() >= screen.left())
        move(frame.left() - gap - size.width(), top);
    else if (frame.bottom() + gap + size.height() <= screen.bottom() + 1)
        move(left, frame.bottom() + 1 + gap);
    else if (frame.top() - gap - size.height() >= screen.top())
        move(left, frame.top() - gap - size.height());
}

QString FindDialog::text() const
{
    return m_text->text();
}

QString FindDialog::replacement() const
{
    return m_with->text();
}

bool FindDialog::matchCase() const
{
    return m_matchCase->isChecked();
}

bool FindDialog::wholeCell() const
{
    return m_wholeCell->isChecked();
}

void FindDialog::setMessage(const QString &message)
{
    m_message->setText(message);
}

QString FindDialog::message() const
{
    return m_message->text();
}

void FindDialog::showProgress(int permille)
{
    // Any negative value hides the bar, while 0 shows it empty.
    m_progress->setVisible(permille >= 0);
    if (permille >= 0)
        m_progress->setValue(permille);
}

void FindDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // A focused button does what it says; the dialog's own Enter acts
        // from the boxes.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget())) {
            button->click();
            return;
        }
        // Shift+Enter searches backward in both modes. Plain Enter replaces in Replace mode and
        // finds the next match in Find mode.
        const bool backward = event->modifiers() & Qt::ShiftModifier;
        if (m_mode == Mode::Replace && !backward)
            emit replaceRequested();
        else
            emit findRequested(backward);
        return;
    }
    // Other keys keep QDialog's handling, such as Esc closing the dialog.
    QDialog::keyPressEvent(event);
}
