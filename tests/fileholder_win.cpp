// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/osfile.h"
#include "fileio/osfile_win_p.h"

#include <QString>

#include <windows.h>

// Holds a file open with no sharing until its standard input closes, or
// for as many milliseconds as a second argument says, as another program
// would: the tests' other process on Windows. Prints "locked" once it
// holds the file.
int main()
{
    int argc = 0;
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || argc < 2 || argc > 3)
        return 2;
    // In the long form, as the file layer opens it, so that a path past
    // MAX_PATH is held too.
    const std::wstring name =
        osfile::win::wideName(osfile::encodeName(QString::fromWCharArray(argv[1])));
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD n = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "locked\n", 7, &n, nullptr);
    char line[16];
    if (argc == 3)
        ::Sleep(DWORD(QString::fromWCharArray(argv[2]).toUInt()));
    else
        while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), line, sizeof line, &n, nullptr) &&
               n > 0) {
        }
    ::CloseHandle(file);
    return 0;
}
