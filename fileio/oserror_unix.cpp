// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/iocodes.h"
#include "fileio/osfile.h"

#include <cerrno>
#include <sys/stat.h>

// An errno becomes the Windows system error number the program has always
// reported, and that number the I/O code.
namespace osfile {

namespace {

bool parentFolderExists(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return true; // relative to the current folder, which exists
    const QByteArray parent = slash == 0 ? QByteArray("/") : path.left(slash);
    struct stat st
    {
    };
    return ::stat(parent.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

int windowsError(int errnum, const QByteArray &path)
{
    switch (errnum) {
    case ENOENT:
        return path.isEmpty() || !parentFolderExists(path) ? 3 : 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return 5;
    case EWOULDBLOCK:
        return 32; // the file is locked by another open
    case EEXIST:
        return 183; // a new file's name was taken meanwhile
    case EBADF:
        return 6;
    case ENOMEM:
        return 8;
    case EROFS:
        return 19;
    case ENXIO:
    case ENODEV:
        return 21;
    case EINVAL:
    case ESPIPE:
        return 87;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 112;
    case ETIMEDOUT:
        return 121; // a device or pipe that took nothing in time, as on Windows
    default:
        return 31;
    }
}

} // namespace

int lastError()
{
    return errno;
}

void setLastError(int error)
{
    errno = error;
}

bool isNameTaken(int error)
{
    return error == EEXIST;
}

void raise(int error, const QByteArray &path, const QString &note)
{
    iocodes::raise(iocodes::ioCode(windowsError(error, path)), note);
}

} // namespace osfile
