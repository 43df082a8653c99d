#pragma once

#include <QApplication>

class QWidget;

// The application object, and the one reporter of errors raised by the
// program's commands (handed over by errorguard::guarded): each is shown in
// a modal OK/Cancel dialog. OK goes on in the state the command left; Cancel ends the program
// at once with exit code 0. EAbort is dropped without a word.
class TApplication final : public QApplication
{
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // The program file's name without folder and extension.
    QString Title() const;
    bool Terminated() const { return m_terminated; }

    // Creates a form; the first one becomes the main window, owned here.
    template <typename Form> void CreateForm(Form *&reference)
    {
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

    // Reports the error being handled; call it only inside a catch block.
    void reportCurrentException() noexcept;

    // The error dialog's text, with its carriage returns.
    static QString errorText(const QString &message);
    void ShowException(const QString &message);

private:
    [[noreturn]] static void endNow();

    QWidget *m_mainForm = nullptr;
    bool m_terminated = false;
    bool m_reporting = false;
    int m_lastResortReports = 0;
};
