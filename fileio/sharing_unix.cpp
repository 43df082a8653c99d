// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/iocodes.h"
#include "fileio/osfile.h"
#include "fileio/osfile_unix_p.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

// No sharing on POSIX: an exclusive flock taken at open, plus a write-lease
// probe, which fails exactly when another process has the file open.
namespace osfile {

namespace {

// Network file systems grant a lease only while the client holds a
// write-caching oplock or delegation, which the server may never give
// (CIFS with cache=none or oplocks off, a file another client touched,
// NFS): there a refused lease says nothing about other opens.
bool isNetworkFileSystem(quint32 type)
{
    switch (type) {
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
    case 0x6969:     // NFS
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x01021997: // 9P
        return true;
    default:
        return false;
    }
}

// f_type is a signed int on some 32-bit systems (i386, armhf), where the
// magic numbers past 0x7FFFFFFF read as negative: only the low 32 bits
// count.
quint32 typeOf(int fd)
{
    return quint32(SystemCalls::current().fileSystemType(fd));
}

bool leaseTellsNothing(int fd)
{
    return isNetworkFileSystem(typeOf(fd));
}

// A write lease is granted only while no other open of the file exists, so
// taking one and dropping it at once tells whether another process has the
// file open. Should an open come in between, the lease break is signalled
// with SIGURG, ignored by default, instead of SIGIO, which would end us.
bool openElsewhere(int fd)
{
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return false;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    // Not our file and no CAP_LEASE, or no leases on this file system:
    // the lock alone decides.
    return errno == EAGAIN && !leaseTellsNothing(fd);
}

} // namespace

bool unix::namesMayMislead(int fd)
{
    constexpr quint32 Fuse = 0x65735546;
    const quint32 type = typeOf(fd);
    return type == Fuse || isNetworkFileSystem(type);
}

bool unix::lockExclusive(int fd)
{
    return retried([&] { return SystemCalls::current().lock(fd); });
}

namespace {

// Takes the file alone: its lock, and no other open of it. False with
// EWOULDBLOCK where another process has it open or locked.
bool takeAlone(int fd, const struct stat &st)
{
    if (!unix::lockExclusive(fd))
        return false;
    if (S_ISREG(st.st_mode) && openElsewhere(fd)) {
        errno = EWOULDBLOCK;
        return false;
    }
    return true;
}

} // namespace

Handle openExclusive(const QByteArray &path, Status &status, bool mayBeMissing)
{
    for (int reopened = 0;; ++reopened) {
        Handle h(unix::openRetry(path, O_RDWR | O_NOFOLLOW));
        if (!h.isOpen()) {
            if (mayBeMissing && errno == ENOENT)
                return h;
            raiseLast(path);
        }
        const int fd = unix::fd(h);
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0)
            raiseLast();
        // Read-only even for root, like the read-only attribute.
        if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
            iocodes::raise(iocodes::AccessDenied);
        // Another process that has the file for a moment is waited out, on
        // this one descriptor: each open for writing that closes tells
        // indexers and sync clients the file changed, and they come to read
        // it, holding it again. A lock refused for another reason (ENOLCK,
        // EIO) is no wait's business.
        bool waited = false;
        const bool alone = retriedWhileHeld(
            [&] {
                const bool taken = takeAlone(fd, st);
                waited = waited || !taken;
                return taken;
            },
            [](int error) { return error == EWOULDBLOCK; });
        if (!alone)
            raiseLast();
        // What took the name meanwhile (another program's save) is the file
        // to open now.
        struct stat named
        {
        };
        if (waited && reopened < 3 && ::lstat(path.constData(), &named) == 0 &&
            unix::idOf(named) != unix::idOf(st))
            continue;
        status.regular = S_ISREG(st.st_mode);
        status.size = st.st_size;
        status.links = qint64(st.st_nlink);
        return h;
    }
}

} // namespace osfile
