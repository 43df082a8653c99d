#pragma once

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

// Small RAII and retry helpers over POSIX file calls, shared by the record
// file and the safe writer.
namespace posixfile {

// The write(2) and open(2) the file layer calls; tests replace them to
// inject faults.
using WriteFunction = ssize_t (*)(int fd, const void *data, size_t size);
extern WriteFunction writeFunction;
using OpenFunction = int (*)(const char *path, int flags, mode_t mode);
extern OpenFunction openFunction;

class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : m_fd(other.release()) {}
    Fd &operator=(Fd &&other) noexcept;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release();
    void reset();

private:
    int m_fd = -1;
};

// Opens with O_CLOEXEC, retrying on EINTR. Returns -1 with errno set.
int openRetry(const QByteArray &path, int flags, mode_t mode = 0);

// Writes all bytes; false with errno set on failure (a write of 0 bytes
// counts as a full disk).
bool writeAll(int fd, const char *data, size_t size);

// Reads up to size bytes, stopping early only at end of file or on error.
// Returns the bytes read; sets `failed` on an error.
size_t readFull(int fd, char *data, size_t size, bool &failed);

// Copies the first `length` bytes of one file over the start of another,
// leaving both file offsets alone; false with errno set.
bool copyStart(int from, int to, off_t length);

// The folder part of a path ("." for a bare name) and the name in it.
QByteArray folderOf(const QByteArray &path);
QByteArray nameOf(const QByteArray &path);

// Makes the names in a folder durable; false with errno set.
bool syncFolder(const QByteArray &folder);

// Takes the exclusive lock that keeps other opens away; false with errno set.
bool lockExclusive(int fd);

// Claims a file just opened for reading and writing: refuses a plain file
// without write permission (read-only, even for root), takes the exclusive
// lock, and refuses a plain file that another process has open. Raises the
// file layer's I/O errors; returns the status.
struct stat claimForReadWrite(int fd);

} // namespace posixfile
