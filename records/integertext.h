// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Integer texts of the car table.
//
// To text: decimal, a leading "-" for negatives, nothing else.
// From text: blanks and tabs, an optional sign, an optional base prefix
// ("$", "0x" or "0X" hex, "%" binary, "&" octal), then one or more digits
// and nothing after them. Decimal magnitudes go up to 2147483647 (2147483648
// with "-"); other bases up to 0xFFFFFFFF, taken as a 32-bit pattern, which
// a "-" negates modulo 2^32. Texts of 256 characters or more are refused.
namespace integertext {

QByteArray IntToStr(std::int32_t value);
// The same text in `buffer`, without an allocation.
QByteArrayView IntToStr(std::int32_t value, char (&buffer)[12]);

// Throws EConvertError "\"text\" is an invalid integer".
std::int32_t StrToInt(QByteArrayView text);
// That error's message for a text.
QString invalidMessage(QByteArrayView text);

// The same rules without the exception: false when the text is refused.
bool tryStrToInt(QByteArrayView text, std::int32_t &value);

} // namespace integertext
