// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// Qt's raster painting, image conversions and image scaling share out a
// large piece of work among the threads of QThreadPool::globalInstance()
// and wait for them all. The program has one thread; and where a thread
// cannot be made, as when a limit on the address space leaves no room for
// its stack, Qt 6.4 waits for ever for the piece no thread took. With no
// global pool, which Qt also allows for while the program exits, Qt Gui
// does the whole piece in the calling thread.
//
// This definition is linked into each program itself, so the dynamic
// linker binds Qt Gui's calls to it ahead of Qt Core's; Qt Core binds its
// own calls to its own pool, which the program never gives work to. On
// Windows Qt Gui's calls go straight to Qt Core's DLL; there our own Qt
// build paints in the calling thread instead (scripts/windows/qt-patches).
#include <QThreadPool>

QThreadPool *QThreadPool::globalInstance()
{
    return nullptr;
}
