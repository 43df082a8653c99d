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
bool leaseTellsNothing(int fd)
{
    // f_type is a signed int on some 32-bit systems (i386, armhf), where the
    // magic numbers past 0x7FFFFFFF read as negative: only the low 32 bits
    // count.
    switch (quint32(SystemCalls::current().fileSystemType(fd))) {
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

bool unix::lockExclusive(int fd)
{
    return retried([&] { return SystemCalls::current().lock(fd); });
}

namespace {

// One try of openExclusive: a closed handle with EWOULDBLOCK where another
// process has the file open or locked, or where `missing`.
Handle openOnce(const QByteArray &path, Status &status, bool mayBeMissing, bool &missing)
{
    Handle h(unix::openRetry(path, O_RDWR | O_NOFOLLOW));
    if (!h.isOpen()) {
        missing = mayBeMissing && errno == ENOENT;
        if (missing)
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
    if (!unix::lockExclusive(fd)) {
        if (errno != EWOULDBLOCK)
            raiseLast();
        return {};
    }
    if (S_ISREG(st.st_mode) && openElsewhere(fd)) {
        errno = EWOULDBLOCK;
        return {};
    }
    status.regular = S_ISREG(st.st_mode);
    status.size = st.st_size;
    status.links = qint64(st.st_nlink);
    return h;
}

} // namespace

Handle openExclusive(const QByteArray &path, Status &status, bool mayBeMissing)
{
    // Another process that has the file for a moment is waited out.
    Handle h;
    bool missing = false;
    if (!retriedWhileHeld(
            [&] {
                h = openOnce(path, status, mayBeMissing, missing);
                return h.isOpen() || missing;
            },
            [](int error) { return error == EWOULDBLOCK; }))
        raise(EWOULDBLOCK);
    return h;
}

} // namespace osfile
