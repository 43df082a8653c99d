#include "fileio/backupcopy.h"

#include <QDir>

QByteArray BackupCopy::temporaryFolder()
{
    // $TMPDIR where the user set one, else the user's own, in the profile.
    QString base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty())
        base = QDir::tempPath();
    return ownFolder(base + QStringLiteral("/cartable"));
}

bool BackupCopy::isPrivate(const QFileInfo &)
{
    return true;
}
