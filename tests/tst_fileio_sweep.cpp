// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

#include "failingcall.h"
#include "filefixtures.h"
#include "fileio/tempnames.h"
#include "savefixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

// Every call a save or an Open makes through the file layer's seam is made
// to fail in turn, the first, the second, and so on, until the command runs
// without reaching the failing one; and, apart, the command is stopped at
// each call as a crash would stop it. After each run the table is checked:
// at the user's name the old table or the new one, whole, or else an error
// that names a file holding one of them; none of the other files there
// gone; and a later save that removes only what is plainly a superseded
// copy of ours.
namespace {

// What the save meets.
enum class Path {
    Replaced,     // an existing file, replaced through a nameless file
    NewFileNamed, // a new file where there are no nameless files
    FuseNewFile,  // a new file, with neither hard links nor rename flags
    FuseReplaced, // an existing file there
    FuseByName,   // an existing file, on FUSE that numbers inodes by name
    InPlace,      // a hard-linked file, written in place
    Pipe,         // a named pipe
    Open,         // not a save: Open of an existing file
};

// What a FUSE server without links or rename flags offers, and no
// nameless files where asked.
class FileSystem final : public InstalledCalls
{
public:
    FileSystem(bool nameless, bool linksAndFlags) : m_nameless(nameless), m_links(linksAndFlags) {}
    osfile::NativeHandle createNameless(const QByteArray &folder, bool privateMode) override
    {
        if (m_nameless)
            return InstalledCalls::createNameless(folder, privateMode);
        errno = EOPNOTSUPP;
        return osfile::NoHandle;
    }
    bool rename(const QByteArray &from, const QByteArray &to, Rename how) override
    {
        if (how != Rename::Replacing && !m_links) {
            errno = EINVAL;
            return false;
        }
        return InstalledCalls::rename(from, to, how);
    }
    bool link(const QByteArray &from, const QByteArray &to) override
    {
        if (!m_links) {
            errno = EPERM;
            return false;
        }
        return InstalledCalls::link(from, to);
    }

private:
    bool m_nameless;
    bool m_links;
};

// A FUSE server with rename flags and links that gives each name the inode
// number of the file it had first (as libfuse's servers without their own
// numbers may): after a swap, each name's number is still the other file's.
class NumberedByName final : public InstalledCalls
{
public:
    osfile::NativeHandle createNameless(const QByteArray &, bool) override
    {
        errno = EOPNOTSUPP;
        return osfile::NoHandle;
    }
    qint64 fileSystemType(osfile::NativeHandle) override
    {
        return 0x65735546; // FUSE
    }
    bool rename(const QByteArray &from, const QByteArray &to, Rename how) override
    {
        number(from);
        number(to);
        return InstalledCalls::rename(from, to, how);
    }
    bool link(const QByteArray &from, const QByteArray &to) override
    {
        number(from);
        number(to);
        return InstalledCalls::link(from, to);
    }
    bool status(osfile::NativeHandle h, struct stat &st) override
    {
        if (!InstalledCalls::status(h, st))
            return false;
        st.st_ino = ofFile(st.st_ino);
        return true;
    }
    bool nameStatus(const QByteArray &path, struct stat &st) override
    {
        if (!InstalledCalls::nameStatus(path, st))
            return false;
        st.st_ino = m_byName.contains(path) ? m_byName.value(path) : ofFile(st.st_ino);
        return true;
    }

private:
    ino_t ofFile(ino_t real)
    {
        if (!m_byFile.contains(real))
            m_byFile.insert(real, real);
        return m_byFile.value(real);
    }
    void number(const QByteArray &path)
    {
        struct stat st
        {
        };
        if (!m_byName.contains(path) && ::lstat(path.constData(), &st) == 0)
            m_byName.insert(path, ofFile(st.st_ino));
    }

    QHash<ino_t, ino_t> m_byFile;
    QHash<QByteArray, ino_t> m_byName;
};

// The bytes saved to the pipe: no more than it holds, so that its reader
// may read them afterwards.
constexpr qsizetype PipeBytes = 890 * RecordSize;

// Whether `name` has the form of a kept leftover's mark.
bool isMark(const QString &name)
{
    return name.contains(QLatin1String(".cartable-save-")) && name.endsWith(QLatin1String(".kept"));
}

} // namespace

Q_DECLARE_METATYPE(Path)
Q_DECLARE_METATYPE(Fault)

class TestSweep : public SaveTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sweep_data();
    void sweep();

private:
    // One run with the k-th call failing; false once k was never reached.
    bool failAt(Path path, int k, Fault fault, int error, bool crash);
    void setUp(Path path);
    // Saves the new table, or opens the old one; the message raised.
    QString command();
    // What the state folder and the temporary place hold, by name.
    QStringList elsewhere() const;

    std::optional<TestFolder> m_dir;
    QString m_cars;
    QByteArray m_old;
    QByteArray m_fresh;
    QStringList m_before;
    QStringList m_theirs;
    osfile::Handle m_reader; // the pipe's
    Path m_path = Path::Replaced;
};

void TestSweep::initTestCase()
{
    // Past a write's piece of the file layer where asked, in full; a
    // pipe's within what it holds, so that its reader may read afterwards.
    const bool full = qEnvironmentVariable("CARTABLE_FULL_SWEEP") == QLatin1String("1");
    m_old = table(full ? 30000 : 3000, 1);
    m_fresh = table(full ? 40000 : 4000, 2);
}

void TestSweep::sweep_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("crash");
    const QList<std::pair<const char *, Path>> paths = {
        {"replaced", Path::Replaced},
        {"new file, no nameless files", Path::NewFileNamed},
        {"new file, no links or rename flags", Path::FuseNewFile},
        {"replaced, no links or rename flags", Path::FuseReplaced},
        {"replaced, inode numbers by name", Path::FuseByName},
        {"in place", Path::InPlace},
        {"pipe", Path::Pipe},
        {"open", Path::Open},
    };
    QList<std::tuple<const char *, Fault, int>> faults = {
        {"EIO", Fault::Refused, EIO},
        {"ENOSPC", Fault::Refused, ENOSPC},
        {"EACCES", Fault::Refused, EACCES},
        {"EINTR", Fault::Refused, EINTR},
        {"done, then EINTR", Fault::DoneThenLost, EINTR},
        {"done, then EIO", Fault::DoneThenLost, EIO},
    };
    // In full, the other errors a disk or a server gives too, each way.
    if (qEnvironmentVariable("CARTABLE_FULL_SWEEP") == QLatin1String("1")) {
        faults += {
            {"EROFS", Fault::Refused, EROFS},
            {"EDQUOT", Fault::Refused, EDQUOT},
            {"EPERM", Fault::Refused, EPERM},
            {"ENOENT", Fault::Refused, ENOENT},
            {"ENOLCK", Fault::Refused, ENOLCK},
            {"ETIMEDOUT", Fault::Refused, ETIMEDOUT},
            {"ENOMEM", Fault::Refused, ENOMEM},
            {"done, then ENOSPC", Fault::DoneThenLost, ENOSPC},
            {"done, then EACCES", Fault::DoneThenLost, EACCES},
            {"done, then ETIMEDOUT", Fault::DoneThenLost, ETIMEDOUT},
        };
    }
    for (const auto &[pathName, path] : paths) {
        for (const auto &[faultName, fault, error] : faults)
            QTest::addRow("%s: %s", pathName, faultName) << path << fault << error << false;
        // Stopped after the k-th call is stopped before the next one.
        if (path != Path::Open)
            QTest::addRow("%s: stopped", pathName) << path << Fault::Refused << 0 << true;
    }
}

void TestSweep::sweep()
{
    QFETCH(Path, path);
    QFETCH(Fault, fault);
    QFETCH(int, error);
    QFETCH(bool, crash);
    int k = 1;
    while (failAt(path, k, fault, error, crash)) {
        if (QTest::currentTestFailed()) {
            qWarning("at call %d", k);
            return;
        }
        ++k;
    }
    if (QTest::currentTestFailed())
        qWarning("at call %d", k);
    else
        qInfo("%d failure points", k - 1);
}

void TestSweep::setUp(Path path)
{
    m_path = path;
    m_dir.reset();
    m_dir.emplace();
    cache().empty();
    const QString folder = m_dir->path("cars");
    QVERIFY(QDir().mkpath(folder));
    m_cars = folder + "/cars";
    // Another program's files beside the table: a note, and one that only
    // looks like a temporary file of ours.
    m_theirs = {"notes", ".cars.cartable-save-0123456789ABCDEF.tmp"};
    for (const QString &name : m_theirs)
        writeBytes(folder + '/' + name, name.toUtf8());
    m_reader.reset();
    switch (path) {
    case Path::NewFileNamed:
    case Path::FuseNewFile:
        break;
    case Path::Pipe:
        QVERIFY(makeFifo(m_cars));
        m_reader = osfile::Handle(::open(encoded(m_cars).constData(), O_RDONLY | O_NONBLOCK));
        QVERIFY(m_reader.isOpen());
        break;
    case Path::InPlace:
        writeBytes(m_cars, m_old);
        QCOMPARE(::link(encoded(m_cars).constData(), encoded(folder + "/hard").constData()), 0);
        break;
    default:
        writeBytes(m_cars, m_old);
        break;
    }
    m_before = entries(folder);
}

QString TestSweep::command()
{
    if (m_path != Path::Open)
        return save(m_cars, m_path == Path::Pipe ? m_fresh.left(PipeBytes) : m_fresh);
    QByteArray bytes;
    const QString message = load(m_cars, bytes);
    if (message.isEmpty() && bytes != m_old)
        return QStringLiteral("<opened, and read something else>");
    return message;
}

QStringList TestSweep::elsewhere() const
{
    QStringList names;
    for (const QString &folder : {cacheFolder(), cache().temporaryFolder()}) {
        for (const QString &name : entries(folder))
            names << folder + '/' + name;
    }
    return names;
}

bool TestSweep::failAt(Path path, int k, Fault fault, int error, bool crash)
{
    setUp(path);
    if (QTest::currentTestFailed())
        return false;
    std::optional<FileSystem> fileSystem;
    std::optional<NumberedByName> numbered;
    if (path == Path::NewFileNamed)
        fileSystem.emplace(false, true);
    else if (path == Path::FuseNewFile || path == Path::FuseReplaced)
        fileSystem.emplace(false, false);
    else if (path == Path::FuseByName)
        numbered.emplace();
    bool reached = false;
    QString message;
    if (crash) {
        const pid_t child = ::fork();
        if (child == 0) {
            const FailingCall failing(k, fault, error, true);
            command();
            ::_exit(RanThrough);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            qFatal("the saving child did not end");
        reached = WEXITSTATUS(status) == Stopped;
    } else {
        const FailingCall failing(k, fault, error, false);
        message = command();
        reached = failing.reached();
    }
    const QString folder = m_dir->path("cars");

    // What the pipe's reader got: all, where the save says so; and a
    // timeout only with bytes unwritten.
    if (path == Path::Pipe) {
        QByteArray got(1 << 17, '\0');
        const ssize_t n = ::read(int(m_reader.get()), got.data(), size_t(got.size()));
        got.resize(std::max<ssize_t>(0, n));
        if (message.isEmpty() && !crash && got != m_fresh.left(PipeBytes))
            sweepFailed("said done, and the reader got " + QString::number(got.size()) + " bytes");
        if (message.contains(QLatin1String(": 121")) && got.size() == PipeBytes)
            sweepFailed("a timeout, and every byte written");
        if (entries(folder) != m_before)
            sweepFailed("the folder changed: " + entries(folder).join(' '));
        return reached && !QTest::currentTestFailed();
    }

    // The user's name has one of the tables, whole; else the error names a
    // file that has one.
    const QByteArray atName = readBytes(m_cars);
    const QByteArray none =
        path == Path::NewFileNamed || path == Path::FuseNewFile ? QByteArray("<missing>") : m_old;
    const QStringList named = namedIn(message);
    bool found = atName == m_fresh || atName == none;
    // A stopped save without links or rename flags may leave its empty
    // placeholder at a new name: the name held no table before.
    if (crash && path == Path::FuseNewFile && atName.isEmpty())
        found = true;
    for (const QString &name : named) {
        const QByteArray bytes = readBytes(name);
        found = found || bytes == m_old || bytes == m_fresh;
    }
    // A stopped save in place leaves the old content's copy for the user.
    QStringList copies;
    for (const QString &name : entries(folder) + elsewhere()) {
        if (name.endsWith(QLatin1String("cars.before-save"))) {
            const QString full = name.startsWith('/') ? name : folder + '/' + name;
            copies << full;
            found = found || readBytes(full) == m_old;
        }
    }
    if (!found) {
        sweepFailed("no table left: " + message + " / " + atName.left(40));
        return false;
    }
    if (path == Path::Open || (message.isEmpty() && !crash)) {
        if (atName != (path == Path::Open ? m_old : m_fresh))
            sweepFailed("said done, and the name holds another table");
    }
    if (message == QLatin1String("<opened, and read something else>"))
        sweepFailed("Open said done, and read something else");
    if (path == Path::InPlace && readBytes(folder + "/hard") != atName)
        sweepFailed("the hard link holds another table");
    for (const QString &name : m_theirs) {
        if (readBytes(folder + '/' + name) != name.toUtf8())
            sweepFailed("another program's file gone: " + name);
    }
    if (QTest::currentTestFailed())
        return false;
    // Besides what it names, a save leaves no more than temporary files of
    // ours, which the next save removes (where a call failed, one may not
    // be proven ours at once), and copies of the old content.
    QSet<QString> allowed(m_before.cbegin(), m_before.cend());
    allowed << "cars";
    for (const QString &name : named + copies)
        allowed << QFileInfo(name).fileName();
    const QByteArray prefix = tempnames::prefix(encoded(m_cars));
    for (const QString &name : entries(folder)) {
        if (!allowed.contains(name) && !isMark(name) &&
            !tempnames::isLeftover(encoded(name), prefix))
            sweepFailed("left behind: " + name + " / " + message);
    }
    for (const QString &name : elsewhere()) {
        if (!named.contains(name) && !copies.contains(name))
            sweepFailed("left behind: " + name);
    }
    // A killed save may leave a copy part-made; one that failed must not.
    for (const QString &name : copies) {
        if (!crash && readBytes(name) != m_old)
            sweepFailed("a copy of another table: " + name);
    }
    if (path == Path::Open || QTest::currentTestFailed())
        return reached;

    // A later save removes what is plainly ours and superseded, and keeps
    // the rest: what the error named, and the old content's copy.
    laterSaveKeeps(m_cars, named + copies);
    // Where inode numbers go by name, no temporary file is proven ours once
    // a swap moved it: there one may stay.
    for (const QString &name : entries(folder)) {
        if (!allowed.contains(name) && !isMark(name) &&
            !(path == Path::FuseByName && tempnames::isLeftover(encoded(name), prefix)))
            sweepFailed("left after the later save: " + name + " / " + message);
    }
    return reached;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestSweep test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileio_sweep.moc"
