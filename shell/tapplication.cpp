#include "shell/tapplication.h"

#include "base/exceptions.h"
#include "shell/centredmessagebox.h"

#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <new>
#include <unistd.h>

namespace {

// The program has no console: Qt's own diagnostics go nowhere.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

// Installed before QApplication starts, which has diagnostics of its own.
static int &silenced(int &argc)
{
    qInstallMessageHandler(dropMessage);
    return argc;
}

TApplication::TApplication(int &argc, char **argv) : QApplication(silenced(argc), argv)
{
    // The heading is Arial; where Arial is missing (Wine, a bare Windows
    // font folder) its metric twin takes its place, as fontconfig does it
    // on Linux.
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    connect(this, &QGuiApplication::lastWindowClosed, this, [this] { m_terminated = true; });
}

TApplication::~TApplication()
{
    delete m_mainForm;
}

QString TApplication::Title() const
{
    return QFileInfo(QCoreApplication::arguments().value(0)).completeBaseName();
}

int TApplication::Run()
{
    if (m_mainForm) {
        // The taskbar shows the application's title, the title bar the form's caption.
        m_mainForm->setWindowIconText(Title());
        m_mainForm->show();
    }
    exec();
    m_terminated = true;
    return 0;
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ++m_lastResortReports;
        reportCurrentException();
    }
    return false;
}

void TApplication::reportCurrentException() noexcept
{
    try {
        try {
            throw;
        } catch (const EAbort &) {
        } catch (const Exception &e) {
            ShowException(e.message());
        } catch (const std::bad_alloc &) {
            ShowException(EOutOfMemory().message());
        } catch (const std::exception &e) {
            ShowException(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ShowException(QStringLiteral("Unknown exception"));
        }
    } catch (...) {
        endNow(); // the report itself failed: nothing sound is left to do
    }
}

QString TApplication::errorText(const QString &message)
{
    QString text = message;
    if (!text.isEmpty() && !text.endsWith(u'.'))
        text += u'.';
    return QStringLiteral("%1%2Press Ok to ignore and risk data corruption.%3Press Cancel to kill "
                          "the program.")
        .arg(text, QStringLiteral("\r\r"), QStringLiteral("\r"));
}

void TApplication::ShowException(const QString &message)
{
    if (m_terminated)
        return;
    if (m_reporting)
        endNow(); // an error while an error is being reported

    m_reporting = true;
    const QString title = Title();
    CentredMessageBox box(QMessageBox::Critical, title.isEmpty() ? QStringLiteral("Error") : title,
                          errorText(message).replace(u'\r', u'\n'), QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    QPushButton *ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    ok->setFocus();
    box.setEscapeButton(cancel);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    m_reporting = false;
    if (box.clickedButton() != ok)
        endNow();
}

void TApplication::endNow()
{
    // The failed command has already been unwound, its files closed and any
    // unfinished save discarded; nothing else is to be saved.
    std::fflush(nullptr);
    ::_exit(0);
}
