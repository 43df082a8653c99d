// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/backupcopy.h"

#include "fileio/tempnames.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Where the user's data lives, not the cache, which cache cleaners (and
// many a "start again" command) empty: $XDG_STATE_HOME, by default
// ~/.local/state, as editors keep their swap and backup files there;
// %LOCALAPPDATA% on Windows.
QByteArray stateFolder()
{
#ifdef Q_OS_WIN
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative one is to be ignored, as every XDG folder's.
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
#endif
    if (base.isEmpty())
        return {};
    const QString folder = base + QStringLiteral("/cartable");
    return QDir().mkpath(folder) ? osfile::encodeName(folder) : QByteArray();
}

} // namespace

QByteArray BackupCopy::ownFolder(const QString &folder)
{
    QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || !isPrivate(info))
        return {};
    return osfile::encodeName(folder);
}

bool BackupCopy::make(const osfile::Handle &file, const QByteArray &filePath, qint64 size)
{
    close();
    m_size = size;
    if (size == 0) {
        m_made = true; // an empty file is restored by cutting it
        return true;
    }
    if (makeIn(osfile::folderOf(filePath), filePath, file, size))
        return true;
    const int besideError = osfile::lastError();
    for (const QByteArray &folder : {stateFolder(), temporaryFolder()}) {
        if (!folder.isEmpty() && makeIn(folder, filePath, file, size))
            return true;
    }
    osfile::setLastError(besideError);
    return false;
}

bool BackupCopy::makeIn(const QByteArray &folder, const QByteArray &filePath,
                        const osfile::Handle &file, qint64 size)
{
    return tempnames::withKeptName(folder, filePath, [&](const QByteArray &path) {
        // Private: the copy must not show the content to anybody new.
        osfile::Handle copy = createPrivate(path);
        if (!copy.isOpen())
            return false;
        if (osfile::copyStart(file, copy, size) && osfile::sync(copy) &&
            osfile::syncFolder(folder)) {
            m_fd = std::move(copy);
            m_path = path;
            m_made = true;
            return true;
        }
        const int error = osfile::lastError();
        removeFile(copy, path);
        osfile::setLastError(error);
        return false;
    });
}

bool BackupCopy::restore(const osfile::Handle &file, qint64 changed) const
{
    return osfile::copyStart(m_fd, file, std::min(changed, m_size)) &&
           osfile::truncate(file, m_size);
}

void BackupCopy::drop()
{
    if (!m_path.isEmpty())
        removeFile(m_fd, m_path);
    close();
}

void BackupCopy::close()
{
    m_fd.reset();
    m_path.clear();
    m_size = 0;
    m_made = false;
}
