#pragma once

#include <QByteArray>

#include <sys/stat.h>

// Gives a new file everything that the file it replaces has besides its
// content: owner, group, mode (set-id bits included), ACL and extended
// attributes. `from` is the old file, `st` its status. False, with errno
// set, when any of them cannot be given, as another user's ownership
// cannot be without root.
bool copyFileAttributes(const QByteArray &fromPath, int from, const struct stat &st, int to);
