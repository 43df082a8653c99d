// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

// Installs, once, the accessible interfaces Qt lacks: the string grid as a
// table of cells with their rows and columns, and a plain top-level widget
// as a window (a frame to a screen reader) rather than a filler.
void installAccessibleFactory();
