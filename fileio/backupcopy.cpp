#include "fileio/backupcopy.h"

#include "fileio/tempnames.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

QByteArray cacheFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return {};
    const QString folder = base + QStringLiteral("/cartable");
    return QDir().mkpath(folder) ? osfile::encodeName(folder) : QByteArray();
}

// A folder of the user's own in the system's temporary place, for a copy
// that fits neither beside its file nor in the cache (a read-only folder,
// a home that cannot be written). $TMPDIR where the user set one, else,
// on Unix, /var/tmp, which outlives a restart where /tmp is often in
// memory. Taken only if it is a real folder of ours that nobody else may
// enter: the copy must not show the content to anybody new.
QByteArray temporaryFolder()
{
    QString base = qEnvironmentVariable("TMPDIR");
#ifdef Q_OS_UNIX
    if (base.isEmpty())
        base = QStringLiteral("/var/tmp");
    const QString folder = base + QStringLiteral("/cartable-") + QString::number(::geteuid());
#else
    if (base.isEmpty())
        base = QDir::tempPath(); // the user's own, in the profile
    const QString folder = base + QStringLiteral("/cartable");
#endif
    QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return {};
#ifdef Q_OS_UNIX
    if (info.ownerId() != ::geteuid() ||
        (info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)))
        return {};
#endif
    return osfile::encodeName(folder);
}

} // namespace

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
    for (const QByteArray &folder : {cacheFolder(), temporaryFolder()}) {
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
        osfile::Handle copy = osfile::createPrivate(path);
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
        copy.reset(); // Windows removes no file that is open
        osfile::remove(path);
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
    const QByteArray path = m_path;
    close(); // Windows removes no file that is open
    if (!path.isEmpty())
        osfile::remove(path);
}

void BackupCopy::close()
{
    m_fd.reset();
    m_path.clear();
    m_size = 0;
    m_made = false;
}
