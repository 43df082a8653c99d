// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The file layer's I/O codes and messages. A failure of the operating
// system is first given as a Windows system error number (see osfile.h),
// then mapped to its I/O code.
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

// The I/O code for a Windows system error number.
int ioCode(int windowsError);

QString message(int ioCode);

// Throws EInOutError, or a plain Exception for codes without a text. A
// `note` goes on a line of its own after the code's message.
[[noreturn]] void raise(int ioCode, const QString &note = {});

// An empty name, or one with a zero byte (which the system would read as
// a shorter name, maybe another file's), is refused before any system call.
void checkName(const QByteArray &path);

} // namespace iocodes
