// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
//
// Save, each run in a fresh process: of a table as loaded, with 1000 rows
// edited, and of one pasted into empty rows (no loaded records at all),
// against writing the same bytes and syncing them; and through the window
// against dd.

#include "baseline.h"
#include "fixtures.h"
#include "grid/tstringgrid.h"
#include "groups.h"
#include "mainwindow/tform1.h"
#include "measure.h"
#include "records/telem.h"
#include "shell/tapplication.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

namespace {

QStringList child(const char *mode, const QString &file, const QString &saved)
{
    return {QStringLiteral("save"), QString::fromLatin1(mode), file, saved};
}

// The table of `file` made as a user makes it: loaded, loaded with 1000
// rows edited spread over it, or pasted into as many empty rows.
void makeTable(TForm1 &form, const QString &mode, const QString &file)
{
    TStringGrid *grid = form.StringGrid1;
    form.openTable(file);
    settle();
    if (mode == "edited") {
        for (int i = 0; i < 1000; ++i) {
            const int row = 1 + int(qint64(i) * (grid->RowCount() - 1) / 1000);
            grid->setCells(0, row, "Lada Niva " + QByteArray::number(i));
            grid->setCells(1, row, QByteArray::number(i));
        }
    } else if (mode == "typed") {
        grid->setFocus();
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(grid, key, Qt::ControlModifier);
            settle();
        };
        press(Qt::Key_A);
        press(Qt::Key_C);
        const QByteArray text =
            QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain"));
        readyForPaste(grid, grid->RowCount() - 1, text);
        press(Qt::Key_V);
        QGuiApplication::clipboard()->clear();
        grid->history().clear();
        settle();
    }
}

struct Saves
{
    double loaded = 0, typed = 0;
};

Saves saveLines(qint64 records, const QString &file, const QString &folder, bool full)
{
    const QDir dir(folder);
    const QString saved = dir.filePath(QStringLiteral("saved"));
    const QString bare = dir.filePath(QStringLiteral("bare"));
    const int runs = full ? 5 : 3;
    Saves result;
    std::vector<QStringList> children{child("loaded", file, saved), child("bare", file, bare)};
    if (full)
        children.push_back(child("decode", file, bare));
    std::vector<std::vector<double>> t = freshRuns(runs, children);
    reportRuns(sizeName("Save", records), t[0], t[1], "<= 1.2");
    result.loaded = spread(t[0]).median;
    if (full)
        reportRuns("  against a bare encode", t[0], t[2], "none", false);
    if (!full)
        return result;
    t = freshRuns(runs, {child("edited", file, saved), child("bare", file, bare)});
    reportRuns("  with 1000 rows edited", t[0], t[1], "<= 1.2");
    // Pasted rows have no records to write from: each row's texts are
    // converted, which the bare encode does too and the bare write does not.
    t = freshRuns(runs, {child("typed", file, saved), child("bare", file, bare),
                         child("decode", file, bare)});
    reportRuns("  of as many rows pasted", t[0], t[1], "<= 1.2");
    reportRuns("  pasted, against a bare encode", t[0], t[2], "none", false);
    result.typed = spread(t[0]).median;
    return result;
}

} // namespace

void saveMeasures(Tables &tables)
{
    Saves saves[2];
    int at = 0;
    for (const auto &[records, file] :
         {std::pair{tables.small, tables.smallFile}, {tables.large, tables.largeFile}}) {
        measured(sizeName("Save", records),
                 [&] { saves[at] = saveLines(records, file, tables.folder, true); });
        ++at;
    }
    const double scale = double(tables.large) / double(tables.small);
    reportGrowth("save", saves[0].loaded, saves[1].loaded, scale);
    reportGrowth("save of pasted rows", saves[0].typed, saves[1].typed, scale);
    if (const qint64 largest = tables.largest())
        measured(sizeName("Save", largest),
                 [&] { saveLines(largest, tables.largestFile(), tables.folder, false); });
}

// Save through the window's command against dd writing the same bytes over
// a file as large and syncing them (conv=fsync).
void ddMeasures(Tables &tables)
{
    const QString dd = QStandardPaths::findExecutable(QStringLiteral("dd"));
    const QDir dir(tables.folder);
    const QString saved = dir.filePath(QStringLiteral("saved"));
    const QString copy = dir.filePath(QStringLiteral("bare"));
    for (const auto &[records, file] :
         {std::pair{tables.small, tables.smallFile}, {tables.large, tables.largeFile}}) {
        const QByteArray name = sizeName("Save against dd conv=fsync", records);
        if (dd.isEmpty()) {
            std::printf("%-34s skipped: no dd to compare with\n", name.constData());
            return;
        }
        measured(name, [&] {
            const QStringList args{"if=" + file, "of=" + copy, QStringLiteral("bs=1M"),
                                   QStringLiteral("conv=fsync")};
            std::vector<double> program, baseline;
            for (int i = 0; i < 5; ++i) {
                baseline.push_back(commandMs(dd, args));
                program.push_back(childValue(child("loaded", file, saved)));
            }
            reportRuns(name, program, baseline, "<= 1.2");
        });
    }
}

int saveChild(const QStringList &args)
{
    const QString mode = args.value(0);
    const QString file = args.value(1);
    const QString saved = args.value(2);
    double ms = 0;
    if (mode == "bare") {
        const QByteArray bytes = fileBytes(file);
        ms = timeMs([&] { syncedWrite(bytes, saved); });
    } else if (mode == "decode") {
        const std::vector<BareRow> rows = bareRead(file);
        ms = timeMs([&] { bareWrite(rows, saved); });
    } else if (mode == "loaded" || mode == "edited" || mode == "typed") {
        const std::unique_ptr<TApplication> app = childApplication();
        auto form = shownForm();
        makeTable(*form, mode, file);
        ms = timeMs([&] {
            form->saveTable(saved);
            settle();
        });
        if (QFileInfo(saved).size() != QFileInfo(file).size())
            qFatal("the saved table is not as large as its file");
    } else {
        return 2;
    }
    std::printf("%.2f\n", ms);
    return 0;
}
