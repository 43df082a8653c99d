// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/fileattributes.h"

// ReplaceFileW gives the new file the old one's attributes, ACL and
// streams itself.
bool copyFileAttributes(const QByteArray &, const osfile::Handle &, const osfile::Handle &)
{
    return true;
}

// Writing a file on Windows takes none of its attributes away.
bool WriteClearedAttributes::read(const osfile::Handle &)
{
    return true;
}

bool WriteClearedAttributes::giveTo(const osfile::Handle &) const
{
    return true;
}
