// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "errorbox.h"
#include "shell/tapplication.h"
#include "shell/tfiledialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <windows.h>

#include <string>

// What the taskbar and Alt+Tab make of the program's windows, read the way
// the shell reads them: a button for each visible window that no window
// owns and that is no tool window, labelled with its text.
namespace {

QString textOf(HWND hwnd)
{
    std::wstring text(::GetWindowTextLengthW(hwnd) + 1, L'\0');
    text.resize(::GetWindowTextW(hwnd, text.data(), int(text.size())));
    return QString::fromStdWString(text);
}

// The top-level windows of the program's one thread.
QList<HWND> threadWindows()
{
    QList<HWND> windows;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM list) -> BOOL {
            reinterpret_cast<QList<HWND> *>(list)->append(hwnd);
            return TRUE;
        },
        LPARAM(&windows));
    return windows;
}

QStringList taskbarButtons()
{
    QStringList buttons;
    for (HWND hwnd : threadWindows())
        if (::IsWindowVisible(hwnd) && !::GetWindow(hwnd, GW_OWNER) &&
            !(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
            buttons.append(textOf(hwnd));
    return buttons;
}

TApplication &application()
{
    return *static_cast<TApplication *>(qApp);
}

HWND handleOf(QWidget *widget)
{
    return HWND(widget->winId());
}

QString currentDirectory()
{
    wchar_t path[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, path);
    return QString::fromWCharArray(path);
}

// The texts of a combo box's entries.
QStringList entriesOf(HWND comboBox)
{
    QStringList entries;
    const auto count = ::SendMessageW(comboBox, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        if (::SendMessageW(comboBox, CB_GETLBTEXTLEN, i, 0) < 256)
            ::SendMessageW(comboBox, CB_GETLBTEXT, i, LPARAM(text));
        entries.append(QString::fromWCharArray(text));
    }
    return entries;
}

// What a person sees in the system's file dialog titled `title`, and what
// they do there, once its name box has the focus: `answer` runs inside the
// dialog's own modal loop and gets the dialog and its name box.
template <typename Answer> void whenFileDialogShows(const QString &title, Answer answer)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, title, answer]() mutable {
        const HWND dialog = ::FindWindowW(nullptr, reinterpret_cast<LPCWSTR>(title.utf16()));
        const HWND focus = ::GetFocus();
        if (!dialog || !::IsWindowVisible(dialog) || !focus || !::IsChild(dialog, focus))
            return;
        timer->stop();
        timer->deleteLater();
        answer(dialog, focus);
    });
    timer->start();
}

} // namespace

// One run of the program's event loop, as a user goes through it: the
// taskbar, minimise and restore, an error report, Close on the taskbar
// button. The application keeps its first form as its main window, so the
// steps share it.
class TestWinShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneRun();

private:
    void taskbarButton();
    void minimiseAndRestore();
    void errorDialog();
    void fileDialogs();
    void endOfSession();
    void closeWhileADialogIsOpen();
    void closeFromTheTaskbar();

    QWidget *m_form = nullptr;
    HWND m_main = nullptr;
    HWND m_owner = nullptr;
    bool m_closed = false;
};

void TestWinShell::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows"));
    // The style plugin deployed beside the program, as Windows' own look.
    QCOMPARE(QApplication::style()->name(), QStringLiteral("windowsvista"));
}

void TestWinShell::oneRun()
{
    application().CreateForm(m_form);
    m_form->setWindowTitle(QStringLiteral("Példaprogram"));
    m_form->resize(370, 200);
    QTimer::singleShot(0, m_form, [this] {
        // A failed step returns from its own function only: the ones after
        // it still run, and the window closes in the end whatever happened.
        if (QTest::qWaitForWindowActive(m_form)) {
            taskbarButton();
            if (m_owner) {
                minimiseAndRestore();
                errorDialog();
                fileDialogs();
                endOfSession();
                closeWhileADialogIsOpen();
                closeFromTheTaskbar();
            }
        }
        m_form->close();
    });
    QCOMPARE(application().Run(), 0);
    QVERIFY(m_owner);
    QVERIFY(m_closed);
}

void TestWinShell::taskbarButton()
{
    m_main = handleOf(m_form);
    m_owner = ::GetWindow(m_main, GW_OWNER);
    QCOMPARE(textOf(m_main), QStringLiteral("Példaprogram"));
    QCOMPARE(taskbarButtons(), QStringList{application().Title()});
    QVERIFY(m_owner);
    // Nothing of the window behind the button is ever seen.
    RECT rect{};
    QVERIFY(::GetWindowRect(m_owner, &rect));
    QVERIFY(::IsRectEmpty(&rect));
    QVERIFY(rect.right < ::GetSystemMetrics(SM_XVIRTUALSCREEN) ||
            rect.bottom < ::GetSystemMetrics(SM_YVIRTUALSCREEN));
}

void TestWinShell::minimiseAndRestore()
{
    // The title bar's minimise button sends the program to its button.
    ::SendMessageW(m_main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    QTRY_VERIFY(::IsIconic(m_owner));
    QVERIFY(!::IsWindowVisible(m_main));
    QVERIFY(!::IsIconic(m_main));
    QCOMPARE(taskbarButtons(), QStringList{application().Title()});

    // The button brings the main window back, active.
    ::SendMessageW(m_owner, WM_SYSCOMMAND, SC_RESTORE, 0);
    QTRY_VERIFY(::IsWindowVisible(m_main));
    QVERIFY(!::IsIconic(m_owner));
    QTRY_COMPARE(::GetActiveWindow(), m_main);
    QTRY_VERIFY(m_form->isActiveWindow());
}

void TestWinShell::errorDialog()
{
    QStringList buttons;
    HWND owner = nullptr;
    QFont font;
    testsupport::whenModalShows<QMessageBox>([&](QMessageBox *box) {
        buttons = taskbarButtons();
        owner = ::GetWindow(handleOf(box), GW_OWNER);
        if (const auto *text = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            font = text->font();
        QTest::keyClick(box, Qt::Key_Return);
        return true;
    });
    application().ShowException(QStringLiteral("Boom"));
    // No button of its own: the program's one button stands for it.
    QCOMPARE(buttons, QStringList{application().Title()});
    QVERIFY(owner);
    // Its text is in the system's message font, as in other programs' boxes.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    QVERIFY(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    QCOMPARE(font.family(), QString::fromWCharArray(metrics.lfMessageFont.lfFaceName));
    QVERIFY(m_form->isVisible());
}

void TestWinShell::fileDialogs()
{
    // The system's own dialog, the main window's, with the form's title and
    // the one file type, an empty name box the first time; it takes a folder
    // that does not exist, leaves the current directory as it was and hands
    // back the full path.
    TSaveDialog save(m_form);
    save.setTitle(QStringLiteral("Save file as"));
    const QString before = currentDirectory();
    const QString missing =
        QDir::toNativeSeparators(QDir::tempPath() + QStringLiteral("/missing folder/car"));
    HWND owner = nullptr;
    QString firstName;
    QStringList types;
    whenFileDialogShows(save.Title(), [&](HWND dialog, HWND nameBox) {
        owner = ::GetWindow(dialog, GW_OWNER);
        firstName = textOf(nameBox);
        ::EnumChildWindows(
            dialog,
            [](HWND child, LPARAM list) -> BOOL {
                wchar_t kind[32] = {};
                ::GetClassNameW(child, kind, 32);
                if (QString::fromWCharArray(kind) == u"ComboBox")
                    *reinterpret_cast<QStringList *>(list) += entriesOf(child);
                return TRUE;
            },
            LPARAM(&types));
        ::SetWindowTextW(nameBox, reinterpret_cast<LPCWSTR>(missing.utf16()));
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    QVERIFY(save.Execute());
    QCOMPARE(owner, m_main);
    QCOMPARE(firstName, QString());
    QVERIFY2(types.contains(u"All File Types(*.*)"), qPrintable(types.join(u'|')));
    QCOMPARE(currentDirectory(), before);
    QCOMPARE(QDir::toNativeSeparators(save.FileName()), missing);
    QVERIFY(!QFileInfo::exists(QFileInfo(save.FileName()).path()));

    // The next time the name box holds that full path; Cancel clears it.
    QString secondName;
    whenFileDialogShows(save.Title(), [&](HWND dialog, HWND nameBox) {
        secondName = textOf(nameBox);
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    QVERIFY(!save.Execute());
    QCOMPARE(secondName, missing);
    QCOMPARE(save.FileName(), QString());
    QCOMPARE(currentDirectory(), before);
}

void TestWinShell::endOfSession()
{
    // Logging off asks every top-level window; the program lets it, with
    // nothing to save and no question. Another program that refuses ends
    // the session's end, and this one goes on.
    const QList<HWND> windows = threadWindows();
    QVERIFY(windows.contains(m_owner));
    for (HWND window : windows)
        QCOMPARE(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), LRESULT(TRUE));
    QVERIFY(!QApplication::activeModalWidget());
    for (HWND window : windows)
        ::SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    QTest::qWait(100);
    QVERIFY(m_form->isVisible());
    QCOMPARE(taskbarButtons(), QStringList{application().Title()});
}

void TestWinShell::closeWhileADialogIsOpen()
{
    // Close on the taskbar button while the file dialog is open leaves the
    // main window as it is, as it would the dialog's owner in any program:
    // a save chosen afterwards must still have its window to report to.
    TSaveDialog save(m_form);
    save.setTitle(QStringLiteral("Save file as"));
    bool blocked = false;
    whenFileDialogShows(save.Title(), [&](HWND dialog, HWND) {
        blocked = !::IsWindowEnabled(m_main);
        ::SendMessageW(m_owner, WM_SYSCOMMAND, SC_CLOSE, 0);
        ::SendMessageW(m_owner, WM_CLOSE, 0, 0);
        // Posted after any close the button passed on, so handled after it.
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    QVERIFY(!save.Execute());
    QVERIFY(blocked);
    QCoreApplication::processEvents();
    QVERIFY(m_form->isVisible());
    QCOMPARE(taskbarButtons(), QStringList{application().Title()});
}

void TestWinShell::closeFromTheTaskbar()
{
    // The button's Close takes the main window's own way out.
    ::SendMessageW(m_owner, WM_SYSCOMMAND, SC_CLOSE, 0);
    QTRY_VERIFY(!m_form->isVisible());
    m_closed = true;
}

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    TestWinShell test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_win.moc"
