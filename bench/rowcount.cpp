// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
//
// A row count of many rows and back, in a fresh process, so that neither
// side finds pages freed by other work ready in the heap.

#include "grid/tstringgrid.h"
#include "groups.h"
#include "mainwindow/tform1.h"
#include "measure.h"
#include "shell/tapplication.h"

#include <cstdio>
#include <vector>

void rowCountMeasures(Tables &tables)
{
    measured("RowCount to many rows and back", [&] {
        const QList<QByteArray> times =
            childOutput({"rowcount", QString::number(tables.large)}).split(' ');
        report("RowCount to many rows and back", times.value(0).toDouble(),
               times.value(1).toDouble(), "ms", "<= 5");
    });
}

int rowCountChild(const QStringList &args)
{
    const std::unique_ptr<TApplication> app = childApplication();
    auto form = shownForm();
    TStringGrid *grid = form->StringGrid1;
    const qint64 rows = args.value(0).toLongLong();
    const auto [p, b] = medians(
        3,
        [&] {
            grid->setRowCount(rows);
            settle();
            grid->setRowCount(5);
            settle();
        },
        [&] {
            std::vector<void *> v;
            v.resize(size_t(rows));
            v.back() = &v;
            sink = sink + qint64(v.size());
            v.resize(5);
            v.shrink_to_fit();
        });
    std::printf("%.1f %.1f\n", p, b);
    return 0;
}
