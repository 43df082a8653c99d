#include "fileio/iocodes.h"
#include "fileio/osfile.h"
#include "fileio/osfile_unix_p.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>

// Devices and pipes: written as they are, a piece at a time.
namespace osfile {

namespace {

// While it lives, a write to a pipe whose reader has gone fails with EPIPE
// instead of ending the program with SIGPIPE.
class SigpipeHeld
{
public:
    SigpipeHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~SigpipeHeld()
    {
        const int error = errno;
        sigset_t pending;
        sigpending(&pending);
        if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            sigtimedwait(&m_pipe, nullptr, &now); // ours: take it away
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
        errno = error;
    }
    Q_DISABLE_COPY_MOVE(SigpipeHeld)

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
};

} // namespace

Handle reopenForStreaming(Handle h, const QByteArray &path)
{
    struct stat before
    {
    };
    if (::fstat(unix::fd(h), &before) != 0)
        raiseLast();
    // Opened for reading too, a pipe has a reader in us: let it go first.
    h.reset();
    Handle w(unix::openRetry(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW));
    if (!w.isOpen()) {
        if (errno == ENXIO && S_ISFIFO(before.st_mode))
            iocodes::raise(iocodes::AccessDenied); // nobody reads it
        raiseLast(path);
    }
    struct stat after
    {
    };
    if (::fstat(unix::fd(w), &after) != 0)
        raiseLast();
    if (after.st_dev != before.st_dev || after.st_ino != before.st_ino)
        iocodes::raise(iocodes::AccessDenied); // another file took the name meanwhile
    if (!unix::lockExclusive(unix::fd(w)))
        raiseLast();
    return w;
}

bool writeStream(const Handle &h, const char *data, std::size_t size)
{
    const SigpipeHeld held;
    while (size > 0) {
        const qint64 n = SystemCalls::current().write(h.get(), data, size);
        if (n > 0) {
            data += n;
            size -= std::size_t(n);
            continue;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return false;
        // Full: wait for the reader. Should it go, the next write says so.
        pollfd ready{unix::fd(h), POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
            return false;
    }
    return true;
}

} // namespace osfile
