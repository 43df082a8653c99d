// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Find and replace all over loaded and edited tables of `small` and
// `large` records in `folder`, each against a bare loop in the same run,
// and their growth from one size to the other.
void findMeasures(const QString &folder, qint64 small, qint64 large);
