// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/exceptions.h"
#include "errorbox.h"
#include "shell/tapplication.h"
#include "threadcount.h"

#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <new>

using namespace testsupport;

namespace {

// An object whose events run a piece of code, as a button click runs a
// command: whatever it raises travels to the application object.
class Command : public QObject
{
public:
    explicit Command(std::function<void()> body) : m_body(std::move(body)) {}
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        m_body();
        return true;
    }

private:
    std::function<void()> m_body;
};

void run(Command &command)
{
    QCoreApplication::postEvent(&command, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void identity();
    void errorText_data();
    void errorText();
    void dialogAndOk();
    void silentAndMemoryErrors();
    void endings_data();
    void endings();
    void messages_data();
    void messages();
    void paintsInTheCallingThread();
};

// The program names its desktop entry, by which a Wayland compositor
// matches its windows (their app_id), and its windows carry its icon in
// every size rendered for the desktop's icon theme.
void TestApplication::identity()
{
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(CARTABLE_APP_ID));
    const QIcon icon = QWidget().windowIcon();
    QList<int> sizes;
    for (const QSize size : icon.availableSizes()) {
        QCOMPARE(size.height(), size.width());
        QCOMPARE(icon.pixmap(size).size(), size);
        sizes << size.width();
    }
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, (QList<int>{16, 22, 24, 32, 48, 64, 128, 256}));
}

void TestApplication::errorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    const QString tail = QStringLiteral(
        "\r\rPress Ok to ignore and risk data corruption.\rPress Cancel to kill the program.");
    QTest::addRow("full stop added") << "File not found"
                                     << "File not found." + tail;
    QTest::addRow("no second full stop") << "Done."
                                         << "Done." + tail;
    QTest::addRow("empty message") << "" << tail;
    QTest::addRow("empty integer text") << "\"\" is an invalid integer"
                                        << "\"\" is an invalid integer." + tail;
}

void TestApplication::errorText()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(TApplication::errorText(message), text);
}

void TestApplication::dialogAndOk()
{
    int runs = 0;
    Command failing([&] {
        ++runs;
        throw EInOutError(2, QStringLiteral("File not found"));
    });
    SeenBox seen;
    answerErrorBox(Qt::Key_Return, &seen);
    run(failing);
    QTRY_VERIFY(seen.shown);
    QCOMPARE(seen.title, QStringLiteral("tst_shell"));
    QCOMPARE(seen.text, QStringLiteral("File not found.\n\nPress Ok to ignore and risk data "
                                       "corruption.\nPress Cancel to kill the program."));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QStringList({"&OK", "Cancel"}));
    QVERIFY(seen.okDefaultAndFocused);
    QVERIFY(seen.cancelOnEscape);
    QCOMPARE(runs, 1);

    // After OK the program goes on: the next command runs normally.
    bool ran = false;
    Command working([&] { ran = true; });
    run(working);
    QVERIFY(ran);
}

void TestApplication::silentAndMemoryErrors()
{
    SeenBox seen;
    Command aborting([] { throw EAbort(); });
    answerErrorBox(Qt::Key_Return, &seen);
    run(aborting);
    QCoreApplication::processEvents();
    QVERIFY(!seen.shown);

    Command allocating([] { throw std::bad_alloc(); });
    run(allocating);
    QTRY_VERIFY(seen.shown);
    QVERIFY(seen.text.startsWith("Out of memory.\n\n"));
}

// Cancel, and a second error during a report, end the program at once with
// exit code 0: each runs in a child process of this test.
void TestApplication::endings_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addRow("Cancel") << "cancel";
    QTest::addRow("Esc") << "escape";
    QTest::addRow("second error while reporting") << "second";
    QTest::addRow("error once terminated: nothing shown") << "terminated";
}

void TestApplication::endings()
{
    QFETCH(QString, mode);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CARTABLE_TEST_CHILD", mode);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), QByteArray()); // nothing after the report ran
}

// An ordinary run writes only Qt's critical messages to stderr. Without a
// display the program says so, with what Qt said on the way, and fails
// rather than aborting in silence.
void TestApplication::messages_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stderrText");
    QTest::addRow("ordinary run") << "messages" << 0 << QByteArray("kept\n");
    QTest::addRow("no display") << "nodisplay" << 1
                                << QByteArray("tst_shell: cannot connect to a display\n");
}

void TestApplication::messages()
{
    QFETCH(QString, mode);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stderrText);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CARTABLE_TEST_CHILD", mode);
    if (mode == "nodisplay") {
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "xcb");
    }
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), exitCode);
    QCOMPARE(child.readAllStandardOutput(), QByteArray());
    // Windows' C runtime writes stderr in text mode.
    const QByteArray err = child.readAllStandardError().replace("\r\n", "\n");
    if (mode == "nodisplay") {
        // Qt's own fatal message, and then ours.
        QVERIFY2(err.contains("no Qt platform plugin could be initialized"), err.constData());
        QVERIFY2(err.endsWith(stderrText), err.constData());
    } else {
        QCOMPARE(err, stderrText);
    }
}

// Qt Gui shares large fills, conversions and scaling out among a pool of
// threads and waits for them, for ever where no thread can be made. The
// program paints in its one thread: none is made while it paints.
void TestApplication::paintsInTheCallingThread()
{
    const int before = threadCount();
    QVERIFY(before > 0);
    QImage image(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(20, 40, 60, 128)); // blended, row by row
        painter.drawLine(0, 0, 1599, 1199);
    }
    const QImage scaled = image.scaled(3200, 2400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage converted = scaled.convertToFormat(QImage::Format_RGB888);
    QCOMPARE(converted.size(), QSize(3200, 2400));
    QCOMPARE(threadCount(), before);
}

static int runChild(const QString &mode, char *programPath)
{
    // The name as the system hands it over: the full path, with the
    // system's own separators.
    int argc = 1;
    char *argv[] = {programPath, nullptr};
    TApplication app(argc, argv);
    if (mode == "nodisplay")
        return 0; // not reached: there is no display to start on
    if (mode == "messages") {
        qWarning("before the window");
        QWidget *form = nullptr;
        app.CreateForm(form);
        QTimer::singleShot(0, form, [form] {
            qWarning("dropped");
            qCritical("kept");
            form->close();
        });
        return app.Run();
    }
    Command failing([] { throw Exception(QStringLiteral("Boom")); });
    if (mode == "terminated") {
        QWidget *form = nullptr;
        app.CreateForm(form);
        QTimer::singleShot(0, form, &QWidget::close);
        app.Run();
        SeenBox seen;
        answerErrorBox(Qt::Key_Return, &seen);
        app.ShowException(QStringLiteral("late"));
        QCoreApplication::processEvents();
        if (seen.shown)
            std::fputs("shown\n", stdout);
        return 0;
    }
    if (mode == "second") {
        // A timer that fires while the dialog is up, and fails too.
        Command failingAgain([] { throw Exception(QStringLiteral("Again")); });
        QTimer::singleShot(50, &failingAgain,
                           [&] { failingAgain.event(new QEvent(QEvent::User)); });
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        app.exec();
    } else {
        answerErrorBox(mode == "cancel" ? Qt::Key_unknown : Qt::Key_Escape, nullptr);
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QTimer::singleShot(10000, &app, &QCoreApplication::quit);
        app.exec();
    }
    std::fputs("continued\n", stdout);
    return 3;
}

int main(int argc, char *argv[])
{
    if (const QString mode = qEnvironmentVariable("CARTABLE_TEST_CHILD"); !mode.isEmpty())
        return runChild(mode, argv[0]);
    TApplication app(argc, argv);
    TestApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
