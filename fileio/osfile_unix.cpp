// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/osfile.h"
#include "fileio/osfile_unix_p.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <new>
#include <poll.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

// The plain POSIX calls behind osfile.h; the sharing rules are in
// sharing_unix.cpp, devices and pipes in stream_unix.cpp, the error numbers
// in oserror_unix.cpp.
namespace osfile {

namespace {

// Wraps POSIX file calls in two layers. The SystemCalls methods are thin and leave the reason for
// a failure in errno, while the free functions above them reach most calls through
// SystemCalls::current(), repeat them after EINTR and loop over partial transfers. Sequential
// reads and writes use the descriptor's own file position, whereas the copy functions pass
// explicit offsets and leave it alone. Creation and removal of private files rest on device and
// inode numbers, so that a name is checked before what it holds is deleted. Since errno carries
// the result, cleanup steps save and restore it.
constexpr std::size_t CopyChunk = 1 << 20;

// Copies the bytes from `done` up to `length`, at the same offsets in both files. With 2.5 MiB
// left, the passes move 1 MiB, 1 MiB and 0.5 MiB. On failure, what was already written stays in
// `to`.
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
        // A read may return less than asked, so the chunk is filled before any of it is written.
        // The end of the file inside the range is an error here, because the caller has promised
        // `length` bytes.
        while (got < want) {
            const ssize_t n = unix::retried(
                [&] { return ::pread(from, buffer.get() + got, want - got, done + off_t(got)); });
            if (n <= 0) {
                if (n == 0)
                    errno = EIO; // the file is shorter than it was
                return false;
            }
            got += size_t(n);
        }
        for (size_t put = 0; put < got;) {
            const ssize_t n = unix::retried(
                [&] { return ::pwrite(to, buffer.get() + put, got - put, done + off_t(put)); });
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

} // namespace

qint64 SystemCalls::write(NativeHandle h, const char *data, std::size_t size)
{
    // May write fewer bytes than asked; writeAll goes on with the rest.
    return ::write(int(h), data, size);
}

qint64 SystemCalls::read(NativeHandle h, char *data, std::size_t size)
{
    return ::read(int(h), data, size);
}

bool SystemCalls::sync(NativeHandle h)
{
    return ::fsync(int(h)) == 0;
}

NativeHandle SystemCalls::createNameless(const QByteArray &folder, bool privateMode)
{
    // O_TMPFILE takes the folder, not a file name, and without O_EXCL the file can still be linked
    // to a name later. The umask narrows the 0666 mode. The retry sits here, while the other calls
    // of this class leave it to their callers.
    return unix::retried([&] {
        return ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                      privateMode ? 0600 : 0666);
    });
}

bool SystemCalls::truncate(NativeHandle h, qint64 size)
{
    return ::ftruncate(int(h), off_t(size)) == 0;
}

bool SystemCalls::rename(const QByteArray &from, const QByteArray &to, Rename how)
{
    // A plain rename replaces an existing target in one step. NoReplace fails with EEXIST instead,
    // and Exchange needs both names to exist.
    if (how == Rename::Replacing)
        return ::rename(from.constData(), to.constData()) == 0;
    const unsigned flags = how == Rename::NoReplace ? RENAME_NOREPLACE : RENAME_EXCHANGE;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags) == 0)
        return true;
    if (errno == ENOSYS)
        errno = EINVAL; // a kernel without renameat2 lacks the flags alike
    return false;
}

bool SystemCalls::link(const QByteArray &from, const QByteArray &to)
{
    return ::link(from.constData(), to.constData()) == 0;
}

qint64 SystemCalls::fileSystemType(NativeHandle h)
{
    struct statfs fs
    {
    };
    return ::fstatfs(int(h), &fs) == 0 ? qint64(fs.f_type) : 0;
}

int SystemCalls::waitWritable(NativeHandle h, int ms)
{
    pollfd ready{int(h), POLLOUT, 0};
    // Gives 0 when the time runs out, -1 on an error, and a positive number once poll reports an
    // event, which can also be an error or hang-up on the descriptor.
    return ::poll(&ready, 1, ms);
}

bool SystemCalls::status(NativeHandle h, struct stat &st)
{
    return ::fstat(int(h), &st) == 0;
}

bool SystemCalls::nameStatus(const QByteArray &path, struct stat &st)
{
    // lstat describes a symbolic link itself, not the file it points to, so a link is never taken
    // for its target.
    return ::lstat(path.constData(), &st) == 0;
}

bool SystemCalls::lock(NativeHandle h)
{
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK rather than wait. The lock belongs
    // to the open file, so a second open within this same process conflicts as well.
    return ::flock(int(h), LOCK_EX | LOCK_NB) == 0;
}

qint64 SystemCalls::attributeSize(NativeHandle h, const char *name)
{
    // A zero size asks only for the length of the value. A missing attribute gives -1, which
    // differs from 0 for one that is present but empty.
    return ::fgetxattr(int(h), name, nullptr, 0);
}

int SystemCalls::open(const QByteArray &path, int flags, mode_t mode)
{
    return ::open(path.constData(), flags | O_CLOEXEC | O_NOCTTY, mode);
}

bool SystemCalls::removeName(const QByteArray &path)
{
    return ::unlink(path.constData()) == 0;
}

qint64 SystemCalls::copyRange(NativeHandle from, qint64 *in, NativeHandle to, qint64 *out,
                              std::size_t size)
{
    // With offsets passed in, the kernel advances these copies and not the file positions.
    off_t inAt = off_t(*in);
    off_t outAt = off_t(*out);
    const ssize_t n = ::copy_file_range(int(from), &inAt, int(to), &outAt, size, 0);
    *in = inAt;
    *out = outAt;
    return n;
}

bool SystemCalls::reserve(NativeHandle h, qint64 from, qint64 length)
{
    // KEEP_SIZE sets blocks aside past the end without changing the file's length, so readers see
    // no run of zeros there.
    return ::fallocate(int(h), FALLOC_FL_KEEP_SIZE, off_t(from), off_t(length)) == 0;
}

void Handle::reset()
{
    // Clearing the member afterwards makes a second reset do nothing; otherwise it could close a
    // number that has since been given to another file.
    if (m_h != NoHandle)
        ::close(int(m_h)); // not retried: on Linux the descriptor is gone either way
    m_h = NoHandle;
}

int unix::openRetry(const QByteArray &path, int flags, mode_t mode)
{
    return retried([&] { return SystemCalls::current().open(path, flags, mode); });
}

int unix::createPrivateFile(const QByteArray &path, int flags)
{
    for (int interruptions = 0;; ++interruptions) {
        const int fd = SystemCalls::current().open(path, flags | O_CREAT | O_EXCL, 0600);
        // With EEXIST the name was taken by something else, or by a create whose answer was lost;
        // nothing is removed in that case. Other failures go through the cleanup below before the
        // error is judged.
        if (fd >= 0 || errno == EEXIST)
            return fd;
        const int error = errno;
        dropEmptyPrivate(path);
        errno = error;
        if (error != EINTR || interruptions == MaxInterruptions)
            return -1;
    }
}

void unix::dropEmptyPrivate(const QByteArray &path)
{
    const int error = errno;
    struct stat st
    {
    };
    // All the conditions must hold: a regular file, empty, owned by the effective user and with
    // exactly mode 0600. A file with even one byte in it stays.
    if (SystemCalls::current().nameStatus(path, st) && S_ISREG(st.st_mode) && st.st_size == 0 &&
        st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600)
        remove(path);
    errno = error;
}

FileId unix::idOf(const struct stat &st)
{
    // Inode numbers are unique only within one device, so both numbers are needed to tell files
    // apart.
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

FileId unix::openFile(const Handle &h)
{
    struct stat st
    {
    };
    return SystemCalls::current().status(h.get(), st) ? idOf(st) : FileId();
}

bool unix::names(const QByteArray &path, const FileId &id)
{
    struct stat st
    {
    };
    // An unknown id matches nothing, so removeOurs deletes nothing when the file could not be
    // identified.
    return id.isKnown() && SystemCalls::current().nameStatus(path, st) && idOf(st) == id;
}

bool unix::removeOurs(const QByteArray &path, const FileId &id)
{
    return names(path, id) && remove(path);
}

Handle createPrivate(const QByteArray &path)
{
    return Handle(unix::createPrivateFile(path, O_RDWR));
}

bool remove(const QByteArray &path)
{
    return unix::retried([&] { return SystemCalls::current().removeName(path); });
}

std::size_t read(const Handle &h, char *data, std::size_t size, bool &failed)
{
    size_t done = 0;
    failed = false;
    // A short read is continued, and only 0 means the end. Asked for 100 bytes of a 60-byte file,
    // this reads 60, then 0, and returns 60 with `failed` false. After an error the bytes already
    // read are still counted.
    while (done < size) {
        const qint64 n = unix::retried(
            [&] { return SystemCalls::current().read(h.get(), data + done, size - done); });
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return done;
}

namespace {

// Whether both ends of a range are in the page cache, asked without reading
// from the disk. Where the kernel cannot tell, the answer is yes: then the
// range is read as any other.
bool cached(int fd, off_t at, std::size_t size)
{
    // Needs `size` to be at least DirectUnit, or the subtraction below would wrap; readBulk
    // ensures it by testing `units` first. Only the first and last units are probed. A probe past
    // the end of the file returns 0 and counts as cached, leaving the first to decide.
    alignas(DirectUnit) char probe[DirectUnit];
    for (const off_t page : {at, at + off_t(size - DirectUnit)}) {
        iovec into{probe, sizeof probe};
        const ssize_t n = unix::retried([&] { return ::preadv2(fd, &into, 1, page, RWF_NOWAIT); });
        if (n < 0)
            return errno != EAGAIN;
    }
    return true;
}

// Reads whole units past the page cache; stops where that is refused (a
// short read leaves the position out of step) or the file ends, leaving the
// rest to a plain read. `failed` on an error.
std::size_t readDirect(int fd, char *data, std::size_t size, bool &failed)
{
    // O_DIRECT is switched on for the open file, hence for every duplicate of the descriptor, and
    // the old flags are put back before returning.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0)
        return 0; // a file system with no direct reads
    std::size_t done = 0;
    while (done < size) {
        const qint64 n = unix::retried(
            [&] { return SystemCalls::current().read(fd, data + done, size - done); });
        // After EINVAL `failed` stays false and the file position stands after the last direct
        // read, so readBulk can carry on from there.
        if (n < 0)
            failed = errno != EINVAL; // EINVAL: not in these units after all
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    // Restoring the flags could overwrite the errno of the failed read.
    const int error = errno;
    ::fcntl(fd, F_SETFL, flags);
    errno = error;
    return done;
}

} // namespace

std::size_t readBulk(const Handle &h, char *data, std::size_t size, bool &failed)
{
    failed = false;
    const int fd = unix::fd(h);
    // Rounds down to whole units: a request of 2.5 units tries 2 directly and leaves the last half
    // to the plain read. A request below one unit gives 0 and skips the direct path.
    const std::size_t units = size / DirectUnit * DirectUnit;
    std::size_t done = 0;
    // Direct reads generally need the buffer address, file offset and length all aligned. A pipe
    // has no offset, so lseek fails there and the plain read does everything.
    if (units && reinterpret_cast<std::uintptr_t>(data) % DirectUnit == 0) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && at % off_t(DirectUnit) == 0 && !cached(fd, at, units))
            done = readDirect(fd, data, units, failed);
    }
    // Must come before the plain read, which sets `failed` back to false and would hide the error.
    if (failed)
        return done;
    return done + read(h, data + done, size - done, failed);
}

bool writeAll(const Handle &h, const char *data, std::size_t size)
{
    while (size > 0) {
        const qint64 n =
            unix::retried([&] { return SystemCalls::current().write(h.get(), data, size); });
        if (n < 0)
            return false;
        // Without this case a write that accepts nothing would repeat forever.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAt(const Handle &h, qint64 offset, const char *data, std::size_t size)
{
    // Moves the file position, which ends up after the written data.
    return ::lseek(unix::fd(h), off_t(offset), SEEK_SET) >= 0 && writeAll(h, data, size);
}

bool positionAndSize(const Handle &h, qint64 &position, qint64 &size)
{
    const int fd = unix::fd(h);
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    // The size is found by seeking to the end, so the old position has to be restored. The two
    // results are set only if all three seeks succeed.
    const off_t end = here < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
    if (end < 0 || ::lseek(fd, here, SEEK_SET) < 0)
        return false;
    position = here;
    size = end;
    return true;
}

bool truncate(const Handle &h, qint64 size)
{
    return unix::retried([&] { return SystemCalls::current().truncate(h.get(), size); });
}

bool sync(const Handle &h)
{
    return unix::retried([&] { return SystemCalls::current().sync(h.get()); });
}

bool syncFolder(const QByteArray &folder)
{
    // A new or renamed entry is stored in its folder, so syncing the file alone need not make the
    // name durable.
    const Handle h(unix::openRetry(folder, O_RDONLY | O_DIRECTORY));
    return h.isOpen() && sync(h);
}

bool reserve(const Handle &h, qint64 from, qint64 to)
{
    // Turns the end offset into a length: 4096 to 10240 asks for 6144 bytes. `to` must lie above
    // `from`, as fallocate refuses a zero length. A file system that cannot reserve counts as
    // success, while a full disk gives false.
    return unix::retried(
               [&] { return SystemCalls::current().reserve(h.get(), from, to - from); }) ||
           errno == EOPNOTSUPP || errno == ENOSYS;
}

void releaseReserved(const Handle &h, qint64 from, qint64 to)
{
    // ext4 frees it on a cut to the same size, tmpfs only on a punched hole.
    ::fallocate(unix::fd(h), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(from),
                off_t(to - from));
}

void startWriteback(const Handle &h, qint64 from, qint64 to)
{
    ::sync_file_range(unix::fd(h), off_t(from), off_t(to - from), SYNC_FILE_RANGE_WRITE);
}

bool copyStart(const Handle &from, const Handle &to, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        qint64 in = done;
        qint64 out = done;
        const qint64 n = unix::retried([&] {
            return SystemCalls::current().copyRange(from.get(), &in, to.get(), &out,
                                                    size_t(length - done));
        });
        if (n > 0) {
            done += n;
            continue;
        }
        // A result of 0 also goes on to the buffered copy, which either finds the bytes or fails
        // with EIO. If 4 of 10 MiB were copied before the kernel refused, the buffer takes over at
        // 4 MiB.
        if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        // Not offered between these two files: copy through a buffer.
        return copyByReading(unix::fd(from), unix::fd(to), off_t(done), off_t(length));
    }
    return true;
}

QByteArray folderOf(const QByteArray &path)
{
    // "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".", so the result can be opened as a
    // folder in each case.
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    // Without a slash lastIndexOf gives -1, so the whole path is taken from index 0. A path ending
    // in a slash gives an empty name.
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray encodeName(const QString &name)
{
    return QFile::encodeName(name);
}

QString decodeName(const QByteArray &path)
{
    return QFile::decodeName(path);
}

} // namespace osfile
