// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "filefixtures.h"

#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

bool underWine()
{
    return false;
}

const char *whyHeldFileCannotChange()
{
    return nullptr; // flock is advisory: another program may still write
}

QString nameTooLongError()
{
    return QStringLiteral("Invalid filename"); // ENAMETOOLONG
}

void startHolder(QProcess &holder, const QString &path)
{
    holder.start(QStringLiteral("flock"), {"-x", path, "-c", "echo locked; read line"});
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(encoded(path).constData(), 0644) == 0;
}

void setDiskFullError()
{
    errno = ENOSPC;
}

bool dropFromPageCache(const QString &path, qint64 from, qint64 to)
{
    const int fd = ::open(encoded(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only clean pages can be dropped, and a busy machine may still hold
    // some of them (writeback, another reader): ask again a few times, and
    // say "dropped" only when the range is out of the cache.
    struct stat st;
    const bool sized = ::fstat(fd, &st) == 0 && st.st_size > 0;
    const double most = sized ? 1.0 - double(to - from) / double(st.st_size) + 0.01 : -1;
    bool dropped = false;
    for (int tries = 0; sized && !dropped && tries < 5; ++tries) {
        if (::fsync(fd) != 0 || ::posix_fadvise(fd, from, to - from, POSIX_FADV_DONTNEED) != 0)
            break;
        const double left = cachedShare(path);
        dropped = left >= 0 && left <= most;
    }
    ::close(fd);
    return dropped;
}

double cachedShare(const QString &path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return -1;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size_t(st.st_size) + page - 1) / page);
    double share = -1;
    if (::mincore(map, size_t(st.st_size), resident.data()) == 0) {
        size_t in = 0;
        for (const unsigned char r : resident)
            in += r & 1;
        share = double(in) / double(resident.size());
    }
    ::munmap(map, size_t(st.st_size));
    return share;
}

bool takesDirectReads(const QString &folder)
{
    QTemporaryFile probe(folder + "/direct-XXXXXX");
    if (!probe.open())
        return false;
    const int fd = ::open(encoded(probe.fileName()).constData(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace testsupport
