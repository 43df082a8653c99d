// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/tfiledialog.h"

#include <QDir>
#include <QGuiApplication>
#include <QWidget>

#include <windows.h>

#include <shobjidl.h>

#include <memory>

namespace {

// Only these: the dialog checks no file or folder and creates none, so the
// file layer answers for a missing folder, a read-only file or a refused
// access as for any name; it asks nothing before a file is replaced, adds
// no extension (there is no default one) and leaves the current directory
// alone. Qt's native dialog always adds FOS_PATHMUSTEXIST, hence our own.
constexpr FILEOPENDIALOGOPTIONS Options =
    FOS_NOVALIDATE | FOS_NOTESTFILECREATE | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM;

struct Release
{
    void operator()(IUnknown *object) const { object->Release(); }
};
template <typename Interface> using ComPtr = std::unique_ptr<Interface, Release>;

struct TaskMemFree
{
    void operator()(wchar_t *text) const { ::CoTaskMemFree(text); }
};

// The dialog needs a single-threaded apartment; Qt has usually made one
// already, and then this only counts once more.
class Apartment
{
public:
    Apartment() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~Apartment()
    {
        if (SUCCEEDED(m_result))
            ::CoUninitialize();
    }
    Q_DISABLE_COPY_MOVE(Apartment)
    bool ready() const { return SUCCEEDED(m_result); }

private:
    HRESULT m_result;
};

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

ComPtr<IShellItem> folderItem(const QString &folder)
{
    IShellItem *item = nullptr;
    if (FAILED(::SHCreateItemFromParsingName(wide(folder), nullptr, IID_IShellItem,
                                             reinterpret_cast<void **>(&item))))
        return nullptr;
    return ComPtr<IShellItem>(item);
}

// The folder and name are shown as given; a folder that is gone leaves the
// system's default one.
QString showSystemDialog(HWND owner, bool save, const QString &title, const QString &folder,
                         const QString &fileName)
{
    const Apartment apartment;
    if (!apartment.ready())
        return {};
    IFileDialog *created = nullptr;
    if (FAILED(::CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                  CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                  reinterpret_cast<void **>(&created))))
        return {};
    const ComPtr<IFileDialog> dialog(created);
    const COMDLG_FILTERSPEC allFiles{L"All File Types(*.*)", L"*.*"};
    if (FAILED(dialog->SetOptions(Options)) || FAILED(dialog->SetTitle(wide(title))) ||
        FAILED(dialog->SetFileTypes(1, &allFiles)))
        return {};
    if (!folder.isEmpty())
        if (const ComPtr<IShellItem> item = folderItem(folder))
            dialog->SetFolder(item.get());
    if (!fileName.isEmpty())
        dialog->SetFileName(wide(fileName));
    // Cancel is a failure too.
    if (FAILED(dialog->Show(owner)))
        return {};
    IShellItem *result = nullptr;
    if (FAILED(dialog->GetResult(&result)))
        return {};
    const ComPtr<IShellItem> item(result);
    wchar_t *path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        return {};
    const std::unique_ptr<wchar_t, TaskMemFree> owned(path);
    return QString::fromWCharArray(path);
}

} // namespace

QString TFileDialog::choose() const
{
    // Qt's offscreen plugin, which the tests use, has no system to ask.
    if (QGuiApplication::platformName() != u"windows")
        return chooseInQtDialog();
    return showSystemDialog(HWND(m_owner->window()->winId()), m_mode == QFileDialog::AcceptSave,
                            m_title, QDir::toNativeSeparators(m_folder),
                            QDir::toNativeSeparators(m_fileName));
}
