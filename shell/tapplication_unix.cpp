// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/tapplication_p.h"

QByteArray tapplication::programName(QByteArray path)
{
    path.remove(0, path.lastIndexOf('/') + 1);
    return path;
}
