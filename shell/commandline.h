// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

// The program's command line: cartable [OPTION]... [FILE]...
//
// --help and --version answer on stdout; any other option of ours is an
// error. Qt's own options (-platform, -style, -stylesheet, -reverse, the
// X11 ones ...) are Qt's: they pass, with their values, and Qt takes them
// out of the arguments. "--" ends the options.
namespace commandline {

// What to print, and the exit status, when the program ends at once.
struct Ending
{
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Reads argv before anything of Qt exists, so that it needs no display:
// an ending for --help, --version or a wrong command line, else none.
// What it prints names the program as argv[0] does.
std::optional<Ending> check(int argc, const char *const *argv);

// The files named in the arguments Qt left (QCoreApplication::arguments():
// the program first, and on Windows the whole UTF-16 names), in order.
QStringList files(const QStringList &arguments);

} // namespace commandline
