// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

// The red of a cell's text that something will refuse, readable on the
// background it is drawn on: as close to pure red as keeps a contrast of
// 4.5 to 1 (the WCAG's for text), else the red of the most contrast.
// Palettes have no red of their own, so it is made for light and dark
// themes alike from the background.
QColor problemTextColour(const QColor &background);

// The contrast ratio of two colours, 1 to 21, as the WCAG define it.
double contrastRatio(const QColor &a, const QColor &b);
