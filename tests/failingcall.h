// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

#pragma once

#include "filefixtures.h"

#include <cerrno>
#include <cstdlib>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// A call through the file layer's seam made to fail, for the sweeps that
// fail each call of a save or an Open in turn.
namespace testsupport {

// How the call chosen fails.
enum class Fault {
    Refused,     // fails with the error, not made
    DoneThenLost // made, and then answers with the error (its answer was cut short)
};

// The exit status of a child stopped at the chosen call, and of one whose
// save ran to its end without reaching it.
inline constexpr int Stopped = 3;
inline constexpr int RanThrough = 4;

// Fails the k-th call through the seam (counting from 1) as `fault` says,
// with `error`; where `crash`, ends the process there instead, as a crash
// would, without making the call.
class FailingCall final : public InstalledCalls
{
public:
    FailingCall(int k, Fault fault, int error, bool crash)
        : m_k(k), m_fault(fault), m_error(error), m_crash(crash)
    {
    }
    bool reached() const { return m_calls >= m_k; }
    int calls() const { return m_calls; }

    qint64 write(osfile::NativeHandle h, const char *data, size_t size) override
    {
        return atPosition(h, [&] { return InstalledCalls::write(h, data, size); });
    }
    qint64 read(osfile::NativeHandle h, char *data, size_t size) override
    {
        return atPosition(h, [&] { return InstalledCalls::read(h, data, size); });
    }
    bool sync(osfile::NativeHandle h) override
    {
        return !refused() && InstalledCalls::sync(h) && !lost();
    }
#ifdef Q_OS_WIN
    osfile::NativeHandle createNameless(const QByteArray &folder, bool privateMode) override
    {
        return refused() ? osfile::NoHandle : InstalledCalls::createNameless(folder, privateMode);
    }
    bool replaceFile(const QByteArray &target, const QByteArray &replacement,
                     const QByteArray &backup) override
    {
        // ReplaceFileW moves the old file away, then the new one in: a
        // crash there stops it between the two.
        if (m_crash && m_calls + 1 == m_k) {
            if (InstalledCalls::rename(target, backup, Rename::NoReplace))
                stop();
            qFatal("cannot move the old file away");
        }
        return !refused() && InstalledCalls::replaceFile(target, replacement, backup) && !lost();
    }
    quint32 fileAttributes(const QByteArray &path) override
    {
        return asked() ? INVALID_FILE_ATTRIBUTES : InstalledCalls::fileAttributes(path);
    }
#else
    osfile::NativeHandle createNameless(const QByteArray &folder, bool privateMode) override
    {
        if (refused())
            return osfile::NoHandle;
        const osfile::NativeHandle h = InstalledCalls::createNameless(folder, privateMode);
        if (h != osfile::NoHandle && lost()) {
            const int error = errno;
            ::close(int(h)); // the kernel lets go of what the server opened
            errno = error;
            return osfile::NoHandle;
        }
        return h;
    }
#endif
    bool truncate(osfile::NativeHandle h, qint64 size) override
    {
        return !refused() && InstalledCalls::truncate(h, size) && !lost();
    }
    bool rename(const QByteArray &from, const QByteArray &to, Rename how) override
    {
        return !refused() && InstalledCalls::rename(from, to, how) && !lost();
    }
    bool link(const QByteArray &from, const QByteArray &to) override
    {
        return !refused() && InstalledCalls::link(from, to) && !lost();
    }
#ifndef Q_OS_WIN
    bool lock(osfile::NativeHandle h) override
    {
        return !refused() && InstalledCalls::lock(h) && !lost();
    }
    int open(const QByteArray &path, int flags, mode_t mode) override
    {
        if (refused())
            return -1;
        const int fd = InstalledCalls::open(path, flags, mode);
        if (fd >= 0 && lost()) {
            const int error = errno;
            ::close(fd); // the kernel lets go of what the server opened
            errno = error;
            return -1;
        }
        return fd;
    }
    bool removeName(const QByteArray &path) override
    {
        return !refused() && InstalledCalls::removeName(path) && !lost();
    }
    qint64 copyRange(osfile::NativeHandle from, qint64 *in, osfile::NativeHandle to, qint64 *out,
                     size_t size) override
    {
        if (refused())
            return -1;
        const qint64 inAt = *in;
        const qint64 outAt = *out;
        const qint64 n = InstalledCalls::copyRange(from, in, to, out, size);
        if (n >= 0 && lost()) {
            *in = inAt;
            *out = outAt;
            return -1;
        }
        return n;
    }
    bool reserve(osfile::NativeHandle h, qint64 from, qint64 length) override
    {
        return !refused() && InstalledCalls::reserve(h, from, length) && !lost();
    }
    // What a call that only asks gives, made and its answer lost, is a
    // status that cannot be had.
    qint64 fileSystemType(osfile::NativeHandle h) override
    {
        return asked() ? 0 : InstalledCalls::fileSystemType(h);
    }
    int waitWritable(osfile::NativeHandle h, int ms) override
    {
        return asked() ? -1 : InstalledCalls::waitWritable(h, ms);
    }
    bool status(osfile::NativeHandle h, struct stat &st) override
    {
        return !asked() && InstalledCalls::status(h, st);
    }
    bool nameStatus(const QByteArray &path, struct stat &st) override
    {
        return !asked() && InstalledCalls::nameStatus(path, st);
    }
    qint64 attributeSize(osfile::NativeHandle h, const char *name) override
    {
        return asked() ? -1 : InstalledCalls::attributeSize(h, name);
    }

#endif

private:
    // A read or write at the file position, which stays where it was when
    // a server's answer is lost; a pipe's bytes, once taken, are gone, and
    // no kernel says otherwise.
    template <typename Call> qint64 atPosition(osfile::NativeHandle h, Call call)
    {
        if (refused())
            return -1;
        const qint64 at = position(h);
        const qint64 n = call();
        if (n >= 0 && at >= 0 && lost()) {
            const int error = lastError();
            setPosition(h, at);
            setError(error);
            return -1;
        }
        return n;
    }
    // Whether this call is the chosen one (then it is counted as reached).
    bool chosen()
    {
        if (++m_calls != m_k)
            return false;
        if (m_crash)
            stop();
        return true;
    }
    bool refused()
    {
        m_current = chosen();
        if (m_current && m_fault == Fault::Refused) {
            setError(m_error);
            return true;
        }
        return false;
    }
    bool lost()
    {
        if (!m_current || m_fault != Fault::DoneThenLost)
            return false;
        setError(m_error);
        return true;
    }
    bool asked()
    {
        if (!chosen())
            return false;
        setError(m_error);
        return true;
    }

    // A crash: the process ends at once.
    [[noreturn]] static void stop()
    {
#ifdef Q_OS_WIN
        ::TerminateProcess(::GetCurrentProcess(), Stopped);
#endif
        ::_exit(Stopped);
    }
    static void setError(int error)
    {
#ifdef Q_OS_WIN
        ::SetLastError(DWORD(error));
#else
        errno = error;
#endif
    }
    static int lastError()
    {
#ifdef Q_OS_WIN
        return int(::GetLastError());
#else
        return errno;
#endif
    }
    // The file position; -1 where there is none (a pipe).
    static qint64 position(osfile::NativeHandle h)
    {
#ifdef Q_OS_WIN
        LARGE_INTEGER at{};
        return ::SetFilePointerEx(HANDLE(h), LARGE_INTEGER{}, &at, FILE_CURRENT) ? at.QuadPart : -1;
#else
        return ::lseek(int(h), 0, SEEK_CUR);
#endif
    }
    static void setPosition(osfile::NativeHandle h, qint64 at)
    {
#ifdef Q_OS_WIN
        LARGE_INTEGER to;
        to.QuadPart = at;
        ::SetFilePointerEx(HANDLE(h), to, nullptr, FILE_BEGIN);
#else
        ::lseek(int(h), off_t(at), SEEK_SET);
#endif
    }

    int m_k;
    Fault m_fault;
    int m_error;
    bool m_crash;
    int m_calls = 0;
    bool m_current = false;
};

} // namespace testsupport
