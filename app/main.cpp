// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "mainwindow/tform1.h"
#include "shell/commandline.h"
#include "shell/tapplication.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    // --help and --version need no display: answered before Qt starts.
    if (const auto ending = commandline::check(argc, argv)) {
        std::fputs(ending->standardOutput.constData(), stdout);
        std::fputs(ending->standardError.constData(), stderr);
        return ending->exitCode;
    }
    TApplication Application(argc, argv);
    Application.CreateForm(Form1);
    Form1->openAtStart(commandline::files(QCoreApplication::arguments()));
    return Application.Run();
}
