#include "fileio/posixfile.h"

#include "fileio/iocodes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace posixfile {

WriteFunction writeFunction = ::write;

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
        fd = ::open(path.constData(), flags | O_CLOEXEC | O_NOCTTY, mode);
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
        iocodes::raise(5);
    if (!lockExclusive(fd))
        iocodes::raiseErrno(errno);
    return st;
}

} // namespace posixfile
