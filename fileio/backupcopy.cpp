#include "fileio/backupcopy.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray cacheFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return {};
    const QString folder = base + QStringLiteral("/cartable");
    return QDir().mkpath(folder) ? QFile::encodeName(folder) : QByteArray();
}

} // namespace

bool BackupCopy::make(int fd, const QByteArray &filePath, off_t size)
{
    close();
    m_size = size;
    if (size == 0) {
        m_made = true; // an empty file is restored by cutting it
        return true;
    }
    // Within the file system's name limit, numbers included.
    const QByteArray name = posixfile::nameOf(filePath).left(200) + ".before-save";
    if (makeIn(posixfile::folderOf(filePath), name, fd, size))
        return true;
    const int besideError = errno;
    const QByteArray cache = cacheFolder();
    if (!cache.isEmpty() && makeIn(cache, name, fd, size))
        return true;
    errno = besideError;
    return false;
}

bool BackupCopy::makeIn(const QByteArray &folder, const QByteArray &name, int fd, off_t size)
{
    for (int n = 1; n <= 100; ++n) {
        const QByteArray path =
            folder + '/' + name + (n > 1 ? '.' + QByteArray::number(n) : QByteArray());
        // Private: the copy must not show the content to anybody new.
        posixfile::Fd copy(posixfile::openRetry(path, O_RDWR | O_CREAT | O_EXCL, 0600));
        if (!copy.isOpen()) {
            if (errno == EEXIST)
                continue; // an earlier copy, maybe the only one left: keep it
            return false;
        }
        if (posixfile::copyStart(fd, copy.get(), size) && ::fsync(copy.get()) == 0 &&
            posixfile::syncFolder(folder)) {
            m_fd = std::move(copy);
            m_path = path;
            m_made = true;
            return true;
        }
        const int error = errno;
        ::unlink(path.constData());
        errno = error;
        return false;
    }
    errno = EEXIST;
    return false;
}

bool BackupCopy::restore(int fd, off_t changed) const
{
    return posixfile::copyStart(m_fd.get(), fd, std::min(changed, m_size)) &&
           ::ftruncate(fd, m_size) == 0 && ::fsync(fd) == 0;
}

void BackupCopy::drop()
{
    if (!m_path.isEmpty())
        ::unlink(m_path.constData());
    close();
}

void BackupCopy::close()
{
    m_fd.reset();
    m_path.clear();
    m_size = 0;
    m_made = false;
}
