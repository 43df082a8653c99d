// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fileio/osfile.h"

#include <QByteArray>

// Gives a new file everything that the file it replaces has besides its
// content: owner, group, mode (set-id bits included), ACL and extended
// attributes. `from` is the old file at `fromPath`. False, with the error
// set, when any of them cannot be given, as another user's ownership
// cannot be without root.
bool copyFileAttributes(const QByteArray &fromPath, const osfile::Handle &from,
                        const osfile::Handle &to);

// What the system takes from a file when it is written by someone without
// the right to keep it (on Linux: the set-id bits, and the capabilities on
// any write): read before the first write, given back after the last one
// and before the file is synced and named.
class WriteClearedAttributes
{
public:
    // False with the error set.
    bool read(const osfile::Handle &file);
    bool giveTo(const osfile::Handle &file) const;

private:
    unsigned m_mode = 0;
    QByteArray m_capability; // empty: none
};
