// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "grid/problemcolour.h"

#include <algorithm>
#include <cmath>

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

QColor reddest(const QColor &background)
{
    constexpr double Wanted = 4.5;
    // Reds from dark to light, pure red (lightness 50 %) in the middle;
    // beyond these they read as brown or pink rather than red.
    QColor best;
    double bestContrast = 0;
    int bestDistance = 100;
    for (int lightness = 25; lightness <= 80; ++lightness) {
        const QColor red = QColor::fromHslF(0, 1, lightness / 100.0);
        const double contrast = contrastRatio(red, background);
        const int distance = std::abs(lightness - 50);
        const bool enough = contrast >= Wanted, bestEnough = bestContrast >= Wanted;
        if ((enough && (!bestEnough || distance < bestDistance)) ||
            (!enough && !bestEnough && contrast > bestContrast)) {
            best = red;
            bestContrast = contrast;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

QColor problemTextColour(const QColor &background)
{
    // Asked for each refused cell painted, mostly with the same two
    // backgrounds (the base and the highlighted text): the last few are kept.
    struct Kept
    {
        QRgb background;
        QColor red;
    };
    static Kept kept[4] = {};
    static int next = 0;
    const QRgb key = background.rgba();
    for (const Kept &k : kept)
        if (k.red.isValid() && k.background == key)
            return k.red;
    kept[next] = {key, reddest(background)};
    const QColor red = kept[next].red;
    next = (next + 1) % 4;
    return red;
}
