#include "fileio/backupcopy.h"

#include <QFileInfo>

#include <unistd.h>

QByteArray BackupCopy::temporaryFolder()
{
    // $TMPDIR where the user set one, else /var/tmp, which outlives a
    // restart where /tmp is often in memory.
    QString base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty())
        base = QStringLiteral("/var/tmp");
    return ownFolder(base + QStringLiteral("/cartable-") + QString::number(::geteuid()));
}

bool BackupCopy::isPrivate(const QFileInfo &folder)
{
    return folder.ownerId() == ::geteuid() &&
           !(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
}
