// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
//
// Ctrl+A Ctrl+C and Ctrl+X of the larger table, and Ctrl+V of the smaller
// table's text into as many empty rows, each in a fresh process.

#include "baseline.h"
#include "fixtures.h"
#include "grid/tstringgrid.h"
#include "groups.h"
#include "mainwindow/tform1.h"
#include "measure.h"
#include "records/telem.h"
#include "shell/tapplication.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <cstdio>
#include <malloc.h>

namespace {

// Ctrl+A and then Ctrl+C or Ctrl+X on the loaded table, each against the
// bare formatting loop, with how much the peak resident memory grows; or
// Ctrl+V of the table's text into as many empty rows, against a bare
// parse. Prints the medians.
int clipboardRuns(const QString &mode, const QString &file)
{
    const QByteArray records = fileBytes(file);
    auto form = shownForm();
    TStringGrid *grid = form->StringGrid1;
    grid->setFocus();
    // settle() is part of the press, so a timed press includes it as well as the key event.
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(grid, key, Qt::ControlModifier);
        settle();
    };
    const auto clipboardBytes = [] {
        return QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain"));
    };
    constexpr int Runs = 3;
    if (mode == "paste") {
        form->openTable(file);
        press(Qt::Key_A);
        press(Qt::Key_C);
        // Taken from the program's own copy, so that the paste and bareParse() work on the same
        // text. The clipboard keeps it for every run.
        const QByteArray text = clipboardBytes();
        std::vector<double> program, baseline;
        for (int i = 0; i < Runs; ++i) {
            // Shrinking to one row first drops what the last run pasted. The new count is one more
            // than the records, so 1000 records give 1001 rows. None of this is timed.
            grid->setRowCount(1);
            grid->setRowCount(records.size() / TElem::Size + 1);
            settle();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            program.push_back(timeMs([&] { press(Qt::Key_V); }));
            std::vector<std::unique_ptr<char[]>> rows;
            baseline.push_back(timeMs([&] { rows = bareParse(text); }));
            sink = sink + qint64(rows.size());
        }
        // The last row's first cell is printed after the two medians, which shows whether the
        // paste got to the end. clipboardMeasures() reads only the first two fields, so spaces in
        // that cell do no harm.
        std::printf("%.1f %.1f %s\n", median(program), median(baseline),
                    grid->Cells(0, grid->RowCount() - 1).constData());
        return 0;
    }
    std::vector<double> copy, cut, baseline;
    // The peaks keep the largest growth of the runs, while the times are reduced to medians.
    double copyPeak = 0, cutPeak = 0, textBytes = 0;
    for (int i = 0; i < Runs; ++i) {
        BareText bare;
        baseline.push_back(timeMs([&] { bare = bareFormat(records); }));
        textBytes = double(bare.size);
        // Frees the bare loop's buffer before memory is measured; textBytes has already kept its
        // size.
        bare = BareText();
        for (const auto &[key, times, peak] :
             {std::tuple{Qt::Key_C, &copy, &copyPeak}, std::tuple{Qt::Key_X, &cut, &cutPeak}}) {
            QGuiApplication::clipboard()->clear();
            // Opened again for each key, since a cut changes the table that the next pass needs
            // whole.
            form->openTable(file);
            press(Qt::Key_A);
            // Gives free heap pages back to the system. Otherwise the copy could reuse pages that
            // are still resident, and its growth would look too small.
            malloc_trim(0);
            const qint64 before = residentBytes();
            // Must come after the table is loaded and selected and before the key press, or the
            // peak would include the loading.
            resetPeakResident();
            times->push_back(timeMs([&] { press(key); }));
            *peak = std::max(*peak, double(peakResidentBytes() - before));
            if (clipboardBytes().size() != bare.size && bare.size)
                qFatal("the clipboard's text is not the bare loop's");
        }
    }
    // clipboardMeasures() picks these six fields by position, so their order must match there. The
    // two peaks are multiples of the text's size.
    std::printf("%.1f %.1f %.1f %.2f %.2f %.0f\n", median(copy), median(cut), median(baseline),
                copyPeak / textBytes, cutPeak / textBytes, textBytes);
    return 0;
}

} // namespace

// The application object must exist before the form is made and outlive it, so it is held here
// until the runs return. Any mode other than "paste" measures copy and cut.
int clipboardChild(const QStringList &args)
{
    const std::unique_ptr<TApplication> app = childApplication();
    return clipboardRuns(args.value(0), args.value(1));
}

void clipboardMeasures(Tables &tables)
{
    measured("Clipboard", [&] {
        // The copy and the cut are both set against field 2, the one bare formatting time. A field
        // that is absent reads as 0.
        const QList<QByteArray> c = childOutput({"clipboard", "copy", tables.largeFile}).split(' ');
        report("Ctrl+A Ctrl+C, more records", c.value(0).toDouble(), c.value(2).toDouble(), "ms",
               "<= 2");
        report("Ctrl+A Ctrl+X, more records", c.value(1).toDouble(), c.value(2).toDouble(), "ms",
               "<= 2");
        std::printf(
            "%-34s peak growth %.2f (copy) and %.2f (cut) x the text of %.0f MB  (target <= "
            "3)\n",
            "  memory", c.value(3).toDouble(), c.value(4).toDouble(), c.value(5).toDouble() / 1e6);
        const QList<QByteArray> p =
            childOutput({"clipboard", "paste", tables.smallFile}).split(' ');
        report("Ctrl+V of the fewer records", p.value(0).toDouble(), p.value(1).toDouble(), "ms",
               "<= 2");
    });
}
