// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "grid/gridheader.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>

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
    QRect text = rect.adjusted(padding, 0, 0, 0);
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        // The sort arrow at the right, as the style draws it, pointing as
        // Qt's own header points it.
        QStyleOptionHeader arrow;
        arrow.initFrom(this);
        const int size = std::min(rect.height(), 12);
        arrow.rect = QRect(rect.right() - size - padding, rect.center().y() - size / 2, size, size);
        arrow.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder
                                  ? QStyleOptionHeader::SortDown
                                  : QStyleOptionHeader::SortUp;
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
        text.setRight(arrow.rect.left() - padding);
    }
    painter->drawText(text, int(defaultAlignment()),
                      model()->headerData(logicalIndex, orientation()).toString());
}
