// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// The names a save's temporary file takes beside its target,
// ".NAME.cartable-save-<16 hex digits>.tmp", and how a leftover of an
// earlier save is known: exactly that form, nothing else.
namespace tempnames {

// ".NAME.cartable-save-" within the file system's name limit; the random
// digits and ".tmp" follow.
QByteArray prefix(const QByteArray &targetPath);
// A fresh full path of that form in the target's folder. On Windows the
// same form ending in ".old" is where ReplaceFileW puts the old file.
QByteArray random(const QByteArray &targetPath, QByteArrayView ending = ".tmp");
// Whether `name`, in the target's folder, has that form for `prefix`.
bool isLeftover(const QByteArray &name, const QByteArray &prefix, QByteArrayView ending = ".tmp");

// The name of a copy that keeps a file's old content for the user,
// "NAME.before-save", then numbered from 2 on (".2", ...), in `folder`.
QByteArray keptName(const QByteArray &folder, const QByteArray &filePath, int number);
// Calls `take` with each of those names in turn, until it succeeds or fails
// for another reason than the name being taken (an earlier copy, maybe the
// only one left, is never touched). False with that error, or "taken" when
// every name was.
bool withKeptName(const QByteArray &folder, const QByteArray &filePath,
                  const std::function<bool(const QByteArray &path)> &take);

// The file that marks a leftover at `leftoverPath` as holding content a
// failed save could not put back, for later runs: the same form ending in
// ".kept" for ".tmp". And the leftover such a mark is for.
inline constexpr char KeptMarkEnding[] = ".kept";
QByteArray keptMark(const QByteArray &leftoverPath);
QByteArray markedBy(const QByteArray &markPath);

// A file of leftover form that holds the only old content a failed save
// could not put back: no clean-up in this run removes it.
void keepLeftover(const QByteArray &path);
bool isKeptLeftover(const QByteArray &path);

} // namespace tempnames
