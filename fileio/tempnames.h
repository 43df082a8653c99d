#pragma once

#include <QByteArray>

// The names a save's temporary file takes beside its target,
// ".NAME.cartable-save-<16 hex digits>.tmp", and how a leftover of an
// earlier save is known: exactly that form, nothing else.
namespace tempnames {

// ".NAME.cartable-save-" within the file system's name limit; the random
// digits and ".tmp" follow.
QByteArray prefix(const QByteArray &targetPath);
// A fresh full path of that form in the target's folder.
QByteArray random(const QByteArray &targetPath);
// Whether `name`, in the target's folder, has that form for `prefix`.
bool isLeftover(const QByteArray &name, const QByteArray &prefix);

} // namespace tempnames
