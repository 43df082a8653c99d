// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fileio/osfile.h"

#include <windows.h>

#include <functional>
#include <string>

// Windows helpers for the _win sources of the file layer; nothing else
// includes this but the Windows file tests.
namespace osfile::win {

inline HANDLE handle(const Handle &h)
{
    return HANDLE(h.get());
}

// A path as the wide calls take it: UTF-16, full, with backslashes, in the
// long form ("\\?\C:\...", "\\?\UNC\server\..."): never cut, never refused
// for passing MAX_PATH.
std::wstring wideName(const QByteArray &path);

// CreateFileW; NoHandle with the error set on failure. No sharing unless
// `share` says otherwise.
NativeHandle open(const QByteArray &path, DWORD access, DWORD disposition, DWORD share = 0,
                  DWORD flags = FILE_ATTRIBUTE_NORMAL);

// Makes a call again, for about a second, while it fails as it does when
// a virus scanner, an indexer or a backup program holds the file for a
// moment (a sharing or lock violation, access denied): careful Windows
// programs wait that out. False with the last error set.
bool retriedWhileHeld(const std::function<bool()> &call);

} // namespace osfile::win
