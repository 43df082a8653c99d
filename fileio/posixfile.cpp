#include "fileio/posixfile.h"

#include "fileio/iocodes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/file.h>
#include <unistd.h>

namespace posixfile {

namespace {

int openSystem(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

constexpr size_t CopyChunk = 1 << 20;

bool copyByReading(int from, int to, off_t done, off_t length)
{
    // Also used to put old content back while unwinding: must not throw.
    const size_t size = size_t(std::min<off_t>(length - done, CopyChunk));
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer) {
        errno = ENOMEM;
        return false;
    }
    while (done < length) {
        const size_t want = size_t(std::min<off_t>(length - done, off_t(size)));
        size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(from, buffer.get() + got, want - got, done + off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO; // the file is shorter than it was
                return false;
            }
            got += size_t(n);
        }
        for (size_t put = 0; put < got;) {
            const ssize_t n = ::pwrite(to, buffer.get() + put, got - put, done + off_t(put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = ENOSPC;
                return false;
            }
            put += size_t(n);
        }
        done += off_t(got);
    }
    return true;
}

// A write lease is granted only while no other open of the file exists, so
// taking one and dropping it at once tells whether another process has the
// file open. Should an open come in between, the lease break is signalled
// with SIGURG, ignored by default, instead of SIGIO, which would end us.
bool openElsewhere(int fd)
{
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return false;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    // Not our file and no CAP_LEASE, or no leases on this file system:
    // the lock alone decides.
    return errno == EAGAIN;
}

} // namespace

WriteFunction writeFunction = ::write;
OpenFunction openFunction = openSystem;

Fd &Fd::operator=(Fd &&other) noexcept
{
    if (this != &other) {
        reset();
        m_fd = other.release();
    }
    return *this;
}

int Fd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void Fd::reset()
{
    if (m_fd >= 0)
        ::close(m_fd); // not retried: on Linux the descriptor is gone either way
    m_fd = -1;
}

int openRetry(const QByteArray &path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = openFunction(path.constData(), flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = writeFunction(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

size_t readFull(int fd, char *data, size_t size, bool &failed)
{
    size_t done = 0;
    failed = false;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return done;
}

bool copyStart(int from, int to, off_t length)
{
    off_t done = 0;
    while (done < length) {
        off_t in = done;
        off_t out = done;
        const ssize_t n = ::copy_file_range(from, &in, to, &out, size_t(length - done), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        // Not offered between these two files: copy through a buffer.
        return copyByReading(from, to, done, length);
    }
    return true;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

bool syncFolder(const QByteArray &folder)
{
    const Fd fd(openRetry(folder, O_RDONLY | O_DIRECTORY));
    return fd.isOpen() && ::fsync(fd.get()) == 0;
}

bool lockExclusive(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc < 0 && errno == EINTR);
    return rc == 0;
}

struct stat claimForReadWrite(int fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        iocodes::raiseErrno(errno);
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        iocodes::raise(iocodes::AccessDenied);
    if (!lockExclusive(fd))
        iocodes::raiseErrno(errno);
    if (S_ISREG(st.st_mode) && openElsewhere(fd))
        iocodes::raiseErrno(EWOULDBLOCK);
    return st;
}

} // namespace posixfile
