// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// Numbers as LEB128: seven bits a byte, the lowest first, the high bit set
// on every byte but the last, so that numbers below 128 take one byte.
namespace leb128 {

inline char *write(char *p, size_t value)
{
    while (value >= 0x80) {
        *p++ = char((value & 0x7f) | 0x80);
        value >>= 7;
    }
    *p++ = char(value);
    return p;
}

// The number at `p` into `value`; returns where the next byte is.
inline const char *read(const char *p, size_t &value)
{
    value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        value |= size_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return p;
    }
}

// read() that reads nothing at or past `end`: null, with `value` undefined,
// when the number does not end before `end` or is longer than a size_t.
inline const char *read(const char *p, const char *end, size_t &value)
{
    value = 0;
    for (int shift = 0; p < end && shift < int(sizeof(size_t) * 8); shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        const size_t bits = byte & 0x7f;
        if (shift > 0 && (bits << shift) >> shift != bits)
            return nullptr; // more than a size_t holds
        value |= bits << shift;
        if (!(byte & 0x80))
            return p;
    }
    return nullptr;
}

// The bytes write() takes for `value`.
inline size_t size(size_t value)
{
    size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

// The most bytes a number takes.
inline constexpr size_t MaxSize = (sizeof(size_t) * 8 + 6) / 7;

} // namespace leb128
