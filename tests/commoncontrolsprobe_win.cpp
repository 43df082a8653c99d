// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "commoncontrols_win.h"

#include <commctrl.h>

#include <cstdio>

// Started by tst_app_win, built once with the program's manifest and once
// without: prints what the process got at its start, as the program gets
// it, in two lines: "redirected" or "not redirected", and the comctl32.dll
// module's file.
int main()
{
    // Imports comctl32.dll by name, as the program's own subclassing does,
    // so that the loader resolves it at start.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    const testsupport::CommonControls found = testsupport::commonControls();
    char module[4 * MAX_PATH] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, found.module.c_str(), -1, module, sizeof module, nullptr,
                          nullptr);
    std::printf("%s\n%s\n", found.redirected ? "redirected" : "not redirected", module);
    return 0;
}
