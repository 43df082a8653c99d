// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "shell/commandline.h"

#include <QTest>

#include <vector>

// The command line as the program reads it before Qt starts, and the
// files it names once Qt has taken its own options out.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each slot once for every row that the slot of the same name ending in _data
    // adds, so these pairs must keep matching names.
    void check_data();
    void check();
    void files_data();
    void files();
};

void TestCommandLine::check_data()
{
    QTest::addColumn<QByteArrayList>("args");
    QTest::addColumn<int>("exitCode"); // -1: the program starts
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    // Begins with a line break because it is appended straight to the error sentence. As a
    // QByteArray it also lets + join it to a plain literal.
    const QByteArray tryHelp = "\nTry 'cartable --help' for more information.\n";
    QTest::addRow("nothing") << QByteArrayList{} << -1 << QByteArray() << QByteArray();
    QTest::addRow("a file") << QByteArrayList{"cars.dat"} << -1 << QByteArray() << QByteArray();
    QTest::addRow("version") << QByteArrayList{"--version"} << 0
                             << QByteArray("cartable " CARTABLE_VERSION "\n") << QByteArray();
    // The value "offscreen" is passed over with its option, while -reverse takes none, so the scan
    // still reaches --version.
    QTest::addRow("version after a file and Qt's options")
        << QByteArrayList{"a.dat", "-platform", "offscreen", "-reverse", "--version"} << 0
        << QByteArray("cartable " CARTABLE_VERSION "\n") << QByteArray();
    QTest::addRow("unknown option")
        << QByteArrayList{"--frobnicate", "cars.dat"} << 2 << QByteArray()
        << "cartable: unknown option '--frobnicate'" + tryHelp;
    QTest::addRow("unknown short option")
        << QByteArrayList{"-x"} << 2 << QByteArray() << "cartable: unknown option '-x'" + tryHelp;
    QTest::addRow("first of unknown and help wins")
        << QByteArrayList{"-x", "--help"} << 2 << QByteArray()
        << "cartable: unknown option '-x'" + tryHelp;
    // "-stylesheet=a.qss" carries its value inside the argument, so the "-stylesheet" after it is
    // a new option that takes "b.qss".
    QTest::addRow("Qt's options with values, either dash")
        << QByteArrayList{"-platform",   "offscreen", "--style",  "Fusion", "-stylesheet=a.qss",
                          "-stylesheet", "b.qss",     "-display", ":0",     "cars.dat"}
        << -1 << QByteArray() << QByteArray();
    // The same "-x" that ends with code 2 on its own is accepted here, as the window title.
    QTest::addRow("a Qt option's value is not an option")
        << QByteArrayList{"-qwindowtitle", "-x"} << -1 << QByteArray() << QByteArray();
    QTest::addRow("a Qt option without its value")
        << QByteArrayList{"cars.dat", "-style"} << 2 << QByteArray()
        << "cartable: option '-style' needs a value" + tryHelp;
    QTest::addRow("after --, names only")
        << QByteArrayList{"--", "--help", "-x"} << -1 << QByteArray() << QByteArray();
    QTest::addRow("a lone dash is a name")
        << QByteArrayList{"-"} << -1 << QByteArray() << QByteArray();
}

void TestCommandLine::check()
{
    QFETCH(QByteArrayList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    // The expected messages start with "cartable:", not with this path. It goes in before the loop
    // below takes pointers into the list.
    args.prepend("/usr/bin/cartable");
    std::vector<const char *> argv;
    for (const QByteArray &arg : args)
        argv.push_back(arg.constData());
    // Ends the array as main's argv ends, and is not counted in the size passed below. The
    // pointers borrow from args, which must stay unchanged until check returns.
    argv.push_back(nullptr);
    const auto ending = commandline::check(int(args.size()), argv.data());
    // Returns on a mismatch, so a missing ending gets past here only in rows with -1; their out
    // and err are not compared.
    QCOMPARE(ending.has_value(), exitCode >= 0);
    if (!ending)
        return;
    QCOMPARE(ending->exitCode, exitCode);
    QCOMPARE(ending->standardOutput, out);
    QCOMPARE(ending->standardError, err);
}

void TestCommandLine::files_data()
{
    QTest::addColumn<QStringList>("arguments"); // as Qt leaves them
    QTest::addColumn<QStringList>("files");
    QTest::addRow("none") << QStringList{} << QStringList{};
    QTest::addRow("names in order, outside ASCII too")
        << QStringList{"b.dat", QString::fromUtf8("ő/autók.dat")}
        << QStringList{"b.dat", QString::fromUtf8("ő/autók.dat")};
    // Three options go, two of them with a value: ":1" and "10x10" are dropped, and "a.dat" after
    // -nograb stays.
    QTest::addRow("Qt's options this platform left, with their values")
        << QStringList{"-display", ":1", "-nograb", "a.dat", "--geometry", "10x10"}
        << QStringList{"a.dat"};
    // Only the first "--" is taken as the marker and dropped; the second is a file name.
    QTest::addRow("after --, options are names")
        << QStringList{"--", "-platform", "--"} << QStringList{"-platform", "--"};
}

void TestCommandLine::files()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    // The list starts with the program's name, as QCoreApplication::arguments() does, and the
    // result must not contain it.
    arguments.prepend(QStringLiteral("cartable"));
    QCOMPARE(commandline::files(arguments), files);
}

// Creates a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_shell_commandline.moc"
