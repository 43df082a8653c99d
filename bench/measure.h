// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TApplication;
class TForm1;
class TStringGrid;

// What each group of measures is given: the table files it measures, made
// once for every group of the run.
struct Tables
{
    QString folder;
    qint64 small = 0, large = 0;
    QString smallFile, largeFile;
    qint64 memoryShare = 0; // the most the largest table's measures may take
    bool quick = false;
    // The largest table this machine holds, made on first asking; no
    // records where memory, disk space or --quick leave none.
    qint64 largest();
    QString largestFile() const;

private:
    qint64 m_largest = -1;
};

extern volatile qint64 sink;

double timeMs(const std::function<void()> &work);
// Interleaves them so that all see the same machine; each says how long
// it took. `untimed` runs before each round. The medians.
std::vector<double> timedMedians(int runs, const std::vector<std::function<double()>> &works,
                                 const std::function<void()> &untimed = {});
// The same for works timed whole.
std::vector<double> medians(int runs, const std::vector<std::function<void()>> &works,
                            const std::function<void()> &untimed = {});
std::pair<double, double> medians(int runs, const std::function<void()> &program,
                                  const std::function<void()> &baseline);

QByteArray fileBytes(const QString &path);
QByteArray sizeName(const char *measure, qint64 records);

// Runs one measure. An error that the program raises on one of the
// benchmark's own files (an "Access denied" while another program holds
// it) ends that measure alone: its line says so, and the others go on.
void measured(const QByteArray &name, const std::function<void()> &measure);
int failedMeasures();
double worstRatio();

// One line: the program's figure against its baseline's, and the ratio.
// Ratios that `count` make the run's worst ratio.
void report(const char *name, double program, double baseline, const char *unit, const char *target,
            bool counts = true);

// The least, the median and the most of some runs.
struct Spread
{
    double min = 0, median = 0, max = 0;
};
Spread spread(std::vector<double> v);
// One line of runs each made in a fresh process: the ratio of the medians,
// with the least and most of each side.
void reportRuns(const QByteArray &name, const std::vector<double> &program,
                const std::vector<double> &baseline, const char *target, bool counts = true);

// The program's application object, for a measuring child.
std::unique_ptr<TApplication> childApplication();

// The growth of a figure from the smaller table to the larger.
void reportGrowth(const char *name, double small, double large, double scale);

// A program of the system's, timed from its start to its exit.
double commandMs(const QString &program, const QStringList &args);

void settle();
// A fresh main window, shown.
std::unique_ptr<TForm1> shownForm();
// The grid made `rows` empty data rows with no history, `text` on the
// clipboard and the first cell current: ready for Ctrl+V.
void readyForPaste(TStringGrid *grid, qint64 rows, const QByteArray &text);

// The table opened in a shown window; the window, and the table's memory
// with it, goes after the clock stops.
double openMs(const QString &file);

// What a measuring child (this program run with --child and `args`)
// printed; an error it raised is raised here again, for the measure it
// was part of.
QByteArray childOutput(const QStringList &args);
double childValue(const QStringList &args);
// The number each child printed, `runs` times over, each run in a fresh
// process and the children taking turns, so that all see the same machine:
// one list of runs for each child.
std::vector<std::vector<double>> freshRuns(int runs, const std::vector<QStringList> &children);
