// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/tapplication_p.h"

#include <algorithm>

// Cuts through the later of the last slash and backslash, so C:\a/b.EXE comes out as b.
QByteArray tapplication::programName(QByteArray path)
{
    path.remove(0, std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
    if (path.toLower().endsWith(".exe"))
        path.chop(4);
    return path;
}
