// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "filefixtures.h"

#include <QLibrary>

namespace testsupport {

bool underWine()
{
    // Wine's ntdll has a call of its own.
    return QLibrary::resolve(QStringLiteral("ntdll"), "wine_get_version") != nullptr;
}

const char *whyHeldFileCannotChange()
{
    return "On Windows no other open can change a file held with no sharing";
}

QString nameTooLongError()
{
    // ERROR_INVALID_NAME, as the file system answers a name longer than it
    // takes; Wine answers ERROR_FILE_NOT_FOUND.
    return QStringLiteral("Unknown Run-Time error : 123");
}

void startHolder(QProcess &holder, const QString &path)
{
    holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/fileholder.exe"),
                 {path});
}

bool makeFifo(const QString &)
{
    return false;
}

void setDiskFullError()
{
    osfile::setLastError(112); // ERROR_DISK_FULL
}

bool dropFromPageCache(const QString &, qint64, qint64)
{
    return false;
}

double cachedShare(const QString &)
{
    return -1;
}

bool takesDirectReads(const QString &)
{
    return false;
}

} // namespace testsupport
