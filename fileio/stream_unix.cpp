// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/iocodes.h"
#include "fileio/osfile.h"
#include "fileio/osfile_unix_p.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

// Devices and pipes: written as they are, a piece at a time.
namespace osfile {

namespace {

// How long a device or pipe may take no byte before the save fails. A
// reader that is merely slow (a pager, a busy consumer, a USB serial line,
// a disk spinning up) takes something within a few seconds; one that never
// reads would otherwise freeze the window for good. Ten seconds is long
// for the user to wait, and short against forever.
constexpr std::chrono::milliseconds StallLimit{10000};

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
    auto stalledSince = std::chrono::steady_clock::now();
    while (size > 0) {
        const qint64 n =
            unix::retried([&] { return SystemCalls::current().write(h.get(), data, size); });
        if (n > 0) {
            data += n;
            size -= std::size_t(n);
            stalledSince = std::chrono::steady_clock::now();
            continue;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        if (errno != EAGAIN)
            return false;
        // Full: wait for the reader, but not for good. Should it go, the
        // next write says so.
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - stalledSince);
        const int left = int(std::max<qint64>(0, StallLimit.count() - waited.count()));
        const int ready = left == 0 ? 0 : SystemCalls::current().waitWritable(h.get(), left);
        if (ready == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return true;
}

} // namespace osfile
