// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/codepage_p.h"

#include <windows.h>

namespace codepage {

// Windows' own code page 1250; Qt for Windows decodes only Unicode and the
// ANSI code page in force without ICU.
std::array<char16_t, 256> byteTable()
{
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        wchar_t u = 0;
        const bool one = ::MultiByteToWideChar(1250, MB_ERR_INVALID_CHARS, &byte, 1, &u, 1) == 1;
        table[b] = one ? char16_t(u) : char16_t(b);
    }
    return table;
}

} // namespace codepage
