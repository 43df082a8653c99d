// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "records/integertext.h"

#include "base/codepage.h"
#include "base/exceptions.h"

#include <charconv>
#include <iterator>

namespace integertext {

// The view covers just the characters written, with no zero byte after them, and is valid as long
// as `buffer` is.
QByteArrayView IntToStr(std::int32_t value, char (&buffer)[12])
{
    return QByteArrayView(buffer,
                          std::to_chars(std::begin(buffer), std::end(buffer), value).ptr - buffer);
}

QByteArray IntToStr(std::int32_t value)
{
    char buffer[12];
    // Copied out, as the local buffer ends with this call.
    return IntToStr(value, buffer).toByteArray();
}

namespace {

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Above every base, so the caller's `d >= base` refuses the character. The same test refuses a
    // hex letter in a decimal text.
    return 99;
}

} // namespace

bool tryStrToInt(QByteArrayView text, std::int32_t &value)
{
    if (text.size() >= 256)
        return false;
    // Up to nine plain digits, as nearly every text of a table is: no sign,
    // prefix or limit to look for.
    if (text.size() > 0 && text.size() <= 9) {
        std::uint32_t plain = 0;
        bool digits = true;
        for (const char c : text) {
            // A character below '0' wraps to a large unsigned value, so one comparison checks both
            // ends.
            digits &= unsigned(c - '0') < 10;
            plain = plain * 10 + std::uint32_t(c - '0');
        }
        if (digits) {
            // Nine digits give at most 999999999, which fits. Other texts drop `plain` and are
            // parsed from the start below.
            value = std::int32_t(plain);
            return true;
        }
    }
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only leading blanks are skipped: "12 " is refused at its last character, which is no digit.
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < n && text[i] == '%') {
        base = 2;
        ++i;
    } else if (i < n && text[i] == '&') {
        base = 8;
        ++i;
    }
    // No digits are left: the text was empty, or only blanks, a sign or a prefix, such as "-" or
    // "$".
    if (i == n)
        return false;

    const std::uint64_t limit = base == 10 ? (negative ? 2147483648u : 2147483647u) : 0xFFFFFFFFu;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i]);
        if (d >= base)
            return false;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(d);
        // Checked after each digit, so the magnitude stays within 32 bits and the next
        // multiplication cannot overflow 64.
        if (magnitude > limit)
            return false;
    }
    std::uint32_t pattern = std::uint32_t(magnitude);
    // Negated unsigned, where wrapping is defined: "-2147483648" keeps the pattern 0x80000000, the
    // lowest value, and "-$1" becomes 0xFFFFFFFF, which is -1.
    if (negative)
        pattern = 0u - pattern;
    value = std::int32_t(pattern);
    return true;
}

std::int32_t StrToInt(QByteArrayView text)
{
    std::int32_t value = 0;
    if (!tryStrToInt(text, value))
        throw EConvertError(invalidMessage(text));
    return value;
}

QString invalidMessage(QByteArrayView text)
{
    return QStringLiteral("\"%1\" is an invalid integer").arg(codepage::toUnicode(text));
}

} // namespace integertext
