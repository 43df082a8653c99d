#include <windows.h>

// Holds a file open with no sharing until its standard input closes, as
// another program would: the tests' other process on Windows. Prints
// "locked" once it holds the file.
int main()
{
    int argc = 0;
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || argc != 2)
        return 2;
    const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD n = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "locked\n", 7, &n, nullptr);
    char line[16];
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), line, sizeof line, &n, nullptr) && n > 0) {
    }
    ::CloseHandle(file);
    return 0;
}
