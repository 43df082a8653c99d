#include "fileio/safefilewriter.h"

#include "fileio/fileattributes.h"
#include "fileio/iocodes.h"
#include "fileio/protectedlinks.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t ChunkSize = 1 << 20;

// Reserves the bytes from `from` to `to` without changing the file's size,
// so that a full disk shows before they are written. False with errno set;
// a file system that cannot reserve counts as having reserved.
bool reserve(int fd, off_t from, off_t to)
{
    int rc;
    do {
        rc = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, from, to - from);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
}

} // namespace

void SafeFileWriter::open(const QByteArray &path)
{
    discard();
    iocodes::checkName(path);
    m_targetPath = resolveProtectedLinks(path);

    posixfile::Fd target(posixfile::openRetry(m_targetPath, O_RDWR | O_NOFOLLOW));
    if (!target.isOpen()) {
        if (errno != ENOENT)
            iocodes::raiseErrno(errno, m_targetPath);
        // A new file: the folder's errors are the ones to report.
        TempFile::removeLeftovers(m_targetPath);
        if (!m_temp.create(m_targetPath, 0666))
            iocodes::raiseErrno(errno, m_targetPath);
        m_mode = Mode::NewFile;
        return;
    }

    const struct stat st = posixfile::claimForReadWrite(target.get());
    m_target = std::move(target);
    if (!S_ISREG(st.st_mode)) {
        // A pipe with no reader would block the window for good; fail instead.
        if (::fcntl(m_target.get(), F_SETFL, O_NONBLOCK) != 0)
            fail(errno);
        m_mode = Mode::Device;
        return;
    }
    TempFile::removeLeftovers(m_targetPath);
    if (st.st_nlink == 1 && prepareReplacement(st)) {
        m_mode = Mode::Replace;
        return;
    }
    m_mode = Mode::InPlace;
    m_oldSize = st.st_size;
    m_reserved = m_oldSize;
}

// A replacement must get all the target has; where it cannot, the target
// is written in place instead.
bool SafeFileWriter::prepareReplacement(const struct stat &st)
{
    if (!m_temp.create(m_targetPath, 0600))
        return false;
    if (copyFileAttributes(m_targetPath, m_target.get(), st, m_temp.fd()))
        return true;
    m_temp.discard();
    return false;
}

void SafeFileWriter::write(const char *data, size_t size)
{
    m_buffer.append(data, qsizetype(size));
    if (m_mode != Mode::Device && size_t(m_buffer.size()) >= ChunkSize)
        flush();
}

void SafeFileWriter::flush()
{
    if (m_mode == Mode::InPlace)
        flushInPlace();
    else if (!posixfile::writeAll(m_temp.fd(), m_buffer.constData(), size_t(m_buffer.size())))
        fail(errno);
    m_buffer.truncate(0);
}

void SafeFileWriter::expectSize(off_t bytes)
{
    if (m_mode == Mode::InPlace)
        reserveUpTo(bytes);
}

void SafeFileWriter::reserveUpTo(off_t end)
{
    if (end <= m_reserved)
        return;
    const off_t from = m_reserved;
    m_reserved = end; // given back on failure, even if only part was taken
    if (!reserve(m_target.get(), from, end))
        fail(errno);
}

void SafeFileWriter::flushInPlace()
{
    const int fd = m_target.get();
    const off_t end = m_written + m_buffer.size();
    reserveUpTo(end);
    if (!m_copy.isMade() && !m_copy.make(fd, m_targetPath, m_oldSize))
        fail(errno);
    m_changed = std::max(m_changed, end);
    if (::lseek(fd, m_written, SEEK_SET) < 0 ||
        !posixfile::writeAll(fd, m_buffer.constData(), size_t(m_buffer.size())))
        fail(errno);
    m_written = end;
}

void SafeFileWriter::commitInPlace()
{
    flush();
    const int fd = m_target.get();
    if (m_written < m_oldSize)
        m_changed = m_oldSize; // the cut drops old bytes too
    if (::ftruncate(fd, m_written) != 0 || ::fsync(fd) != 0)
        fail(errno);
    m_copy.drop();
    finish();
}

void SafeFileWriter::commit()
{
    switch (m_mode) {
    case Mode::Closed:
        return;
    case Mode::Device:
        if (!posixfile::writeAll(m_target.get(), m_buffer.constData(), size_t(m_buffer.size())))
            fail(errno);
        finish();
        return;
    case Mode::InPlace:
        commitInPlace();
        return;
    case Mode::NewFile:
    case Mode::Replace:
        break;
    }
    flush();
    if (::fsync(m_temp.fd()) != 0)
        fail(errno);
    const bool named =
        m_mode == Mode::NewFile ? m_temp.linkAsNew(m_targetPath) : m_temp.replace(m_targetPath);
    if (!named)
        fail(errno);
    // Make the new name durable; the new content is already in place.
    posixfile::syncFolder(posixfile::folderOf(m_targetPath));
    finish();
}

// Puts the old content back. Where that fails, the copy stays for the user.
void SafeFileWriter::rollBackInPlace()
{
    const int fd = m_target.get();
    const bool restored = !m_copy.isMade() || m_copy.restore(fd, m_changed);
    // Give back the space reserved past the old end: ext4 frees it on a
    // cut to the same size, tmpfs only on a punched hole.
    if (m_reserved > m_oldSize) {
        if (!m_copy.isMade())
            ::ftruncate(fd, m_oldSize);
        ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, m_oldSize,
                    m_reserved - m_oldSize);
    }
    if (restored)
        m_copy.drop();
}

void SafeFileWriter::fail(int errnum)
{
    discard();
    iocodes::raiseErrno(errnum);
}

void SafeFileWriter::discard()
{
    if (m_mode == Mode::InPlace)
        rollBackInPlace();
    finish();
}

void SafeFileWriter::finish()
{
    m_temp.discard();
    m_copy.close();
    m_target.reset();
    m_buffer = QByteArray();
    m_mode = Mode::Closed;
    m_oldSize = m_written = m_reserved = m_changed = 0;
}
