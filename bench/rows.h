// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// Rows inserted and deleted at the top and the rows sorted by a number and
// by a text column, over loaded tables of `small` and `large` records in
// `folder`, each against a bare loop in the same run; what a sorted table
// and its undo step keep; Save of it and its undo; growth between sizes.
void rowMeasures(const QString &folder, qint64 small, qint64 large);
