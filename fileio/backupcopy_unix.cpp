// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/backupcopy.h"

#include "fileio/osfile_unix_p.h"

#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Whether a folder's files live in memory only (tmpfs, ramfs), and so would
// not outlive the crash that the copy is kept for.
bool inMemory(const QByteArray &folder)
{
    const osfile::Handle h(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!h.isOpen())
        return false;
    // f_type's 32 bits alone: it is a signed int on some 32-bit systems.
    switch (quint32(osfile::SystemCalls::current().fileSystemType(h.get()))) {
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray BackupCopy::temporaryFolder()
{
    // $TMPDIR where the user set one, then /var/tmp, which outlives a
    // restart where /tmp is often in memory.
    QStringList bases{QStringLiteral("/var/tmp")};
    const QString set = qEnvironmentVariable("TMPDIR");
    if (!set.isEmpty() && set != bases.first())
        bases.prepend(set);
    for (const QString &base : bases) {
        const QByteArray folder =
            ownFolder(base + QStringLiteral("/cartable-") + QString::number(::geteuid()));
        if (!folder.isEmpty() && !inMemory(folder))
            return folder;
    }
    return {};
}

bool BackupCopy::isPrivate(const QFileInfo &folder)
{
    return folder.ownerId() == ::geteuid() &&
           !(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
}

osfile::Handle BackupCopy::createPrivate(const QByteArray &path)
{
    return osfile::createPrivate(path);
}

void BackupCopy::removeFile(osfile::Handle &file, const QByteArray &path)
{
    const osfile::FileId copy = osfile::unix::openFile(file);
    file.reset();
    osfile::unix::removeOurs(path, copy);
}
