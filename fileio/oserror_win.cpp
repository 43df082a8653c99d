// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/iocodes.h"
#include "fileio/osfile.h"

#include <windows.h>

// Errors are GetLastError() numbers, the very numbers the I/O code rules
// are written for.
namespace osfile {

int lastError()
{
    return int(::GetLastError());
}

void setLastError(int error)
{
    ::SetLastError(DWORD(error));
}

bool isNameTaken(int error)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

void raise(int error, const QByteArray &, const QString &note)
{
    iocodes::raise(iocodes::ioCode(error), note);
}

} // namespace osfile
