// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "grid/gridheader.h"

#include <QPainter>

GridHeader::GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setBackgroundRole(QPalette::Button);
    setForegroundRole(QPalette::ButtonText);
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    constexpr int padding = 2; // between the cell's left edge and its text
    painter->setClipRect(rect);
    painter->fillRect(rect, palette().brush(backgroundRole()));
    painter->setPen(palette().color(foregroundRole()));
    painter->drawText(rect.adjusted(padding, 0, 0, 0), int(defaultAlignment()),
                      model()->headerData(logicalIndex, orientation()).toString());
}
