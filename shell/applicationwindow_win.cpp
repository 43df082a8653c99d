// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/applicationwindow.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <windows.h>

#include <commctrl.h>

#include <vector>

namespace {

constexpr wchar_t ClassName[] = L"CartableApplicationWindow";
constexpr UINT_PTR SubclassId = 1;
// Posted to the application window once it is active, to pass that on.
constexpr UINT ActivateMainWindow = WM_APP + 1;

} // namespace

struct ApplicationWindow::Native
{
    HWND hwnd = nullptr;
    HWND main = nullptr;
    // What a minimise hid, top first, and what was active then.
    std::vector<HWND> hidden;
    HWND active = nullptr;

    static Native *of(HWND applicationWindow)
    {
        return reinterpret_cast<Native *>(::GetWindowLongPtrW(applicationWindow, GWLP_USERDATA));
    }
    bool ownsIndirectly(HWND window) const
    {
        for (HWND owner = ::GetWindow(window, GW_OWNER); owner;
             owner = ::GetWindow(owner, GW_OWNER))
            if (owner == hwnd)
                return true;
        return false;
    }
    // Windows hides the windows an owner owns when it is minimised; Wine
    // leaves all but pop-ups in view, so the program hides them itself.
    void hideOwned()
    {
        active = ::GetActiveWindow();
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND window, LPARAM self) -> BOOL {
                auto *native = reinterpret_cast<Native *>(self);
                if (::IsWindowVisible(window) && native->ownsIndirectly(window))
                    native->hidden.push_back(window);
                return TRUE;
            },
            LPARAM(this));
        for (HWND window : hidden)
            ::ShowWindow(window, SW_HIDE);
    }
    void showOwned()
    {
        // Bottom first, so that each lands above the one before.
        for (auto window = hidden.rbegin(); window != hidden.rend(); ++window)
            if (::IsWindow(*window))
                ::ShowWindow(*window, SW_SHOWNA);
        hidden.clear();
    }
    // Who takes over when the application window is activated.
    HWND successor() const
    {
        if (active && active != hwnd && ::IsWindow(active) && ::IsWindowVisible(active))
            return active;
        return main && ::IsWindowVisible(main) ? main : nullptr;
    }
};

namespace {

using Native = ApplicationWindow::Native;

LRESULT CALLBACK applicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATE:
        // The taskbar button, Alt+Tab or a restore activated this window, which
        // no one sees: the main window takes over (or the dialog that
        // blocks it, which Qt sees to).
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
            ::PostMessageW(hwnd, ActivateMainWindow, 0, 0);
        return 0;
    case ActivateMainWindow:
        if (Native *native = Native::of(hwnd); native && ::GetActiveWindow() == hwnd)
            if (const HWND next = native->successor())
                ::SetActiveWindow(next);
        return 0;
    case WM_SIZE:
        if (Native *native = Native::of(hwnd)) {
            if (wParam == SIZE_MINIMIZED)
                native->hideOwned();
            else
                native->showOwned();
        }
        break;
    case WM_SYSCOMMAND:
        // Close from the taskbar takes the main window's own path.
        if ((wParam & 0xFFF0) != SC_CLOSE)
            break;
        [[fallthrough]];
    case WM_CLOSE:
        // Not while a modal dialog blocks the main window (the system's
        // file dialog disables its owner; Qt's own dialogs are modal
        // windows): as with any Windows program, the dialog comes first.
        if (Native *native = Native::of(hwnd); native && native->main &&
                                               ::IsWindowEnabled(native->main) &&
                                               !QGuiApplication::modalWindow())
            ::PostMessageW(native->main, WM_CLOSE, 0, 0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK mainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR data)
{
    auto *native = reinterpret_cast<Native *>(data);
    const HWND applicationWindow = native->hwnd;
    switch (message) {
    case WM_SHOWWINDOW:
        if (wParam && lParam == 0) {
            // Qt sets a window's owner as it shows it, from a transient
            // parent of its own kind; the application window is not one.
            ::SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, LONG_PTR(applicationWindow));
            if (!::IsWindowVisible(applicationWindow))
                ::ShowWindow(applicationWindow, SW_SHOWNOACTIVATE);
        }
        break;
    case WM_SYSCOMMAND:
        // An owned window would shrink to a caption on the desktop; the
        // program goes to its taskbar button instead, and the owner's
        // minimising hides the windows it owns.
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            ::ShowWindow(applicationWindow, SW_MINIMIZE);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        native->main = nullptr;
        ::RemoveWindowSubclass(hwnd, mainProc, SubclassId);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

} // namespace

ApplicationWindow::ApplicationWindow(const QString &title)
    : m_title(title), m_native(std::make_unique<Native>())
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = applicationProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.lpszClassName = ClassName;
    ::RegisterClassExW(&windowClass); // fails harmlessly when registered already
    // No size, and far off every screen (Wine maps an empty window that is
    // on one as a pixel), so nothing of it is ever seen; a caption and a
    // system menu, so that the taskbar offers Restore, Minimise and Close.
    constexpr int FarOff = -32000;
    m_native->hwnd = ::CreateWindowExW(0, ClassName, reinterpret_cast<LPCWSTR>(title.utf16()),
                                       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FarOff,
                                       FarOff, 0, 0, nullptr, nullptr, instance, nullptr);
    if (m_native->hwnd)
        ::SetWindowLongPtrW(m_native->hwnd, GWLP_USERDATA, LONG_PTR(m_native.get()));
}

ApplicationWindow::~ApplicationWindow()
{
    if (m_native->hwnd)
        ::DestroyWindow(m_native->hwnd);
}

void ApplicationWindow::own(QWidget &mainWindow)
{
    // Without it (or on another platform plugin) the main window stands
    // for itself, as elsewhere.
    if (!m_native->hwnd || QGuiApplication::platformName() != u"windows")
        return;
    m_native->main = HWND(mainWindow.winId());
    ::SetWindowSubclass(m_native->main, mainProc, SubclassId, DWORD_PTR(m_native.get()));
}

void ApplicationWindow::adopt(QWidget &dialog)
{
    // Qt makes a window's transient parent its owner.
    const QWidget *mainWindow = m_native->main ? QWidget::find(WId(m_native->main)) : nullptr;
    if (!mainWindow || !dialog.isWindow())
        return;
    dialog.winId();
    if (QWindow *window = dialog.windowHandle())
        window->setTransientParent(mainWindow->windowHandle());
}
