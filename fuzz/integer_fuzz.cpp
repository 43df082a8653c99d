// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// Any text through the integer rules, checked against a small reference
// written apart from them, straight from the rules' statement.
#include "records/integertext.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Skips leading blanks, then takes one sign, one base prefix and the digits, in that order;
// nullopt means the text must be refused. Trailing blanks are not skipped, so "12 " fails the
// digit check.
std::optional<std::int32_t> reference(const std::string &s)
{
    if (s.size() >= 256)
        return std::nullopt;
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos)
        return std::nullopt;
    bool minus = false;
    if (s[i] == '+' || s[i] == '-')
        minus = s[i++] == '-';
    int base = 10;
    // After a lone "+", i equals the size; compare then sees an empty piece and does not throw.
    if (s.compare(i, 1, "$") == 0) {
        base = 16;
        i += 1;
    } else if (s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    } else if (s.compare(i, 1, "%") == 0) {
        base = 2;
        i += 1;
    } else if (s.compare(i, 1, "&") == 0) {
        base = 8;
        i += 1;
    }
    const std::string digits = s.substr(i);
    const std::string valid =
        base == 16 ? "0123456789abcdefABCDEF" : std::string("0123456789").substr(0, size_t(base));
    // This also refuses a second sign and an embedded zero byte, so strtoull below reads every
    // digit.
    if (digits.empty() || digits.find_first_not_of(valid) != std::string::npos)
        return std::nullopt;
    // Leading zeros do not count towards the size of the number.
    const size_t first = digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
    if (significant.size() > 40)
        return std::nullopt;
    // On overflow strtoull returns ULLONG_MAX, which both range checks below refuse.
    const unsigned long long value = std::strtoull(significant.c_str(), nullptr, base);
    if (base == 10) {
        if (value > (minus ? 2147483648ULL : 2147483647ULL))
            return std::nullopt;
        return std::int32_t(minus ? -static_cast<long long>(value) : static_cast<long long>(value));
    }
    if (value > 0xFFFFFFFFULL)
        return std::nullopt;
    // Other bases give a 32-bit pattern, negated modulo 2^32: "$FFFFFFFF" is -1 and "-$FFFFFFFF"
    // is 1.
    const std::uint32_t pattern =
        minus ? std::uint32_t(0u - std::uint32_t(value)) : std::uint32_t(value);
    return std::int32_t(pattern);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::int32_t value = 0;
    const bool accepted =
        integertext::tryStrToInt(QByteArrayView(text.data(), qsizetype(text.size())), value);
    const std::optional<std::int32_t> expected = reference(text);
    // Both must agree on refusal too; the values are compared only when the text was accepted.
    if (accepted != expected.has_value() || (accepted && value != *expected))
        std::abort();
    // Compares numbers, not spellings, since "$1F" and "31" are the same value.
    if (accepted && integertext::StrToInt(integertext::IntToStr(value)) != value)
        std::abort();
    return 0;
}
