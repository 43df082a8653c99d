// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/recordfile.h"
#include "raisedmessage.h"
#include "savefixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

// Checks saves and opens against other processes: one killed half-way, one holding the file, one
// saving to the same new name, and a pipe's reader that is slow or goes away. The other side is a
// shell, a child process running childSave through this same program, or, for the pipe, the test
// itself with the save in a thread. Each case waits for a sign that the other side has got where
// it should be, such as a line of output or a full pipe, before it acts, so the order of events
// does not hang on timing. Afterwards it compares the content and the folder's entries, which
// shows leftovers too.
enum class Target { Ordinary, OrdinaryNamed, HardLinked, UnwritableFolder, OtherUsersFile };
// How the other program has the file: open for reading, open for appending under a second name, or
// open for reading with an exclusive flock.
enum class Holding { Reading, WritingThroughHardLink, Locking };
Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(Holding)

namespace {

// Counts the closes of a file that was open for writing, as indexers and
// sync clients see them: each one tells them the file was written. Read
// as they come, since the kernel merges a close into the one before it
// while that is unread.
class CloseWrites
{
public:
    // Non-blocking, so that readEvents ends when the queue is empty instead of waiting for the
    // next event; close-on-exec, so that programs started later do not inherit it.
    explicit CloseWrites(const QString &path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (!m_fd.isOpen() ||
            ::inotify_add_watch(int(m_fd.get()), encoded(path).constData(), IN_CLOSE_WRITE) < 0)
            qFatal("cannot watch %s", qPrintable(path));
        // Started once the watch is in place, so closes count from the moment the constructor
        // returns.
        m_reader = std::thread([this] {
            while (!m_stop) {
                pollfd ready{int(m_fd.get()), POLLIN, 0};
                // Waits at most 50 ms at a time, so that a request to stop is soon noticed even
                // when no event comes.
                if (::poll(&ready, 1, 50) > 0)
                    readEvents();
            }
        });
    }
    // Joins the thread if nobody asked for the count: destroying a std::thread that is still
    // joinable ends the program.
    ~CloseWrites() { count(); }
    Q_DISABLE_COPY_MOVE(CloseWrites)
    // Those so far; it stops counting.
    int count()
    {
        // True only the first time; later calls return the same number.
        if (m_reader.joinable()) {
            m_stop = true;
            m_reader.join();
            // Takes what came in after the thread's last read. By now the thread has ended, so
            // m_count needs no lock, here or in the return below.
            readEvents();
        }
        return m_count;
    }

private:
    void readEvents()
    {
        // Aligned for the inotify_event the bytes are read as.
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = ::read(int(m_fd.get()), events, sizeof events)) > 0;) {
            // One read can bring several events of different length, each a header followed by len
            // bytes of name; the step over both leads to the next one.
            for (ssize_t at = 0; at < n; ++m_count) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    osfile::Handle m_fd;
    std::atomic<bool> m_stop = false;
    int m_count = 0;
    std::thread m_reader;
};

} // namespace

// What a save leaves when it is killed, or meets other programs: a reader
// holding the file, a second save to the same new name, a slow reader of a pipe.
class TestOtherPrograms : public SaveTest
{
    Q_OBJECT

private slots:
    void killedSave_data();
    void killedSave();
    void heldOpenByAnotherProcess_data();
    void heldOpenByAnotherProcess();
    void twoSavesToOneNewName_data();
    void twoSavesToOneNewName();
    void pipeWithSlowReader_data();
    void pipeWithSlowReader();
};

void TestOtherPrograms::killedSave_data()
{
    QTest::addColumn<Target>("target");
    QTest::addRow("ordinary") << Target::Ordinary;
    QTest::addRow("ordinary, no nameless files") << Target::OrdinaryNamed;
    QTest::addRow("in place: hard-linked") << Target::HardLinked;
    QTest::addRow("in place: folder not writable") << Target::UnwritableFolder;
    QTest::addRow("in place: another user's group-writable file") << Target::OtherUsersFile;
}

// Kills a child half-way through a save, looks at what is left for each kind of target, then saves
// again over the remains.
void TestOtherPrograms::killedSave()
{
    QFETCH(Target, target);
    const bool root = ::geteuid() == 0;
    if ((target == Target::UnwritableFolder || target == Target::OtherUsersFile) && !root)
        SKIP_OUTSIDE_CI("needs root: an immutable folder, or another user to save as");

    TestFolder dir;
    const QString folder = dir.path("cars");
    QVERIFY(QDir().mkpath(folder));
    const QString cars = folder + "/cars";
    const QByteArray old = table(60000, 1);
    writeBytes(cars, old);
    if (target == Target::HardLinked)
        QCOMPARE(::link(encoded(cars).constData(), encoded(folder + "/hard").constData()), 0);
    if (target == Target::OtherUsersFile) {
        // Ours through the group; the folder is everybody's.
        QCOMPARE(::chmod(encoded(dir.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(encoded(folder).constData(), 0777), 0);
        QCOMPARE(::chown(encoded(cars).constData(), 0, NoGroup), 0);
        QCOMPARE(::chmod(encoded(cars).constData(), 0664), 0);
    }
    // Lives to the end of the test, so the second save meets the immutable folder too, and is
    // destroyed before the TestFolder that holds the folder.
    std::optional<ImmutableFolder> immutable;
    if (target == Target::UnwritableFolder) {
        // Even root cannot add or remove names in an immutable folder, while the files in it can
        // still be written.
        immutable.emplace(folder);
        if (!immutable->isSet())
            QSKIP("this file system cannot make a folder immutable");
    }
    const QStringList before = entries(folder);

    {
        // Of 100000 records the child writes 50000 and pauses, so the kill surely falls inside the
        // save.
        SavingChild child({cars, 100000, 50000, 2, target == Target::OrdinaryNamed,
                           target == Target::OtherUsersFile});
        QCOMPARE(child.line(), QByteArray("paused"));
        QVERIFY(child.kill());
    }

    const QStringList left = entries(folder);
    QStringList rest = left;
    switch (target) {
    // The new table was in a file without a name, which the system frees when the process dies;
    // the old one was never touched.
    case Target::Ordinary:
        QCOMPARE(readBytes(cars), old);
        QCOMPARE(left, before);
        break;
    // Where no nameless file can be had, the unfinished one has a name and outlives the process.
    // Its leading dot sorts it before "cars", hence first() and removeFirst().
    case Target::OrdinaryNamed:
        QCOMPARE(readBytes(cars), old);
        QCOMPARE(left.size(), 2);
        QVERIFY2(left.first().startsWith(".cars.") && left.first().endsWith(".tmp"),
                 qPrintable(left.first()));
        rest.removeFirst();
        QCOMPARE(rest, before);
        break;
    case Target::HardLinked:
    case Target::OtherUsersFile:
        // Killed while the target itself was being written: the copy holds
        // the old table.
        QVERIFY(readBytes(cars) != old);
        QCOMPARE(readBytes(folder + "/cars.before-save"), old);
        rest.removeOne("cars.before-save");
        QCOMPARE(rest, before);
        break;
    // No new name can be made in the folder, so the copy of the old table is in the cache folder
    // instead.
    case Target::UnwritableFolder:
        QVERIFY(readBytes(cars) != old);
        QCOMPARE(left, before);
        QCOMPARE(entries(cacheFolder()), QStringList{"cars.before-save"});
        QCOMPARE(readBytes(cacheFolder() + "/cars.before-save"), old);
        break;
    }
    if (target == Target::HardLinked)
        QCOMPARE(inode(folder + "/hard"), inode(cars));

    // The next save works, takes away what nobody holds, and keeps the copy
    // the killed one left, which may be the only old content there is.
    const QByteArray fresh = table(100, 3);
    QCOMPARE(save(cars, fresh), QString());
    QCOMPARE(readBytes(cars), fresh);
    // With a named leftover the folder is as it was before the kill. In the other rows it is as
    // the kill left it, so the second save has also cleared away any copy of its own.
    QCOMPARE(entries(folder), target == Target::OrdinaryNamed ? before : left);
    if (target == Target::UnwritableFolder)
        QCOMPARE(entries(cacheFolder()), QStringList{"cars.before-save"});
}

void TestOtherPrograms::heldOpenByAnotherProcess_data()
{
    QTest::addColumn<Holding>("holding");
    QTest::addColumn<bool>("forAMoment"); // as an indexer or a virus scanner holds it
    for (const bool moment : {false, true}) {
        const char *how = moment ? ", for a moment" : "";
        QTest::addRow("read by another program%s", how) << Holding::Reading << moment;
        QTest::addRow("written by another program through a hard link%s", how)
            << Holding::WritingThroughHardLink << moment;
        QTest::addRow("locked by another program%s", how) << Holding::Locking << moment;
    }
}

// Another process holds the file while this one opens and saves it: a short hold is waited out, a
// long one refused with nothing changed.
void TestOtherPrograms::heldOpenByAnotherProcess()
{
    QFETCH(Holding, holding);
    QFETCH(bool, forAMoment);
    TestFolder dir;
    const QString cars = dir.path("cars");
    const QByteArray old = table(3, 1);
    writeBytes(cars, old);
    QString held = cars;
    if (holding == Holding::WritingThroughHardLink) {
        held = dir.path("hard");
        QCOMPARE(::link(encoded(cars).constData(), encoded(held).constData()), 0);
    }
    const QStringList before = dir.entries();

    // Unless it locks the file, it takes no lock: only the open itself tells.
    const QString redirect = holding == Holding::WritingThroughHardLink ? "3>>" : "3<";
    const QString lock = holding == Holding::Locking ? "flock -x 3 && " : "";
    const QString hold = forAMoment ? "sleep 0.1" : "read line";
    const auto startOther = [&](QProcess &other) {
        // The shell takes "sh" as $0 and the file as $1. For a long lock it runs: exec 3<"$1" &&
        // flock -x 3 && echo open && read line. Since && joins the steps, "open" is printed only
        // once the file is held, and the test goes on from there.
        other.start("sh", {"-c", "exec " + redirect + "\"$1\" && " + lock + "echo open && " + hold,
                           "sh", held});
        return other.waitForReadyRead(30000) && other.readAll() == "open\n";
    };
    const QByteArray fresh = table(5, 2);

    // A fresh holder for each of the two, as the first has let go by the time Open succeeds.
    if (forAMoment) {
        // Open and Save each wait until it lets go.
        for (const bool opening : {true, false}) {
            QProcess other;
            QVERIFY(startOther(other));
            QCOMPARE(opening ? open(cars) : save(cars, fresh), QString());
            QVERIFY(other.waitForFinished(30000));
        }
        QCOMPARE(readBytes(held), fresh);
        return;
    }

    // Held for longer, it is refused while it is still held; it is waited
    // for on one open, not opened again and again for writing.
    QProcess other;
    QVERIFY(startOther(other));
    CloseWrites closes(cars);
    QCOMPARE(open(cars), QStringLiteral("Access denied"));
    // Asked before the save below, whose closes are not meant here. The holder's own descriptor is
    // still open and adds none.
    QCOMPARE(closes.count(), 1);
    QCOMPARE(save(cars, fresh), QStringLiteral("Access denied"));
    // Both refusals came while the file was held, not after the holder had ended for some other
    // reason.
    QCOMPARE(other.state(), QProcess::Running);
    QCOMPARE(readBytes(cars), old);
    QCOMPARE(dir.entries(), before);

    // The end of its input ends the shell's "read line"; descriptor 3 closes as the shell exits,
    // and the lock goes with it.
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(30000));
    QCOMPARE(open(cars), QString());
    QCOMPARE(save(cars, fresh), QString());
    QCOMPARE(readBytes(held), fresh);
}

void TestOtherPrograms::twoSavesToOneNewName_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("otherFinishesFirst");
    QTest::addRow("we finish first") << false << false;
    QTest::addRow("the other program finishes first") << false << true;
    QTest::addRow("we finish first, no nameless files") << true << false;
    QTest::addRow("the other finishes first, no nameless files") << true << true;
}

// Two saves to a name that does not exist yet are both under way; the first to finish gets the
// name, and the second is refused instead of replacing it.
void TestOtherPrograms::twoSavesToOneNewName()
{
    QFETCH(bool, named);
    QFETCH(bool, otherFinishesFirst);
    TestFolder dir;
    const QString cars = dir.path("cars");
    const QByteArray ours = table(30000, 1);
    const QByteArray theirs = table(30000, 2);

    // The other program is part-way through its save when ours begins.
    SavingChild other({cars, 30000, 20000, 2, named, false});
    QCOMPARE(other.line(), QByteArray("paused"));
    // Affects only this process, as the child was told through its fifth value; it lasts until
    // after the close, where the name is taken.
    std::optional<NoNamelessFiles> noNameless;
    if (named)
        noNameless.emplace();
    RecordFile f(RecordSize);
    f.assign(cars);
    f.rewrite();
    writeRecords(f, ours);

    const QString denied = QStringLiteral("Access denied");
    if (otherFinishesFirst) {
        other.goOn();
        QCOMPARE(other.line(), QByteArray("done:"));
        QCOMPARE(raisedMessage([&] { f.close(); }), denied);
        QCOMPARE(readBytes(cars), theirs);
    } else {
        QCOMPARE(raisedMessage([&] { f.close(); }), QString());
        other.goOn();
        // The child reports "done:" followed by the message of its save, which is empty when it
        // succeeded.
        QCOMPARE(other.line(), "done:" + denied.toLatin1());
        QCOMPARE(readBytes(cars), ours);
    }
    // The refused save has taken its own unfinished file away, named or not.
    QCOMPARE(dir.entries(), QStringList{"cars"});
}

void TestOtherPrograms::pipeWithSlowReader_data()
{
    QTest::addColumn<bool>("readerStays");
    QTest::addColumn<QString>("message");
    QTest::addRow("the reader takes it all, late") << true << "";
    QTest::addRow("the reader goes away part-way") << false << "Unknown Run-Time error : 162";
}

void TestOtherPrograms::pipeWithSlowReader()
{
    QFETCH(bool, readerStays);
    QFETCH(QString, message);
    TestFolder dir;
    const QString fifo = dir.path("fifo");
    QCOMPARE(::mkfifo(encoded(fifo).constData(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer that does not exist yet. With the
    // reader in place, the save's own open finds somebody at the other end.
    osfile::Handle reader(::open(encoded(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    QVERIFY(reader.isOpen());
    const int fd = int(reader.get());
    const QByteArray bytes = table(5000, 1); // several times what the pipe holds

    // Written by the thread and read only after the join; the start value matches neither expected
    // message.
    QString raised = "<running>";
    std::thread saving([&] { raised = save(fifo, bytes); });
    // Read nothing until the pipe is full: the save has to wait for us.
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    int queued = 0;
    const QDeadlineTimer deadline(60000);
    // FIONREAD tells how many bytes wait in the pipe. The deadline keeps a save that never fills
    // it from hanging the test here; the comparison of queued with capacity then fails.
    while (::ioctl(fd, FIONREAD, &queued) == 0 && queued < capacity && !deadline.hasExpired())
        QThread::msleep(1);
    QByteArray got;
    if (readerStays) {
        // Back to blocking reads: otherwise a moment with an empty pipe would give -1 and end the
        // loop early. Now it ends at 0, when the save has closed its end.
        QCOMPARE(::fcntl(fd, F_SETFL, 0), 0);
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            got.append(buffer, n);
    } else {
        // Closes the pipe's only reading end, so the waiting write fails instead of waiting for
        // ever.
        reader.reset();
    }
    saving.join();
    // Proves that the pipe was full, and so that the save really had to wait for its reader.
    QCOMPARE(queued, capacity);
    QCOMPARE(raised, message);
    if (readerStays)
        QCOMPARE(got, bytes);
}

int main(int argc, char **argv)
{
    // A child started for one save leaves here with childSave's result and runs no tests.
    if (argc == 8 && qstrcmp(argv[1], "--child") == 0)
        return childSave(argv + 2);
    // When this step reports failure, the program ends with 2 before any test has run.
    if (!becomeNobodyIfAsked(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    TestOtherPrograms test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileio_otherprograms.moc"
