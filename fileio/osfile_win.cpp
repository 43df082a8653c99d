// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/osfile.h"
#include "fileio/osfile_win_p.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

// The plain Windows API calls behind osfile.h; the sharing rule is in
// sharing_win.cpp, devices and pipes in stream_win.cpp, the error numbers
// in oserror_win.cpp.
namespace osfile {

namespace {

constexpr DWORD CopyChunk = 1 << 20;

// Reads or writes at an offset, whatever the file position.
OVERLAPPED at(qint64 offset)
{
    OVERLAPPED o{};
    o.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    o.OffsetHigh = DWORD(quint64(offset) >> 32);
    return o;
}

bool seek(const Handle &h, qint64 offset)
{
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return ::SetFilePointerEx(win::handle(h), to, nullptr, FILE_BEGIN);
}

bool setAllocation(const Handle &h, qint64 bytes)
{
    FILE_ALLOCATION_INFO info{};
    info.AllocationSize.QuadPart = bytes;
    return ::SetFileInformationByHandle(win::handle(h), FileAllocationInfo, &info, sizeof info);
}

} // namespace

std::wstring win::wideName(const QByteArray &path)
{
    // Full and with backslashes: some calls (ReplaceFileW) refuse others.
    const std::wstring name = decodeName(path).toStdWString();
    const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return name;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    full.resize(length < size ? length : 0);
    if (full.empty())
        return name;
    // Then in the long form, which the calls take past MAX_PATH (260).
    // GetFullPathNameW has already tidied what that form takes literally
    // (".", "..", "/", trailing dots); "\\.\" names a device.
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
        return full;
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

qint64 SystemCalls::write(NativeHandle h, const char *data, std::size_t size)
{
    DWORD written = 0;
    const DWORD want = DWORD(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(HANDLE(h), data, want, &written, nullptr))
        return -1;
    return written;
}

qint64 SystemCalls::read(NativeHandle h, char *data, std::size_t size)
{
    DWORD got = 0;
    const DWORD want = DWORD(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(HANDLE(h), data, want, &got, nullptr))
        return -1;
    return got;
}

bool SystemCalls::sync(NativeHandle h)
{
    return ::FlushFileBuffers(HANDLE(h));
}

NativeHandle SystemCalls::createNameless(const QByteArray &, bool)
{
    // Windows has no nameless files: TempFile takes a named one.
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return NoHandle;
}

bool SystemCalls::truncate(NativeHandle h, qint64 size)
{
    // SetEndOfFile cuts at the file position; the position is kept.
    LARGE_INTEGER here{};
    LARGE_INTEGER to;
    to.QuadPart = size;
    return ::SetFilePointerEx(HANDLE(h), LARGE_INTEGER{}, &here, FILE_CURRENT) &&
           ::SetFilePointerEx(HANDLE(h), to, nullptr, FILE_BEGIN) && ::SetEndOfFile(HANDLE(h)) &&
           ::SetFilePointerEx(HANDLE(h), here, nullptr, FILE_BEGIN);
}

bool SystemCalls::rename(const QByteArray &from, const QByteArray &to, Rename how)
{
    // WRITE_THROUGH returns once the name is on disk.
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (how == Rename::Exchange) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if (how == Rename::Replacing)
        flags |= MOVEFILE_REPLACE_EXISTING;
    return ::MoveFileExW(win::wideName(from).c_str(), win::wideName(to).c_str(), flags);
}

bool SystemCalls::link(const QByteArray &from, const QByteArray &to)
{
    return ::CreateHardLinkW(win::wideName(to).c_str(), win::wideName(from).c_str(), nullptr);
}

bool SystemCalls::replaceFile(const QByteArray &target, const QByteArray &replacement,
                              const QByteArray &backup)
{
    return ::ReplaceFileW(win::wideName(target).c_str(), win::wideName(replacement).c_str(),
                          backup.isEmpty() ? nullptr : win::wideName(backup).c_str(),
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
}

quint32 SystemCalls::fileAttributes(const QByteArray &path)
{
    return ::GetFileAttributesW(win::wideName(path).c_str());
}

bool SystemCalls::waitWrites(NativeHandle writer, int ms)
{
    return ::WaitForSingleObject(HANDLE(writer), DWORD(ms)) == WAIT_OBJECT_0;
}

bool SystemCalls::cancelWrites(NativeHandle h)
{
    return ::CancelIoEx(HANDLE(h), nullptr);
}

bool win::retriedWhileHeld(const std::function<bool()> &call)
{
    return osfile::retriedWhileHeld(call, [](int error) {
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
               error == ERROR_ACCESS_DENIED;
    });
}

void Handle::reset()
{
    if (m_h != NoHandle)
        ::CloseHandle(HANDLE(m_h));
    m_h = NoHandle;
}

NativeHandle win::open(const QByteArray &path, DWORD access, DWORD disposition, DWORD share,
                       DWORD flags)
{
    const HANDLE h =
        ::CreateFileW(wideName(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
    return h == INVALID_HANDLE_VALUE ? NoHandle : NativeHandle(h);
}

bool remove(const QByteArray &path)
{
    return ::DeleteFileW(win::wideName(path).c_str());
}

std::size_t read(const Handle &h, char *data, std::size_t size, bool &failed)
{
    std::size_t done = 0;
    failed = false;
    while (done < size) {
        const qint64 got = SystemCalls::current().read(h.get(), data + done, size - done);
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

std::size_t readBulk(const Handle &h, char *data, std::size_t size, bool &failed)
{
    // Unbuffered reads need a handle opened for them alone.
    return read(h, data, size, failed);
}

bool writeAll(const Handle &h, const char *data, std::size_t size)
{
    while (size > 0) {
        const qint64 n = SystemCalls::current().write(h.get(), data, size);
        if (n < 0)
            return false;
        if (n == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeAt(const Handle &h, qint64 offset, const char *data, std::size_t size)
{
    return seek(h, offset) && writeAll(h, data, size);
}

bool positionAndSize(const Handle &h, qint64 &position, qint64 &size)
{
    LARGE_INTEGER here{};
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(win::handle(h), LARGE_INTEGER{}, &here, FILE_CURRENT) ||
        !::GetFileSizeEx(win::handle(h), &end))
        return false;
    position = here.QuadPart;
    size = end.QuadPart;
    return true;
}

bool truncate(const Handle &h, qint64 size)
{
    return SystemCalls::current().truncate(h.get(), size);
}

bool sync(const Handle &h)
{
    return SystemCalls::current().sync(h.get());
}

bool syncFolder(const QByteArray &)
{
    // Names are made durable by the calls that change them
    // (MoveFileExW with MOVEFILE_WRITE_THROUGH).
    return true;
}

bool reserve(const Handle &h, qint64, qint64 to)
{
    if (setAllocation(h, to))
        return true;
    const DWORD error = ::GetLastError();
    // A file system that cannot reserve counts as having reserved.
    return error != ERROR_DISK_FULL && error != ERROR_HANDLE_DISK_FULL;
}

void releaseReserved(const Handle &h, qint64 from, qint64)
{
    setAllocation(h, from);
}

void startWriteback(const Handle &, qint64, qint64)
{
    // Windows has no call that starts writing back without waiting for it;
    // its lazy writer starts soon enough.
}

bool copyStart(const Handle &from, const Handle &to, qint64 length)
{
    // Also used to put old content back while unwinding: must not throw.
    const DWORD size = DWORD(std::min<qint64>(length, CopyChunk));
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[size ? size : 1]);
    if (!buffer) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    for (qint64 done = 0; done < length;) {
        const DWORD want = DWORD(std::min<qint64>(length - done, size));
        DWORD got = 0;
        OVERLAPPED in = at(done);
        if (!::ReadFile(win::handle(from), buffer.get(), want, &got, &in))
            return false;
        if (got == 0) {
            ::SetLastError(ERROR_HANDLE_EOF); // the file is shorter than it was
            return false;
        }
        for (DWORD put = 0; put < got;) {
            DWORD n = 0;
            OVERLAPPED out = at(done + put);
            if (!::WriteFile(win::handle(to), buffer.get() + put, got - put, &n, &out))
                return false;
            if (n == 0) {
                ::SetLastError(ERROR_DISK_FULL);
                return false;
            }
            put += n;
        }
        done += got;
    }
    return true;
}

namespace {

qsizetype lastSeparator(const QByteArray &path)
{
    return std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
}

} // namespace

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = lastSeparator(path);
    if (slash < 0)
        return QByteArrayLiteral(".");
    // "C:\" and "\" are folders; "C:" alone would be a drive's current one.
    const bool root = slash == 0 || (slash == 2 && path.at(1) == ':');
    return path.left(root ? slash + 1 : slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(lastSeparator(path) + 1);
}

QByteArray encodeName(const QString &name)
{
    return name.toUtf8();
}

QString decodeName(const QByteArray &path)
{
    return QString::fromUtf8(path);
}

} // namespace osfile
