// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/tapplication.h"

#include "base/exceptions.h"
#include "shell/centredmessagebox.h"
#include "shell/tapplication_p.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace {

// The program has no console, but a start that fails must say why (no
// display, no platform plugin): Qt's messages from before the window is up
// are kept, and written to stderr if the start fails. Qt's critical and
// fatal messages always go to stderr; everything else is dropped, so an
// ordinary run prints nothing.
enum class Stage { Connecting, Starting, Running };
Stage stage = Stage::Connecting;
const char *programName = "cartable";
QByteArray startMessages;

void writeMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    if (type != QtCriticalMsg && type != QtFatalMsg) {
        if (stage != Stage::Running)
            startMessages.append(line);
        return;
    }
    if (type == QtFatalMsg)
        std::fputs(startMessages.constData(), stderr);
    std::fputs(line.constData(), stderr);
    if (type != QtFatalMsg)
        return;
    // Qt would abort, which reads as a crash.
    if (stage == Stage::Connecting)
        std::fprintf(stderr, "%s: cannot connect to a display\n", programName);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

// Installed before QApplication starts, which has diagnostics of its own.
static int &withMessagesToStderr(int &argc, char **argv)
{
    // The program's name as its title has it.
    if (argc > 0 && argv[0]) {
        const QByteArray name = tapplication::programName(argv[0]);
        static char buffer[256];
        if (!name.isEmpty())
            programName = qstrncpy(buffer, name.constData(), sizeof buffer);
    }
    stage = Stage::Connecting;
    qInstallMessageHandler(writeMessage);
    return argc;
}

TApplication::TApplication(int &argc, char **argv)
    : QApplication(withMessagesToStderr(argc, argv), argv)
{
    stage = Stage::Starting;
    // The heading is Arial; where Arial is missing (Wine, a bare Windows
    // font folder) its metric twin takes its place, as fontconfig does it
    // on Linux.
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    // Named after the desktop entry, so that a Wayland compositor matches
    // the windows to it (their app_id) and shows its name and icon.
    setDesktopFileName(QStringLiteral(CARTABLE_APP_ID));
    // Read as the PNGs they are: left to find their format, the readers
    // load every image plugin (and the SVG and JPEG libraries), which took
    // a good part of the start-up.
    QIcon icon;
    for (QDirIterator it(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        QImageReader reader(it.next(), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    setWindowIcon(icon);
    m_applicationWindow = std::make_unique<ApplicationWindow>(Title());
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
        m_applicationWindow->own(*m_mainForm);
        m_mainForm->show();
    }
    stage = Stage::Running;
    startMessages.clear();
    startMessages.squeeze();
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
    // The focus leaves its widget now, not when the window system gets round
    // to activating the dialog: an in-place editor ends its edit before the
    // report runs, and nothing commits while it does.
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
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
    m_applicationWindow->adopt(box);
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
    std::_Exit(0);
}
