// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/osfile.h"

#include <chrono>
#include <thread>
#include <utility>

// The parts of osfile.h that are the same on every platform.
namespace osfile {

namespace {
// Keeps the installed SystemCalls instance, retries calls on files held elsewhere, and moves
// ownership from one Handle to another.
SystemCalls realCalls;
SystemCalls *installed = &realCalls;
} // namespace

SystemCalls &SystemCalls::current()
{
    return *installed;
}

SystemCalls *SystemCalls::install(SystemCalls *calls)
{
    // The pointer is only borrowed: the instance must outlive its installation.
    return std::exchange(installed, calls ? calls : &realCalls);
}

bool retriedWhileHeld(const std::function<bool()> &call, bool (*held)(int error))
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    for (;;) {
        if (call())
            return true;
        const int error = lastError();
        // Checked after the call, so it runs at least once; other errors end the loop without
        // waiting.
        if (!held(error) || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

Handle &Handle::operator=(Handle &&other) noexcept
{
    // Without this check, moving a handle onto itself would close it.
    if (this != &other) {
        reset();
        m_h = other.release();
    }
    return *this;
}

NativeHandle Handle::release()
{
    return std::exchange(m_h, NoHandle);
}

} // namespace osfile
