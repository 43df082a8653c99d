// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/osfile.h"
#include "fileio/osfile_win_p.h"

#include <windows.h>

// No sharing on Windows: the open's share mode 0 is the rule itself.
namespace osfile {

Handle openExclusive(const QByteArray &path, Status &status, bool mayBeMissing)
{
    // Share mode 0: no other open succeeds while we hold it, and a file
    // another process has open gives ERROR_SHARING_VIOLATION. A read-only
    // file, or a folder, gives ERROR_ACCESS_DENIED.
    // A sharing violation that lasts a moment is waited out.
    Handle h;
    retriedWhileHeld(
        [&] {
            h = Handle(win::open(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
            return h.isOpen();
        },
        [](int error) {
            return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        });
    if (!h.isOpen()) {
        if (mayBeMissing && ::GetLastError() == ERROR_FILE_NOT_FOUND)
            return h;
        raiseLast();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = ::GetFileType(win::handle(h)) == FILE_TYPE_DISK;
    if (disk && !::GetFileInformationByHandle(win::handle(h), &info))
        raiseLast();
    status.regular = disk && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    status.size = qint64(quint64(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    status.links = disk ? qint64(info.nNumberOfLinks) : 1;
    return h;
}

} // namespace osfile
