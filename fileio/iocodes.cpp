// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/iocodes.h"

#include "base/exceptions.h"

namespace iocodes {

// Turns a Windows system error number into an I/O code, and a code into its text and exception;
// checkName raises through the same path for names refused early.
int ioCode(int windowsError)
{
    // 19 to 31 become 150 to 162, so 21 gives 152.
    if (windowsError >= 19 && windowsError <= 31)
        return windowsError + 131;
    if (windowsError == 32 || windowsError == 145 || windowsError == 183)
        return AccessDenied; // sharing violation, folder not empty, already exists
    return windowsError;
}

QString message(int ioCode)
{
    switch (ioCode) {
    case FileNotFound:
        return QStringLiteral("File not found");
    case InvalidFilename:
        return QStringLiteral("Invalid filename");
    case TooManyOpenFiles:
        return QStringLiteral("Too many open files");
    case AccessDenied:
        return QStringLiteral("Access denied");
    case InvalidHandle:
        return QStringLiteral("Invalid file handle");
    case ReadPastEnd:
        return QStringLiteral("Read past end of file");
    default:
        // Padded with zeros to three digits: 87 reads 087.
        return QStringLiteral("Unknown Run-Time error : %1").arg(ioCode, 3, 10, QLatin1Char('0'));
    }
}

void raise(int ioCode, const QString &note)
{
    // The error dialog breaks lines at a carriage return.
    const QString text = note.isEmpty() ? message(ioCode) : message(ioCode) + u'\r' + note;
    switch (ioCode) {
    case FileNotFound:
    case InvalidFilename:
    case TooManyOpenFiles:
    case AccessDenied:
    case InvalidHandle:
    case ReadPastEnd:
        throw EInOutError(ioCode, text);
    // The code survives only in the text here, since a plain Exception is given no number.
    default:
        throw Exception(text);
    }
}

void checkName(const QByteArray &path)
{
    if (path.isEmpty())
        raise(InvalidFilename);
    // InvalidName has no case in raise, so this throws a plain Exception ending in 123, while the
    // empty name above throws EInOutError.
    if (path.contains('\0'))
        raise(InvalidName);
}

} // namespace iocodes
