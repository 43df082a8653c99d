// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <array>

namespace codepage {

// The character of each byte of Windows-1250, from the platform's own
// converter (codepage_unix.cpp, codepage_win.cpp). A byte it cannot decode
// stands for the character of the same number.
std::array<char16_t, 256> byteTable();

} // namespace codepage
