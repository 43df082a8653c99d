// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The find and replace dialog, "Keresés" or "Csere": what to find, what to
// replace it with (replacing only), the options, a line that says how it
// went, and a progress bar for long work. Enter finds the next match (when
// replacing: replaces the current one first), Shift+Enter the previous;
// Esc closes it. It does no work itself: it asks for it.
class FindDialog final : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Find, Replace };

    explicit FindDialog(QWidget *parent = nullptr);

    // Shows it in `mode`, its text box focused with its text selected.
    void showAs(Mode mode);
    Mode mode() const { return m_mode; }

    QString text() const;
    QString replacement() const;
    bool matchCase() const;
    bool wholeCell() const;

    void setMessage(const QString &message);
    QString message() const;
    // Shows the progress bar at `permille`, or hides it (below 0); while
    // it shows, the dialog's controls wait.
    void showProgress(int permille);

signals:
    void findRequested(bool backward);
    void replaceRequested();
    void replaceAllRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeBesideWindow();

    Mode m_mode = Mode::Find;
    bool m_placed = false; // beside the window once; then where the user keeps it
    QLineEdit *m_text;
    QLabel *m_withLabel;
    QLineEdit *m_with;
    QCheckBox *m_matchCase;
    QCheckBox *m_wholeCell;
    QPushButton *m_next;
    QPushButton *m_previous;
    QPushButton *m_replace;
    QPushButton *m_replaceAll;
    QLabel *m_message;
    QProgressBar *m_progress;
};
