// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// Measures the program, each figure against a bare baseline in the same
// run, and prints the ratios: cartable_bench --help lists the measures.
//
// A measure that meets an error of the program's (an "Access denied" while
// another program holds one of its files) prints it on its line, and the
// others go on; the exit status is 1 then.

#include "base/exceptions.h"
#include "findbench.h"
#include "fixtures.h"
#include "groups.h"
#include "measure.h"
#include "rows.h"
#include "shell/tapplication.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <span>

namespace {

struct Group
{
    const char *name;
    const char *description;
    void (*measure)(Tables &tables);
    int (*child)(const QStringList &args) = nullptr; // its measuring process, if any
};

// In the order a whole run takes them.
const Group groups[] = {
    {"open", "Open of each table, through the window", openMeasures, openChild},
    {"save", "Save of each table, as loaded, edited and pasted", saveMeasures, saveChild},
    {"cold", "Open from a cold cache against dd (as root)", coldMeasures},
    {"dd", "Save against dd conv=fsync", ddMeasures},
    {"memory", "memory per loaded record", memoryMeasures, viewChild},
    {"scroll", "scroll steps and an edit at each size", scrollMeasures},
    {"view", "the view up to the largest table, RowCount 2147483647", viewMeasures, viewChild},
    {"clipboard", "Ctrl+A Ctrl+C, Ctrl+X, and Ctrl+V", clipboardMeasures, clipboardChild},
    {"undo", "undo and redo of the large steps", undoMeasures, undoChild},
    {"find", "find and replace all",
     [](Tables &t) { measured("Find", [&] { findMeasures(t.folder, t.small, t.large); }); }},
    {"rowcount", "RowCount to many rows and back", rowCountMeasures, rowCountChild},
    {"rows", "rows inserted, deleted and sorted",
     [](Tables &t) { measured("Rows", [&] { rowMeasures(t.folder, t.small, t.large); }); }},
    {"startup", "start-up to the first window", startupMeasures, startupChild},
};

const Group *group(const QString &name)
{
    for (const Group &g : groups)
        if (name == QLatin1String(g.name))
            return &g;
    return nullptr;
}

// A measuring child: --child, its group's name and what the group gives it.
int runChild(const QStringList &args)
{
    const Group *g = group(args.value(0));
    if (!g || !g->child)
        return 2;
    // An error goes to the parent, for the line of its measure.
    try {
        return g->child(args.mid(1));
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(QString(e.message()).replace(u'\r', u' ')));
        return 1;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return runChild(args);
    }

    TApplication app(argc, argv);
    QCommandLineParser parser;
    QString measures = QStringLiteral("Measures (all unless named):");
    for (const Group &g : groups)
        measures += QStringLiteral("\n  %1  %2").arg(QLatin1String(g.name), -10).arg(g.description);
    parser.setApplicationDescription(measures);
    parser.addHelpOption();
    const QCommandLineOption quick(QStringLiteral("quick"),
                                   QStringLiteral("100,000 and 1,000,000 records, and no largest "
                                                  "table."));
    const QCommandLineOption memory(QStringLiteral("memory"),
                                    QStringLiteral("The most the largest table may take."),
                                    QStringLiteral("GB"), QStringLiteral("4"));
    parser.addOption(quick);
    parser.addOption(memory);
    parser.addPositionalArgument(QStringLiteral("measure"), QStringLiteral("The measures to run."),
                                 QStringLiteral("[measure...]"));
    parser.process(app);
    std::vector<const Group *> chosen;
    for (const QString &name : parser.positionalArguments()) {
        const Group *g = group(name);
        if (!g) {
            std::fprintf(stderr, "cartable_bench: no measure \"%s\" (see --help)\n",
                         qPrintable(name));
            return 2;
        }
        chosen.push_back(g);
    }
    if (chosen.empty())
        for (const Group &g : groups)
            chosen.push_back(&g);
    bool memoryRead = false;
    const double memoryGb = parser.value(memory).toDouble(&memoryRead);
    if (!memoryRead || memoryGb <= 0) {
        std::fprintf(stderr, "cartable_bench: --memory takes a number of GB\n");
        return 2;
    }

    QTemporaryDir dir(QDir::currentPath() + "/cartable-bench-XXXXXX");
    Tables tables;
    tables.folder = dir.path();
    tables.quick = parser.isSet(quick);
    tables.small = tables.quick ? 100'000 : 1'000'000;
    tables.large = tables.quick ? 1'000'000 : 10'000'000;
    tables.memoryShare = qint64(memoryGb * double(qint64(1) << 30));
    tables.smallFile = dir.filePath("small");
    tables.largeFile = dir.filePath("large");
    writeCarFile(tables.smallFile, tables.small);
    writeCarFile(tables.largeFile, tables.large);
    std::printf("records: %lld and %lld; Open and Save each run in a fresh process, "
                "medians (least to most)\n",
                tables.small, tables.large);
    if (freePageReporting())
        std::printf("note: this virtual machine hands free memory back to its host; figures "
                    "of fresh memory vary from run to run\n");
    for (const Group *g : chosen)
        g->measure(tables);

    std::printf("worst ratio: %.2f\n", worstRatio());
    // The exit status says whether any measure failed.
    if (failedMeasures() > 0)
        std::printf("measures that failed: %d\n", failedMeasures());
    return failedMeasures() > 0 ? 1 : 0;
}
