// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// What the record file and the safe writer need from the operating system,
// declared once; each platform implements it in a source of its own
// (osfile_unix.cpp, ...). Failures keep the platform's own error number
// (lastError()) until raise() turns it into the file layer's I/O error.
//
// One error style throughout: a call that can fail returns false (a closed
// Handle, NoHandle, -1) with the error left for lastError(); read() sets
// `failed` instead, since its count of bytes read counts either way. Only
// the opens that decide the I/O error themselves, openExclusive() and
// reopenForStreaming(), raise it.
namespace osfile {

// A descriptor on Unix, a HANDLE on Windows; both fit, and -1 is "none" on
// both (INVALID_HANDLE_VALUE).
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle NoHandle = -1;

// An open file or folder, closed by its destructor.
class Handle
{
public:
    Handle() = default;
    explicit Handle(NativeHandle h) : m_h(h) {}
    ~Handle() { reset(); }
    Handle(Handle &&other) noexcept : m_h(other.release()) {}
    Handle &operator=(Handle &&other) noexcept;
    Q_DISABLE_COPY(Handle)

    NativeHandle get() const { return m_h; }
    bool isOpen() const { return m_h != NoHandle; }
    NativeHandle release();
    void reset();

private:
    NativeHandle m_h = NoHandle;
};

// The calls through which a failing disk or file system shows. The file
// layer makes them through the installed instance, so that a test can
// install one that fails; the defaults are the real calls.
class SystemCalls
{
public:
    virtual ~SystemCalls() = default;
    // Writes up to `size` bytes at the file position: the count written,
    // or -1 with the error set.
    virtual qint64 write(NativeHandle h, const char *data, std::size_t size);
    // Reads up to `size` bytes at the file position: the count read, 0 at
    // the end, or -1 with the error set.
    virtual qint64 read(NativeHandle h, char *data, std::size_t size);
    // Makes a file's content, or a folder's names, durable.
    virtual bool sync(NativeHandle h);
    // A file with no name yet in `folder`, where the file system offers
    // such files; NoHandle with the error set otherwise.
    virtual NativeHandle createNameless(const QByteArray &folder, bool privateMode);
    // Makes a file `size` bytes long.
    virtual bool truncate(NativeHandle h, qint64 size);

    // How rename() treats a file that has the new name already.
    enum class Rename {
        Replacing, // the file there goes
        NoReplace, // the call fails, the name taken
        Exchange,  // the two files swap names
    };
    // Gives the file `from` the name `to`; where a file system lacks a way
    // (NoReplace, Exchange), EINVAL on Unix, ERROR_NOT_SUPPORTED on Windows.
    virtual bool rename(const QByteArray &from, const QByteArray &to, Rename how);
    // A second name for a file; fails where the file system has no hard links.
    virtual bool link(const QByteArray &from, const QByteArray &to);
#ifdef Q_OS_WIN
    // ReplaceFileW: `replacement` takes `target`'s name, attributes, ACL
    // and streams; the old file goes to `backup`.
    virtual bool replaceFile(const QByteArray &target, const QByteArray &replacement,
                             const QByteArray &backup);
    // GetFileAttributesW: INVALID_FILE_ATTRIBUTES with the error set.
    virtual quint32 fileAttributes(const QByteArray &path);
    // Waits until `writer`, the thread that writes to a device or pipe, has
    // ended, for `ms` at most: false when the time ran out.
    virtual bool waitWrites(NativeHandle writer, int ms);
    // Asks for the writes on a device or pipe to be cancelled (CancelIoEx);
    // a driver may not cancel them.
    virtual bool cancelWrites(NativeHandle h);
#else
    // The type of the file system that holds a file (statfs's f_type), or
    // 0 where it cannot be told.
    virtual qint64 fileSystemType(NativeHandle h);
    // Waits until a device or pipe takes bytes again, for `ms` at most:
    // poll's result (0 when the time ran out).
    virtual int waitWritable(NativeHandle h, int ms);
    // What an open file is (fstat), and what a name is, never through a
    // symbolic link (lstat); false with the error set.
    virtual bool status(NativeHandle h, struct stat &st);
    virtual bool nameStatus(const QByteArray &path, struct stat &st);
    // Takes the exclusive lock that keeps other opens and saves away
    // (flock), without waiting; EWOULDBLOCK where another holds it.
    virtual bool lock(NativeHandle h);
    // The size of an extended attribute's value (fgetxattr), or -1 with
    // the error set: ENODATA where the file has none of that name.
    virtual qint64 attributeSize(NativeHandle h, const char *name);
    // Opens or creates a file or folder (open, with O_CLOEXEC and
    // O_NOCTTY): a descriptor, or -1 with the error set.
    virtual int open(const QByteArray &path, int flags, mode_t mode);
    // Removes a name (unlink).
    virtual bool removeName(const QByteArray &path);
    // Copies up to `size` bytes from `from` at `*in` to `to` at `*out`
    // (copy_file_range), moving both on by the count copied.
    virtual qint64 copyRange(NativeHandle from, qint64 *in, NativeHandle to, qint64 *out,
                             std::size_t size);
    // Takes the space of `length` bytes from `from` without changing the
    // size (fallocate).
    virtual bool reserve(NativeHandle h, qint64 from, qint64 length);
#endif

    static SystemCalls &current();
    // Installs `calls` (nullptr: the real ones again); returns the previous.
    static SystemCalls *install(SystemCalls *calls);
};

// Makes `call` again, for about a second, while it fails with an error
// that `held` says comes from another program holding the file: indexers,
// backup programs, virus scanners and a grep -r open a file for a few
// milliseconds. False with the last error set.
bool retriedWhileHeld(const std::function<bool()> &call, bool (*held)(int error));

// The platform's error number of the last failing call, and setting it
// back after a clean-up that may have changed it.
int lastError();
void setLastError(int error);
// Whether `error` says that a new file's name is taken.
bool isNameTaken(int error);
// Raises the file layer's I/O error for a platform error number; `path`
// (may be empty) tells a missing file from a missing folder on its path.
// A `note` goes on a line of its own after the code's message.
[[noreturn]] void raise(int error, const QByteArray &path = {}, const QString &note = {});
[[noreturn]] inline void raiseLast(const QByteArray &path = {})
{
    raise(lastError(), path);
}

// What a file just opened is.
struct Status
{
    bool regular = false; // a plain file, not a device, pipe or socket
    qint64 size = 0;
    qint64 links = 1;
};

// What tells one file from another wherever it is named (on Unix its
// device and inode); all zero where that is not known.
struct FileId
{
    quint64 device = 0;
    quint64 inode = 0;
    bool isKnown() const { return device != 0 || inode != 0; }
    bool operator==(const FileId &) const = default;
};

// Opens an existing file for reading and writing with no sharing: while it
// is open no other open succeeds, and a file that another process has open
// is refused ("Access denied"), where the system can tell. A plain file
// without write permission is refused even for an administrator. Where
// `mayBeMissing`, a missing file gives a closed handle; every other failure
// raises the file layer's I/O error.
Handle openExclusive(const QByteArray &path, Status &status, bool mayBeMissing = false);
#ifndef Q_OS_WIN
// Creates a file that must not exist yet, readable by its owner only; a
// closed handle with the error set on failure. Unix only: on Windows the
// copy of a file's old content makes itself an ACL of its own.
Handle createPrivate(const QByteArray &path);
#endif
bool remove(const QByteArray &path);

// Reads up to `size` bytes, stopping early only at end of file or on an
// error, which sets `failed`; returns the bytes read.
std::size_t read(const Handle &h, char *data, std::size_t size, bool &failed);
// The same, for memory filled once and kept (a whole table): where the
// file's pages are not in the page cache, they go from the disk straight
// into `data`, sparing the cache's copy. Only whole units of DirectUnit
// bytes, at a position, an address and a size in such units, go that way.
std::size_t readBulk(const Handle &h, char *data, std::size_t size, bool &failed);
constexpr std::size_t DirectUnit = 4096;
// Writes all bytes at the file position, or at `offset`; a write of no
// bytes counts as a full disk. False with the error set.
bool writeAll(const Handle &h, const char *data, std::size_t size);
bool writeAt(const Handle &h, qint64 offset, const char *data, std::size_t size);
// The file position and the file's length.
bool positionAndSize(const Handle &h, qint64 &position, qint64 &size);
bool truncate(const Handle &h, qint64 size);
bool sync(const Handle &h);
bool syncFolder(const QByteArray &folder);
// Takes the space from `from` to `to` without changing the size, so that a
// full disk shows before the bytes are written; a file system that cannot
// reserve counts as having reserved.
bool reserve(const Handle &h, qint64 from, qint64 to);
// Gives back space reserved past the end; never fails.
void releaseReserved(const Handle &h, qint64 from, qint64 to);
// Starts putting bytes `from` to `to` on the disk and returns at once, so
// that the disk works while the next bytes are made and the sync that
// ends a save has little left to wait for. Never fails; it is no sync.
void startWriteback(const Handle &h, qint64 from, qint64 to);
// Copies the first `length` bytes of one file over the start of another;
// does not throw (it also puts old content back while unwinding).
bool copyStart(const Handle &from, const Handle &to, qint64 length);
// A device or pipe that openExclusive gave, opened again for writing only,
// so that a pipe nobody reads is refused at once ("Access denied") instead
// of filling up and waiting for good. Raises the file layer's I/O errors.
Handle reopenForStreaming(Handle h, const QByteArray &path);
// Writes all bytes to such a handle, a piece at a time, waiting while the
// reader is behind; false with the error set, also when the reader goes.
bool writeStream(const Handle &h, const char *data, std::size_t size);

// The folder part of a path ("." for a bare name) and the name in it.
QByteArray folderOf(const QByteArray &path);
QByteArray nameOf(const QByteArray &path);

// A file name as the calls above take it, and back: the local 8-bit
// encoding on Unix; UTF-8 on Windows, whose calls take UTF-16, so that a
// name keeps characters the ANSI code page lacks.
QByteArray encodeName(const QString &name);
QString decodeName(const QByteArray &path);

} // namespace osfile
