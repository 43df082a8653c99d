// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/osfile.h"
#include "fileio/osfile_win_p.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>

// Devices and pipes: written a piece at a time, by a thread that the
// caller waits for with a limit.
namespace osfile {

namespace {

// How long a device or pipe may take no byte before the save fails, as on
// Unix (stream_unix.cpp): a slow reader takes something within a few
// seconds; one that never reads would otherwise freeze the window for good.
constexpr std::chrono::milliseconds StallLimit{10000};
// A write returns only once the device has taken all of it: small pieces
// let a slow reader show that it reads.
constexpr std::size_t Piece = 4096;

using Clock = std::chrono::steady_clock;

// What the writing thread does and how far it got. A handle opened for
// plain writes cannot be written with a wait of its own, and a pipe's
// other end may take no second open: the caller waits for the thread and
// cancels the write that hangs.
struct Writes
{
    const Handle &h;
    const char *data;
    std::size_t size;
    std::atomic<Clock::rep> lastProgress{Clock::now().time_since_epoch().count()};
    std::atomic<bool> stop{false};
    DWORD error = 0; // read once the thread has ended
};

DWORD WINAPI writePieces(void *parameter)
{
    Writes &w = *static_cast<Writes *>(parameter);
    for (std::size_t done = 0; done < w.size && !w.stop;) {
        const std::size_t n = std::min(Piece, w.size - done);
        if (!writeAll(w.h, w.data + done, n)) {
            w.error = ::GetLastError();
            return 1;
        }
        done += n;
        w.lastProgress = Clock::now().time_since_epoch().count();
    }
    return 0;
}

} // namespace

Handle reopenForStreaming(Handle h, const QByteArray &)
{
    // Kept as it is: a pipe may take no second open.
    return h;
}

bool writeStream(const Handle &h, const char *data, std::size_t size)
{
    Writes w{h, data, size};
    const HANDLE thread = ::CreateThread(nullptr, 0, writePieces, &w, 0, nullptr);
    if (!thread)
        return false;
    bool stalled = false;
    for (;;) {
        const Clock::rep since = w.lastProgress;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            Clock::now() - Clock::time_point(Clock::duration(since)));
        const qint64 left = StallLimit.count() - waited.count();
        if (left > 0 && SystemCalls::current().waitWrites(NativeHandle(thread), int(left)))
            break;
        if (w.lastProgress == since) {
            stalled = true;
            break;
        }
    }
    if (stalled) {
        // A write the thread starts after a cancel is cancelled next round.
        w.stop = true;
        do
            ::CancelIoEx(win::handle(h), nullptr);
        while (::WaitForSingleObject(thread, 50) == WAIT_TIMEOUT);
        w.error = ERROR_SEM_TIMEOUT;
    }
    ::CloseHandle(thread);
    ::SetLastError(w.error);
    return w.error == 0;
}

} // namespace osfile
