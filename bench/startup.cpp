// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
//
// Start-up to the first shown window, against a window with one label,
// each in a fresh process.

#include "fixtures.h"
#include "groups.h"
#include "mainwindow/tform1.h"
#include "measure.h"
#include "shell/tapplication.h"

#include <QApplication>
#include <QLabel>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

double startupMs(const char *mode)
{
    const double start = nowMs();
    return childValue({"startup", mode}) - start;
}

} // namespace

void startupMeasures(Tables &)
{
    measured("Start-up to the first window", [&] {
        std::vector<double> p, b, l;
        for (int i = 0; i < 9; ++i) {
            b.push_back(startupMs("minimal"));
            l.push_back(startupMs("label"));
            p.push_back(startupMs("program"));
        }
        reportRuns("Start-up to the first window", p, l, "<= 1.2");
        reportRuns("  against a bare window", p, b, "none", false);
    });
}

// From the parent's clock reading to the first exposed window.
int startupChild(const QStringList &args)
{
    const QString mode = args.value(0);
    int argc = 1;
    char name[] = "cartable";
    char *argv[] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QWidget> window;
    if (mode == "program") {
        app = std::make_unique<TApplication>(argc, argv);
        static_cast<TApplication *>(app.get())->CreateForm(Form1);
        window.reset(Form1);
        window->show();
    } else {
        app = std::make_unique<QApplication>(argc, argv);
        window = std::make_unique<QWidget>();
        window->resize(370, 193);
        if (mode == "label") // the same, with the font set-up any text needs
            new QLabel(QStringLiteral("StringGrid kezelése"), window.get());
        window->show();
    }
    while (!window->windowHandle() || !window->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    std::printf("%.3f\n", nowMs());
    std::fflush(stdout);
    std::_Exit(0);
}
