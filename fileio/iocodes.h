#pragma once

#include <QString>

// How failures of the operating system become the file layer's I/O codes
// and messages. An errno is first mapped to the Windows system error number
// the program has always reported, then to the I/O code.
namespace iocodes {

// The I/O codes with a text of their own.
inline constexpr int FileNotFound = 2;
inline constexpr int InvalidFilename = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int ReadPastEnd = 100;
// Windows' "invalid name" error, reported by its number.
inline constexpr int InvalidName = 123;

// The Windows system error number for an errno. `path` (may be empty) tells
// a missing file (2) from a missing folder on its path (3).
int windowsError(int errnum, const QByteArray &path = {});

// The I/O code for a Windows system error number.
int ioCode(int windowsError);

QString message(int ioCode);

// Throws EInOutError, or a plain Exception for codes without a text.
[[noreturn]] void raise(int ioCode);
[[noreturn]] void raiseErrno(int errnum, const QByteArray &path = {});

// An empty name, or one with a zero byte (which the system would read as
// a shorter name, maybe another file's), is refused before any system call.
void checkName(const QByteArray &path);

} // namespace iocodes
