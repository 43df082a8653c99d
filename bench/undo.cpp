// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
//
// Undo and redo of the large steps, through the grid's keys, each in a
// fresh process.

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
#include <map>

namespace {

// Each step on the larger table, then Ctrl+Z and Ctrl+Y, through the
// grid's keys: the step's time, the undo's and the redo's, the history's
// bytes once the step is done and the bytes the step changed. Prints one
// line of these five for each step.
int undoRuns(const QString &largeFile, const QString &smallFile)
{
    auto form = shownForm();
    TStringGrid *grid = form->StringGrid1;
    grid->setFocus();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(grid, key, modifiers);
        settle();
    };
    const qint64 largeBytes = fileBytes(largeFile).size();
    // What the table shows, to tell that each key did its work.
    const auto shown = [&] {
        const int last = grid->RowCount() - 1;
        return QByteArray::number(last) + ' ' + (last > 0 ? grid->Cells(0, last) : "") + ' ' +
               QByteArray::number(grid->history().index());
    };
    const auto measure = [&](const char *name, const std::function<void()> &step, qint64 changed) {
        const QByteArray before = shown();
        const double stepMs = timeMs([&] {
            step();
            settle();
        });
        const QByteArray after = shown();
        const qint64 history = grid->history().bytes();
        const double undoMs = timeMs([&] { press(Qt::Key_Z); });
        if (shown() != before)
            qFatal("%s: the undo shows %s, not %s", name, shown().constData(), before.constData());
        const double redoMs = timeMs([&] { press(Qt::Key_Y); });
        if (shown() != after)
            qFatal("%s: the redo shows %s, not %s", name, shown().constData(), after.constData());
        std::printf("%s %.1f %.1f %.1f %lld %lld\n", name, stepMs, undoMs, redoMs, history,
                    changed);
        std::fflush(stdout);
    };

    // The paste's text first, while the table is small.
    form->openTable(smallFile);
    press(Qt::Key_A);
    press(Qt::Key_C);
    const QByteArray text = QGuiApplication::clipboard()->mimeData()->data("text/plain");
    const int pasteRows = grid->RowCount() - 1;

    form->openTable(largeFile);
    settle();
    grid->history().clear();
    measure(
        "cut",
        [&] {
            press(Qt::Key_A);
            press(Qt::Key_X);
        },
        largeBytes);
    // Each step starts from the loaded table again.
    const auto back = [&] {
        press(Qt::Key_Z);
        grid->history().clear();
    };
    back();
    QGuiApplication::clipboard()->clear();
    measure(
        "rowcount", [&] { grid->setRowCount(1); }, largeBytes);
    back();
    measure(
        "open", [&] { form->openTable(largeFile); }, largeBytes);
    back();
    // The other way: empty rows added, which change no bytes.
    grid->setRowCount(1);
    grid->history().clear();
    measure(
        "grow", [&] { grid->setRowCount(largeBytes / TElem::Size + 1); }, 0);
    back();

    readyForPaste(grid, pasteRows, text);
    measure(
        "paste", [&] { press(Qt::Key_V); }, text.size());
    return 0;
}

} // namespace

int undoChild(const QStringList &args)
{
    const std::unique_ptr<TApplication> app = childApplication();
    return undoRuns(args.value(0), args.value(1));
}

void undoMeasures(Tables &tables)
{
    measured("Undo", [&] {
        std::map<QByteArray, std::vector<std::vector<double>>> runs;
        std::vector<QByteArray> order;
        for (int i = 0; i < 3; ++i) {
            const QByteArray out = childOutput({"undo", tables.largeFile, tables.smallFile});
            for (const QByteArray &line : out.split('\n')) {
                const QList<QByteArray> f = line.trimmed().split(' ');
                if (f.size() != 6)
                    continue;
                if (!runs.count(f[0]))
                    order.push_back(f[0]);
                auto &measures = runs[f[0]];
                measures.resize(5);
                for (int k = 0; k < 5; ++k)
                    measures[size_t(k)].push_back(f[k + 1].toDouble());
            }
        }
        const std::map<QByteArray, const char *> names = {
            {"cut", "Ctrl+A Ctrl+X, more records"},
            {"rowcount", "RowCount more records -> 1"},
            {"grow", "RowCount 1 -> more records"},
            {"open", "Open over more records"},
            {"paste", "Ctrl+V of the fewer records"}};
        for (const QByteArray &step : order) {
            const auto &m = runs[step];
            const double stepMs = median(m[0]);
            char name[80];
            std::snprintf(name, sizeof name, "Undo of %s", names.at(step));
            report(name, median(m[0 + 1]), stepMs, "ms", "<= 1.2");
            std::snprintf(name, sizeof name, "  redo");
            report(name, median(m[2]), stepMs, "ms", "<= 1.2");
            if (median(m[4]) > 0)
                std::printf("%-34s history %.1f MB for %.1f MB changed, ratio %.2f\n", "  memory",
                            median(m[3]) / 1e6, median(m[4]) / 1e6, median(m[3]) / median(m[4]));
            else
                std::printf("%-34s history %.3f MB for no bytes changed\n", "  memory",
                            median(m[3]) / 1e6);
        }
        // Undoing a shrink adds the rows back, and adding rows costs what Qt's
        // row header takes for them: the same work as growing the table by hand.
        if (runs.count("rowcount") && runs.count("grow"))
            report("  undo, against growing by hand", median(runs["rowcount"][1]),
                   median(runs["grow"][0]), "ms", "<= 1.2");
    });
}
