// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QHeaderView>

// The grid's heading row: flat cells in the button face colour with the
// button text colour, whatever the style. The style's own header keeps
// colours of its own, which a dark palette or a style sheet can leave
// unreadable.
class GridHeader final : public QHeaderView
{
    Q_OBJECT

public:
    explicit GridHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};
