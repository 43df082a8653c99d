// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The program's single-byte text: Windows-1250 (Central European).
namespace codepage {

QString toUnicode(QByteArrayView ansi);

// A character the code page lacks becomes "?".
QByteArray fromUnicode(QStringView text);

// The clipboard's text is UTF-8; these go between it and the code page
// without a QString in between.
//
// toUnicode(ansi).toUtf8(), written at `out`, which has room for
// MaxUtf8Bytes a byte; returns the end.
inline constexpr int MaxUtf8Bytes = 3;
char *toUtf8(QByteArrayView ansi, char *out);

// fromUnicode(QString::fromUtf8(utf8)), written at `out`, which has room
// for utf8.size() bytes; returns the end. Every byte that is not part of a
// well-formed UTF-8 character becomes "?", as in QString::fromUtf8, but a
// byte order mark at the start is a character here: only the start of a
// whole text drops it.
char *fromUtf8(QByteArrayView utf8, char *out);

} // namespace codepage
