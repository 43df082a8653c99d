#include "fileio/safefilewriter.h"

#include "fileio/iocodes.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t ChunkSize = 1 << 20;

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The real file behind symbolic links, so that a link stays a link.
QByteArray resolvedPath(const QByteArray &path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.constData(), buffer))
        return QByteArray(buffer);
    return path;
}

} // namespace

void SafeFileWriter::open(const QByteArray &path)
{
    discard();
    iocodes::checkName(path);
    m_targetPath = resolvedPath(path);

    posixfile::Fd target(posixfile::openRetry(m_targetPath, O_RDWR));
    if (!target.isOpen()) {
        const int openError = errno;
        struct stat lst
        {
        };
        const bool danglingLink = ::lstat(path.constData(), &lst) == 0 && S_ISLNK(lst.st_mode);
        if (openError != ENOENT || danglingLink)
            iocodes::raiseErrno(openError, m_targetPath);
        // A new file: the folder's errors are the ones to report.
        if (!createTemp(0666))
            iocodes::raiseErrno(errno, m_targetPath);
        return;
    }

    const struct stat st = posixfile::claimForReadWrite(target.get());
    m_targetIsRegular = S_ISREG(st.st_mode);
    // A pipe with no reader would block the window for good; fail instead.
    if (!m_targetIsRegular && ::fcntl(target.get(), F_SETFL, O_NONBLOCK) != 0)
        iocodes::raiseErrno(errno);
    m_target = std::move(target);

    m_inPlace = !m_targetIsRegular || st.st_nlink > 1 || !createTemp(0600);
    if (m_inPlace)
        return;
    const bool sameOwner = st.st_uid == ::geteuid() && st.st_gid == ::getegid();
    if (::fchmod(m_temp.get(), st.st_mode & 07777) != 0 ||
        (!sameOwner && ::fchown(m_temp.get(), st.st_uid, st.st_gid) != 0)) {
        dropTemp();
        m_inPlace = true;
    }
}

bool SafeFileWriter::createTemp(mode_t mode)
{
    const QByteArray folder = folderOf(m_targetPath);
    // Keep the temporary name within the file system's name limit.
    const QByteArray base = m_targetPath.mid(m_targetPath.lastIndexOf('/') + 1).left(200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = folder + "/." + base + '.' +
                                QByteArray::number(QRandomGenerator::global()->generate(), 36) +
                                ".tmp";
        const int fd = posixfile::openRetry(name, O_RDWR | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            m_temp = posixfile::Fd(fd);
            m_tempPath = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

void SafeFileWriter::write(const char *data, size_t size)
{
    m_buffer.append(data, qsizetype(size));
    if (!m_inPlace && size_t(m_buffer.size()) >= ChunkSize)
        flushToTemp();
}

void SafeFileWriter::flushToTemp()
{
    if (!posixfile::writeAll(m_temp.get(), m_buffer.constData(), size_t(m_buffer.size())))
        fail(errno);
    m_buffer.truncate(0);
}

void SafeFileWriter::commit()
{
    if (m_inPlace) {
        const int fd = m_target.get();
        if (m_targetIsRegular && ::lseek(fd, 0, SEEK_SET) < 0)
            fail(errno);
        if (!posixfile::writeAll(fd, m_buffer.constData(), size_t(m_buffer.size())))
            fail(errno);
        if (m_targetIsRegular && (::ftruncate(fd, m_buffer.size()) != 0 || ::fsync(fd) != 0))
            fail(errno);
        discard();
        return;
    }

    flushToTemp();
    if (::fsync(m_temp.get()) != 0)
        fail(errno);
    if (::close(m_temp.release()) != 0)
        fail(errno);
    if (::rename(m_tempPath.constData(), m_targetPath.constData()) != 0)
        fail(errno);
    m_tempPath.clear();
    // Make the rename itself durable; the new content is already in place.
    posixfile::Fd folder(posixfile::openRetry(folderOf(m_targetPath), O_RDONLY | O_DIRECTORY));
    if (folder.isOpen())
        ::fsync(folder.get());
    discard();
}

void SafeFileWriter::fail(int errnum)
{
    discard();
    iocodes::raiseErrno(errnum);
}

void SafeFileWriter::dropTemp()
{
    m_temp.reset();
    if (!m_tempPath.isEmpty())
        ::unlink(m_tempPath.constData());
    m_tempPath.clear();
}

void SafeFileWriter::discard()
{
    dropTemp();
    m_target.reset();
    m_buffer = QByteArray();
    m_inPlace = false;
    m_targetIsRegular = false;
}
