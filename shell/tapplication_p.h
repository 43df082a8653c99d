// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// What tapplication.cpp needs from the platform's source,
// tapplication_unix.cpp or tapplication_win.cpp.
namespace tapplication {

// The program's name as its title has it, from the path it was started
// by: no folder (and on Windows no ".exe"), whichever separator the caller
// used.
QByteArray programName(QByteArray path);

} // namespace tapplication
