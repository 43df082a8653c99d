// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/commandline.h"

#include "shell/tapplication_p.h"

#include <QLatin1StringView>

#include <algorithm>
#include <array>

namespace {

// Qt's own options, as Qt's applications and platform plugins read them,
// without their leading "-" (Qt takes "--name" for "-name" too).
constexpr std::array qtOptionsWithValue = {
    "platform",        "platformpluginpath",
    "platformtheme",   "plugin",
    "qwindowgeometry", "geometry",
    "qwindowtitle",    "title",
    "qwindowicon",     "icon",
    "session",         "style",
    "stylesheet",      "qmljsdebugger",
    "display",         "name",
    "visual",
};
// Each of these takes up one argument. A name that expects a value belongs in the list above
// instead, or its value would be read as a file name.
constexpr std::array qtFlags = {"reverse", "testability", "widgetcount", "nograb",
                                "dograb",  "qdevel",      "qdebug"};
// Matched as prefixes, "=" included: "-style=Fusion" is one argument, while a bare "-style" is
// found in the first list and takes the next argument as its value.
constexpr std::array qtOptionsWithAttachedValue = {"style=", "stylesheet=", "qmljsdebugger="};

enum class Kind { File, EndOfOptions, Help, Version, QtFlag, QtWithValue, Unknown };

// The order of the tests matters: "--" has to be caught first, since stripping its dashes would
// leave an empty name and make it Unknown. An empty argument counts as a File.
Kind kindOf(QByteArrayView arg)
{
    if (arg == "--")
        return Kind::EndOfOptions;
    if (arg.size() < 2 || arg[0] != '-')
        return Kind::File; // "-" alone is a name too
    if (arg == "--help" || arg == "-h")
        return Kind::Help;
    if (arg == "--version")
        return Kind::Version;
    // The size test above guarantees arg[1]. "-style" and "--style" both become "style".
    const QByteArrayView name = arg.sliced(arg[1] == '-' ? 2 : 1);
    const auto is = [name](const char *option) { return name == QByteArrayView(option); };
    if (std::any_of(qtOptionsWithValue.begin(), qtOptionsWithValue.end(), is))
        return Kind::QtWithValue;
    if (std::any_of(qtFlags.begin(), qtFlags.end(), is))
        return Kind::QtFlag;
    const auto attached = [name](const char *option) { return name.startsWith(option); };
    // Classed as a flag because the value is inside the argument, so the callers must not skip the
    // one after it.
    if (std::any_of(qtOptionsWithAttachedValue.begin(), qtOptionsWithAttachedValue.end(), attached))
        return Kind::QtFlag;
    return Kind::Unknown;
}

QByteArray helpText(const QByteArray &program)
{
    return "Usage: " + program +
           " [OPTION]... [FILE]\n"
           "Edit a table of cars kept in a file of fixed 56-byte records.\n"
           "FILE is opened at start as the Open button opens a chosen file;\n"
           "of several, only the first is opened.\n"
           "\n"
           "  -h, --help         print this help and end\n"
           "      --version      print the version and end\n"
           "      --             the arguments after it are file names\n"
           "\n"
           "Qt's own options work as in any Qt program, among them:\n"
           "  -platform NAME     the window system (xcb, wayland, offscreen, ...)\n"
           "  -style NAME        the widget style (Fusion, Windows, ...)\n"
           "  -stylesheet FILE   a Qt style sheet for the window\n"
           "  -reverse           the window laid out from right to left\n"
           "\n"
           "Exit status: 0 however the window is closed, 1 when the window\n"
           "cannot be shown (no display), 2 for a wrong command line.\n";
}

// Exit status 2 with nothing for standard output; the message goes to standard error only.
commandline::Ending wrongUse(const QByteArray &program, const QByteArray &what)
{
    return {
        2, {}, program + ": " + what + "\nTry '" + program + " --help' for more information.\n"};
}

} // namespace

namespace commandline {

// The first argument that decides wins: "--help --bogus" gives the help text, "--bogus --help" the
// error. File names and Qt's options are passed over.
std::optional<Ending> check(int argc, const char *const *argv)
{
    // argc may be 0 or argv[0] null, and programName() may give an empty name; the fallback keeps
    // the messages readable.
    QByteArray program = argc > 0 && argv[0] ? tapplication::programName(argv[0]) : QByteArray();
    if (program.isEmpty())
        program = "cartable";
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        switch (kindOf(arg)) {
        case Kind::EndOfOptions:
            // Nothing after "--" is checked, so a file name may begin with a dash.
            return std::nullopt;
        case Kind::Help:
            return Ending{0, helpText(program), {}};
        case Kind::Version:
            return Ending{0, program + ' ' + CARTABLE_VERSION + '\n', {}};
        case Kind::QtWithValue:
            // Steps over the value unread, so "-title --help" sets no help ending. With "cartable
            // -style", argc is 2 and i goes from 1 to 2: the value is missing.
            if (++i == argc)
                return wrongUse(program, "option '" + arg.toByteArray() + "' needs a value");
            break;
        case Kind::Unknown:
            return wrongUse(program, "unknown option '" + arg.toByteArray() + "'");
        case Kind::File:
        case Kind::QtFlag:
            break;
        }
    }
    return std::nullopt;
}

// Uses the same kindOf() as check(), so both agree on what is a file and what is an option's
// value.
QStringList files(const QStringList &arguments)
{
    QStringList names;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // Past "--" even "-h" is a name.
        if (!options) {
            names << arg;
            continue;
        }
        // What is left of Qt's options is what this platform does not
        // read (the X11 ones elsewhere), with its value.
        switch (kindOf(arg.toUtf8())) {
        case Kind::File:
            names << arg;
            break;
        case Kind::EndOfOptions:
            options = false;
            break;
        case Kind::QtWithValue:
            // From "-display :0 a" only "a" is kept. If no value follows, i passes the end and the
            // loop stops.
            ++i;
            break;
        // Other options are dropped silently; reporting them is check()'s part.
        default:
            break;
        }
    }
    return names;
}

} // namespace commandline
