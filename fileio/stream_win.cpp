// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/osfile.h"
#include "fileio/osfile_win_p.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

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

// How many times a write that hangs is asked to cancel, 50 ms apart,
// before the save gives up on it: a driver may never cancel.
constexpr int CancelRounds = 100;

// What the writing thread does and how far it got. A handle opened for
// plain writes cannot be written with a wait of its own, and a pipe's
// other end may take no second open: the caller waits for the thread and
// cancels the write that hangs. Where the write cannot be cancelled, the
// thread outlives the call: it then owns what it uses (this, shared, its
// own handle and piece of the bytes), and reads the caller's bytes only
// while `stop` is not set.
struct Writes
{
    Handle h; // a duplicate of the caller's
    const char *data = nullptr;
    std::size_t size = 0;
    std::atomic<std::size_t> done{0};
    std::atomic<Clock::rep> lastProgress{Clock::now().time_since_epoch().count()};
    std::mutex reading;
    bool stop = false; // under `reading`
    char piece[Piece];
    DWORD error = 0; // read once the thread has ended
};

DWORD WINAPI writePieces(void *parameter)
{
    const std::unique_ptr<std::shared_ptr<Writes>> owner(
        static_cast<std::shared_ptr<Writes> *>(parameter));
    Writes &w = **owner;
    for (;;) {
        std::size_t n = 0;
        {
            const std::lock_guard<std::mutex> lock(w.reading);
            if (w.stop || w.done == w.size)
                return 0;
            n = std::min(Piece, w.size - w.done);
            std::memcpy(w.piece, w.data + w.done, n);
        }
        if (!writeAll(w.h, w.piece, n)) {
            w.error = ::GetLastError();
            return 1;
        }
        w.done += n;
        w.lastProgress = Clock::now().time_since_epoch().count();
    }
}

} // namespace

Handle reopenForStreaming(Handle h, const QByteArray &)
{
    // Kept as it is: a pipe may take no second open.
    return h;
}

bool writeStream(const Handle &h, const char *data, std::size_t size)
{
    const auto w = std::make_shared<Writes>();
    HANDLE own = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), win::handle(h), ::GetCurrentProcess(), &own, 0,
                           FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    w->h = Handle(NativeHandle(own));
    w->data = data;
    w->size = size;
    auto *shared = new std::shared_ptr<Writes>(w);
    const HANDLE thread = ::CreateThread(nullptr, 0, writePieces, shared, 0, nullptr);
    if (!thread) {
        const DWORD error = ::GetLastError();
        delete shared;
        ::SetLastError(error);
        return false;
    }
    bool stalled = false;
    for (;;) {
        const Clock::rep since = w->lastProgress;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            Clock::now() - Clock::time_point(Clock::duration(since)));
        const qint64 left = StallLimit.count() - waited.count();
        if (left > 0 && SystemCalls::current().waitWrites(NativeHandle(thread), int(left)))
            break;
        if (w->lastProgress == since) {
            stalled = true;
            break;
        }
    }
    DWORD error = 0;
    if (stalled) {
        {
            const std::lock_guard<std::mutex> lock(w->reading);
            w->stop = true; // no more of the caller's bytes from here on
        }
        bool ended = false;
        for (int round = 0; round < CancelRounds && !ended; ++round) {
            SystemCalls::current().cancelWrites(w->h.get());
            ended = ::WaitForSingleObject(thread, 50) != WAIT_TIMEOUT;
        }
        // The device's timeout only where bytes were left unwritten: a
        // write that ended as the wait ran out has done its work.
        error = ended && w->done == size ? 0 : ERROR_SEM_TIMEOUT;
    } else {
        error = w->error;
    }
    ::CloseHandle(thread);
    ::SetLastError(error);
    return error == 0;
}

} // namespace osfile
