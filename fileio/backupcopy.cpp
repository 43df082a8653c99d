#include "fileio/backupcopy.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

namespace {

QByteArray cacheFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return {};
    const QString folder = base + QStringLiteral("/cartable");
    return QDir().mkpath(folder) ? osfile::encodeName(folder) : QByteArray();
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
    // Within the file system's name limit, numbers included.
    const QByteArray name = osfile::nameOf(filePath).left(200) + ".before-save";
    if (makeIn(osfile::folderOf(filePath), name, file, size))
        return true;
    const int besideError = osfile::lastError();
    const QByteArray cache = cacheFolder();
    if (!cache.isEmpty() && makeIn(cache, name, file, size))
        return true;
    osfile::setLastError(besideError);
    return false;
}

bool BackupCopy::makeIn(const QByteArray &folder, const QByteArray &name,
                        const osfile::Handle &file, qint64 size)
{
    for (int n = 1; n <= 100; ++n) {
        const QByteArray path =
            folder + '/' + name + (n > 1 ? '.' + QByteArray::number(n) : QByteArray());
        // Private: the copy must not show the content to anybody new.
        osfile::Handle copy = osfile::createPrivate(path);
        if (!copy.isOpen()) {
            if (osfile::isNameTaken(osfile::lastError()))
                continue; // an earlier copy, maybe the only one left: keep it
            return false;
        }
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
    }
    return false; // the error of the last name tried: it is taken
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
