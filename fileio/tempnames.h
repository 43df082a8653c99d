#pragma once

#include <QByteArray>

// The names a save's temporary file takes beside its target,
// ".NAME.xxxxxx.tmp", and how a leftover of an earlier save is known.
namespace tempnames {

// ".NAME." within the file system's name limit; the random part and
// ".tmp" follow.
QByteArray prefix(const QByteArray &targetPath);
// A fresh full path of that form in the target's folder.
QByteArray random(const QByteArray &targetPath);
// Whether `name`, in the target's folder, has that form for `prefix`.
bool isLeftover(const QByteArray &name, const QByteArray &prefix);

} // namespace tempnames
