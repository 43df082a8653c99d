// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "base/errorreporter.h"
#include "shell/applicationwindow.h"

#include <QApplication>

#include <memory>
#include <type_traits>

class QWidget;

// The application object, and the one reporter of errors raised by the
// program's commands (handed over by errorguard::guarded, as their ErrorReporter): each is shown in
// a modal OK/Cancel dialog. OK goes on in the state the command left; Cancel ends the program
// at once with exit code 0. EAbort is dropped without a word.
class TApplication final : public QApplication, public ErrorReporter
{
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // The program file's name without folder and extension.
    QString Title() const;

    // Creates a form that reports its errors here; the first one becomes
    // the main window, owned here.
    template <typename Form> void CreateForm(Form *&reference)
    {
        if constexpr (std::is_constructible_v<Form, ErrorReporter &>)
            reference = new Form(*this);
        else
            reference = new Form;
        if (!m_mainForm)
            m_mainForm = reference;
    }
    // Shows the main window and runs the event loop until it closes.
    int Run();

    // A last resort only: an error that reaches it has already crossed Qt's
    // frames. It is reported all the same, and counted.
    bool notify(QObject *receiver, QEvent *event) override;
    int lastResortReports() const { return m_lastResortReports; }

    // Shows the error being handled in the error dialog.
    void reportCurrentException() noexcept override;

    // The error dialog's text, with its carriage returns.
    static QString errorText(const QString &message);
    void ShowException(const QString &message);

private:
    [[noreturn]] static void endNow();

    // Declared first, so that it outlives the main window it owns.
    std::unique_ptr<ApplicationWindow> m_applicationWindow;
    QWidget *m_mainForm = nullptr;
    bool m_terminated = false;
    bool m_reporting = false;
    int m_lastResortReports = 0;
};
