// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// The file a name stands for, with symbolic links followed as the kernel's
// protected_symlinks rule follows them: in a sticky folder that everybody
// may write, such as /tmp, only a link owned by us or by the folder's owner.
// Another one, planted there by someone else, raises "Access denied".
// A missing last name comes back as it is (a new file), unless a link
// points to it. Other failures raise the file layer's I/O errors.
QByteArray resolveProtectedLinks(const QByteArray &path);
