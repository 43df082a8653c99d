// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/protectedlinks.h"

// Windows has no sticky shared folders in which another user could plant a
// link for us to follow: a name is used as it is.
QByteArray resolveProtectedLinks(const QByteArray &path)
{
    return path;
}
