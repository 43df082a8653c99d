// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "mainwindow/tform1.h"
#include "shell/tapplication.h"

int main(int argc, char *argv[])
{
    TApplication Application(argc, argv);
    Application.CreateForm(Form1);
    return Application.Run();
}
