// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

#include "failingcall.h"
#include "filefixtures.h"
#include "fileio/recordfile.h"
#include "tablesaves.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <windows.h>

using namespace testsupport;

// The Windows saves and Open, each call through the file layer's seam made
// to fail in turn, and each save stopped there as a crash would stop it (a
// child process that ends itself at that call). After each run: at the
// user's name the old table or the new one, whole, or else an error that
// names a file holding one of them; the other files there untouched; and a
// later save that leaves only what was kept for the user.
namespace {

enum class Path { Replaced, NewFile, InPlace, Open };

QString load(const QString &name, QByteArray &bytes)
{
    return raisedMessage([&] {
        RecordFile f(RecordSize);
        f.assign(name);
        f.reset();
        bytes.resize(f.fileSize() * RecordSize);
        qint64 done = 0;
        f.read(bytes.data(), bytes.size() / RecordSize, done);
        f.close();
    });
}

const QByteArray &oldTable()
{
    static const QByteArray bytes = table(3000, 1);
    return bytes;
}

const QByteArray &newTable()
{
    static const QByteArray bytes = table(4000, 2);
    return bytes;
}

// What the command does: saves the new table, or opens the old one.
QString command(Path path, const QString &cars)
{
    if (path != Path::Open)
        return save(cars, newTable());
    QByteArray bytes;
    const QString message = load(cars, bytes);
    return message.isEmpty() && bytes != oldTable() ? QStringLiteral("<read something else>")
                                                    : message;
}

} // namespace

Q_DECLARE_METATYPE(Path)
Q_DECLARE_METATYPE(Fault)

class TestSweepWin : public QObject
{
    Q_OBJECT

private slots:
    void sweep_data();
    void sweep();

private:
    bool failAt(Path path, int k, Fault fault, DWORD error, bool crash);
};

void TestSweepWin::sweep_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<uint>("error");
    QTest::addColumn<bool>("crash");
    const QList<std::pair<const char *, Path>> paths = {
        {"replaced", Path::Replaced},
        {"new file", Path::NewFile},
        {"in place", Path::InPlace},
        {"open", Path::Open},
    };
    const QList<std::tuple<const char *, Fault, DWORD>> faults = {
        {"device error", Fault::Refused, ERROR_IO_DEVICE},
        {"disk full", Fault::Refused, ERROR_DISK_FULL},
        {"access denied", Fault::Refused, ERROR_ACCESS_DENIED},
        {"sharing violation", Fault::Refused, ERROR_SHARING_VIOLATION},
        {"done, then a device error", Fault::DoneThenLost, ERROR_IO_DEVICE},
        {"done, then a sharing violation", Fault::DoneThenLost, ERROR_SHARING_VIOLATION},
    };
    for (const auto &[pathName, path] : paths) {
        for (const auto &[faultName, fault, error] : faults)
            QTest::addRow("%s: %s", pathName, faultName) << path << fault << uint(error) << false;
        if (path != Path::Open)
            QTest::addRow("%s: stopped", pathName) << path << Fault::Refused << 0u << true;
    }
}

void TestSweepWin::sweep()
{
    QFETCH(Path, path);
    QFETCH(Fault, fault);
    QFETCH(uint, error);
    QFETCH(bool, crash);
    int k = 1;
    while (failAt(path, k, fault, DWORD(error), crash) && !QTest::currentTestFailed())
        ++k;
    if (QTest::currentTestFailed())
        qWarning("at call %d", k);
    else
        qInfo("%d failure points", k - 1);
}

bool TestSweepWin::failAt(Path path, int k, Fault fault, DWORD error, bool crash)
{
    const TestFolder dir;
    const QString cars = dir.path("cars");
    const QStringList theirs = {"notes", ".cars.cartable-save-0123456789ABCDEF.tmp"};
    for (const QString &name : theirs)
        writeBytes(dir.path(name), name.toUtf8());
    if (path != Path::NewFile)
        writeBytes(cars, oldTable());
    if (path == Path::InPlace &&
        !::CreateHardLinkW(reinterpret_cast<const wchar_t *>(dir.path("hard").utf16()),
                           reinterpret_cast<const wchar_t *>(cars.utf16()), nullptr))
        qFatal("cannot make a hard link");
    const QStringList before = dir.entries();

    bool reached = false;
    QString message;
    if (crash) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--child", cars, QString::number(k), QString::number(int(path))});
        if (!child.waitForFinished(120000))
            qFatal("the saving child did not end");
        reached = child.exitCode() == Stopped;
    } else {
        const FailingCall failing(k, fault, int(error), false);
        message = command(path, cars);
        reached = failing.reached();
    }

    const QByteArray none = path == Path::NewFile ? QByteArray("<missing>") : oldTable();
    const QByteArray atName = readBytes(cars);
    const QStringList named = namedIn(message);
    QStringList copies;
    for (const QString &name : dir.entries()) {
        if (name.startsWith(QLatin1String("cars.before-save")))
            copies << dir.path(name);
    }
    bool found = atName == newTable() || atName == none;
    for (const QString &name : named + copies) {
        const QByteArray bytes = readBytes(name);
        found = found || bytes == oldTable() || bytes == newTable();
    }
    // A save stopped between ReplaceFileW's two moves leaves the tables
    // only under its own names, which the next save must keep.
    if (!found && !crash)
        sweepFailed("no table left: " + message);
    if ((path == Path::Open || (message.isEmpty() && !crash)) &&
        atName != (path == Path::Open ? oldTable() : newTable()))
        sweepFailed("said done, and the name holds another table: " + message);
    if (path == Path::InPlace && readBytes(dir.path("hard")) != atName)
        sweepFailed("the hard link holds another table");
    for (const QString &name : theirs) {
        if (readBytes(dir.path(name)) != name.toUtf8())
            sweepFailed("another program's file gone: " + name);
    }
    if (path == Path::Open || QTest::currentTestFailed())
        return reached;

    // A later save removes what is plainly ours and superseded, and keeps
    // what the error named and the old content's copies.
    laterSaveKeeps(cars, named + copies);
    QStringList allowed = before;
    allowed << "cars";
    for (const QString &name : named + copies)
        allowed << QFileInfo(name).fileName();
    for (const QString &name : dir.entries()) {
        const QByteArray bytes = readBytes(dir.path(name));
        if (name.startsWith(QLatin1String("cars.before-save")) &&
            !copies.contains(dir.path(name))) {
            allowed << name;
            found = found || bytes == oldTable() || bytes == newTable();
        }
    }
    if (!found)
        sweepFailed("no table kept after the later save");
    for (const QString &name : dir.entries()) {
        if (!allowed.contains(name))
            sweepFailed("left after the later save: " + name + " / " + message);
    }
    return reached;
}

int main(int argc, char **argv)
{
    // A save stopped at a call: the child's side.
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0) {
        const FailingCall failing(std::atoi(argv[3]), Fault::Refused, 0, true);
        command(Path(std::atoi(argv[4])), QString::fromLocal8Bit(argv[2]));
        return RanThrough;
    }
    QCoreApplication app(argc, argv);
    TestSweepWin test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileio_sweep_win.moc"
