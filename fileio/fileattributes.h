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
