// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "filefixtures.h"
#include "savefixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

// The places where a save makes what it wrote durable.
enum class SyncOf { Temporary, Folder, FileInPlace, OldContentCopy };

// A disk whose sync fails with EIO (as a failing disk, or a full
// thin-provisioned volume, gives) at one place of a save, once or every
// time. What was written to that file is then lost, as after a restart:
// it reads as zeros.
class FailingSync final : public InstalledCalls
{
public:
    FailingSync(SyncOf place, bool everyTime) : m_place(place), m_everyTime(everyTime) {}

    bool sync(osfile::NativeHandle h) override
    {
        const int fd = int(h);
        if (placeOf(fd) != m_place || (m_failures > 0 && !m_everyTime))
            return InstalledCalls::sync(h);
        ++m_failures;
        loseContent(fd);
        errno = EIO;
        return false;
    }
    int failures() const { return m_failures; }

private:
    static SyncOf placeOf(int fd)
    {
        struct stat st
        {
        };
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
            return SyncOf::Folder;
        const QString path =
            QFile::symLinkTarget("/proc/self/fd/" + QString::number(fd)).section('/', -1);
        if (path.endsWith(" (deleted)") || path.contains(".cartable-save-"))
            return SyncOf::Temporary;
        if (path.contains(".before-save"))
            return SyncOf::OldContentCopy;
        return SyncOf::FileInPlace;
    }
    static void loseContent(int fd)
    {
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return;
        const QByteArray zeros(qsizetype(st.st_size), '\0');
        if (::pwrite(fd, zeros.constData(), size_t(zeros.size()), 0) != zeros.size())
            qFatal("cannot zero a file");
    }

    SyncOf m_place;
    bool m_everyTime;
    int m_failures = 0;
};

// The calls a signal can interrupt on a FUSE or NFS mount (EINTR), each
// interrupted twice before it goes through.
enum class Call { Write, Sync, Truncate, Rename, Link };

class Interrupting final : public InstalledCalls
{
public:
    explicit Interrupting(Call call) : m_call(call) {}

    qint64 write(osfile::NativeHandle h, const char *data, size_t size) override
    {
        return interrupted(Call::Write) ? -1 : InstalledCalls::write(h, data, size);
    }
    bool sync(osfile::NativeHandle h) override
    {
        return !interrupted(Call::Sync) && InstalledCalls::sync(h);
    }
    bool truncate(osfile::NativeHandle h, qint64 size) override
    {
        return !interrupted(Call::Truncate) && InstalledCalls::truncate(h, size);
    }
    bool rename(const QByteArray &from, const QByteArray &to, Rename how) override
    {
        return !interrupted(Call::Rename) && InstalledCalls::rename(from, to, how);
    }
    bool link(const QByteArray &from, const QByteArray &to) override
    {
        return !interrupted(Call::Link) && InstalledCalls::link(from, to);
    }
    int interruptions() const { return m_interruptions; }

private:
    bool interrupted(Call call)
    {
        if (call != m_call || m_interruptions == 2)
            return false;
        ++m_interruptions;
        errno = EINTR;
        return true;
    }

    Call m_call;
    int m_interruptions = 0;
};

// What a FUSE or NFS server may do with a rename or a link: carry it out
// and answer EINTR all the same (its answer was interrupted), once; on a
// file system without rename flags, or without those and hard links, as
// `lacks` says.
enum class Lacks { Nothing, RenameFlags, RenameFlagsAndLinks };

class CarriedOutButInterrupted final : public InstalledCalls
{
public:
    CarriedOutButInterrupted(Call call, Lacks lacks) : m_call(call), m_lacks(lacks) {}

    bool rename(const QByteArray &from, const QByteArray &to, Rename how) override
    {
        if (how != Rename::Replacing && m_lacks != Lacks::Nothing) {
            errno = EINVAL;
            return false;
        }
        return answered(Call::Rename, InstalledCalls::rename(from, to, how));
    }
    bool link(const QByteArray &from, const QByteArray &to) override
    {
        if (m_lacks == Lacks::RenameFlagsAndLinks) {
            errno = EPERM;
            return false;
        }
        return answered(Call::Link, InstalledCalls::link(from, to));
    }
    int interruptions() const { return m_interruptions; }

private:
    bool answered(Call call, bool done)
    {
        if (!done || call != m_call || m_interruptions == 1)
            return done;
        ++m_interruptions;
        errno = EINTR;
        return false;
    }

    Call m_call;
    Lacks m_lacks;
    int m_interruptions = 0;
};

// Another program puts a file of its own at the name of the copy of the
// old content while a save in place writes the file.
class CopyNameTaken final : public InstalledCalls
{
public:
    explicit CopyNameTaken(QString copy) : m_copy(std::move(copy)) {}

    qint64 write(osfile::NativeHandle h, const char *data, size_t size) override
    {
        if (!m_done && QFileInfo::exists(m_copy)) {
            m_done = true;
            writeBytes(m_copy + ".theirs", "theirs");
            if (::rename(encoded(m_copy + ".theirs").constData(), encoded(m_copy).constData()) != 0)
                qFatal("cannot take the copy's name");
        }
        return InstalledCalls::write(h, data, size);
    }

private:
    QString m_copy;
    bool m_done = false;
};

// The folder fails to sync once, after a save's new file took the name by
// swapping; swapping back fails too, and so, where `noMoreNames`, does
// every later rename: the old file stays under the temporary name.
class SwapBackFails final : public InstalledCalls
{
public:
    explicit SwapBackFails(bool noMoreNames) : m_noMoreNames(noMoreNames) {}

    bool sync(osfile::NativeHandle h) override
    {
        struct stat st
        {
        };
        if (m_folderFailed || ::fstat(int(h), &st) != 0 || !S_ISDIR(st.st_mode))
            return InstalledCalls::sync(h);
        m_folderFailed = true;
        errno = EIO;
        return false;
    }
    bool rename(const QByteArray &from, const QByteArray &to, Rename how) override
    {
        if (!m_swapped && how == Rename::Exchange) {
            m_swapped = true;
            return InstalledCalls::rename(from, to, how);
        }
        if (m_swapped && (how == Rename::Exchange || m_noMoreNames)) {
            errno = EIO;
            return false;
        }
        return InstalledCalls::rename(from, to, how);
    }
    bool link(const QByteArray &from, const QByteArray &to) override
    {
        if (m_noMoreNames) {
            errno = EIO;
            return false;
        }
        return InstalledCalls::link(from, to);
    }

private:
    bool m_noMoreNames;
    bool m_folderFailed = false;
    bool m_swapped = false;
};

// A reader that never reads makes a pipe's writer wait; the wait's
// deadline is made to come at once, after a real wait of a moment that
// shows the pipe stays full.
class DeadlineAtOnce final : public InstalledCalls
{
public:
    int waitWritable(osfile::NativeHandle h, int ms) override
    {
        ++m_waits;
        return InstalledCalls::waitWritable(h, std::min(ms, 200));
    }
    int waits() const { return m_waits; }

private:
    int m_waits = 0;
};

// The mark that keeps a leftover of an earlier run cannot be read: the
// disk fails (EIO), or the file system keeps no such marks (EOPNOTSUPP).
class MarkUnreadable final : public InstalledCalls
{
public:
    explicit MarkUnreadable(int error) : m_error(error) {}
    qint64 attributeSize(osfile::NativeHandle h, const char *name) override
    {
        if (qstrcmp(name, "user.cartable.kept") != 0)
            return InstalledCalls::attributeSize(h, name);
        ++m_reads;
        errno = m_error;
        return -1;
    }
    int reads() const { return m_reads; }

private:
    int m_error;
    int m_reads = 0;
};

// A FUSE or NFS server that carries out the swap of the two names and
// answers with an error all the same; what the names then say of their
// files cannot be trusted: `how` says why.
enum class Misleading {
    StatusFails,  // the lstat that follows fails
    NumberByName, // FUSE: each name keeps its inode number, whatever file it has
    CachedStatus, // NFS: each name's status is the one it had before the swap
};

class SwapAnsweredWrongly final : public InstalledCalls
{
public:
    SwapAnsweredWrongly(Misleading how, int answer) : m_how(how), m_answer(answer) {}

    bool rename(const QByteArray &from, const QByteArray &to, Rename how) override
    {
        if (how != Rename::Exchange || m_swaps++ > 0)
            return InstalledCalls::rename(from, to, how);
        for (const QByteArray &path : {from, to}) {
            struct stat st
            {
            };
            if (::lstat(path.constData(), &st) == 0)
                m_before[path] = st;
        }
        if (!InstalledCalls::rename(from, to, how))
            return false;
        errno = m_answer;
        return false;
    }
    bool nameStatus(const QByteArray &path, struct stat &st) override
    {
        if (m_swaps == 0 || !m_before.contains(path))
            return InstalledCalls::nameStatus(path, st);
        if (m_how == Misleading::StatusFails) {
            errno = EIO;
            return false;
        }
        st = m_before.value(path);
        return true;
    }
    qint64 fileSystemType(osfile::NativeHandle h) override
    {
        switch (m_how) {
        case Misleading::StatusFails:
            break;
        case Misleading::NumberByName:
            return 0x65735546; // FUSE
        case Misleading::CachedStatus:
            return 0x6969; // NFS
        }
        return InstalledCalls::fileSystemType(h);
    }
    int swaps() const { return m_swaps; }

private:
    Misleading m_how;
    int m_answer;
    int m_swaps = 0;
    QHash<QByteArray, struct stat> m_before;
};

// A file system whose every answer to one call is EINTR: a FUSE server
// gone wrong. After a great many, it lets the call through, so that a
// save that would retry for good still ends.
class InterruptedForGood final : public InstalledCalls
{
public:
    explicit InterruptedForGood(Call call) : m_call(call) {}

    qint64 write(osfile::NativeHandle h, const char *data, size_t size) override
    {
        return interrupted(Call::Write) ? -1 : InstalledCalls::write(h, data, size);
    }
    bool sync(osfile::NativeHandle h) override
    {
        return !interrupted(Call::Sync) && InstalledCalls::sync(h);
    }
    bool rename(const QByteArray &from, const QByteArray &to, Rename how) override
    {
        return !interrupted(Call::Rename) && InstalledCalls::rename(from, to, how);
    }
    bool link(const QByteArray &from, const QByteArray &to) override
    {
        return !interrupted(Call::Link) && InstalledCalls::link(from, to);
    }
    int calls() const { return m_calls; }
    static constexpr int GivesUpAfter = 100000;

private:
    bool interrupted(Call call)
    {
        if (call != m_call || ++m_calls > GivesUpAfter)
            return false;
        errno = EINTR;
        return true;
    }

    Call m_call;
    int m_calls = 0;
};

// The exclusive lock is refused for good (ENOLCK where NFS has no lock
// manager, EIO on a failing disk), not because another program holds it.
class LockRefused final : public InstalledCalls
{
public:
    explicit LockRefused(int error) : m_error(error) {}
    bool lock(osfile::NativeHandle) override
    {
        ++m_locks;
        errno = m_error;
        return false;
    }
    int locks() const { return m_locks; }

private:
    int m_error;
    int m_locks = 0;
};

// Another program's file takes a leftover's name between the clean-up's
// look at the leftover and its removal.
class LeftoverNameTaken final : public InstalledCalls
{
public:
    explicit LeftoverNameTaken(QString leftover) : m_leftover(std::move(leftover)) {}
    qint64 attributeSize(osfile::NativeHandle h, const char *name) override
    {
        if (!m_done) {
            m_done = true;
            writeBytes(m_leftover + ".theirs", "theirs");
            if (::rename(encoded(m_leftover + ".theirs").constData(),
                         encoded(m_leftover).constData()) != 0)
                qFatal("cannot take the leftover's name");
        }
        return InstalledCalls::attributeSize(h, name);
    }

private:
    QString m_leftover;
    bool m_done = false;
};

} // namespace

Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(Lacks)
Q_DECLARE_METATYPE(Misleading)

enum class Kind {
    NewFile,
    Replaced,
    ReplacedNamed,
    InPlace,
    InPlaceCopyInCache,
    InPlaceCopyInDefaultState,
    InPlaceCopyInTemp
};
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(SyncOf)

// A sync that fails is a failed save, wherever a save syncs.
class TestSaveFaults : public SaveTest
{
    Q_OBJECT

private slots:
    void failingSync_data();
    void failingSync();
    void oldContentCannotBePutBack_data();
    void oldContentCannotBePutBack();
    void inPlaceToFewerRows();
    void copyNameTakenMeanwhile();
    void interruptedCalls_data();
    void interruptedCalls();
    void interruptedAfterDone_data();
    void interruptedAfterDone();
    void swapBackFails_data();
    void swapBackFails();
    void pipeNobodyReads();
    void pipeReadSlowly();
    void leftoverMarkUnreadable_data();
    void leftoverMarkUnreadable();
    void lastResortFolder_data();
    void lastResortFolder();
    void swapAnsweredWrongly_data();
    void swapAnsweredWrongly();
    void interruptedForGood_data();
    void interruptedForGood();
    void lockRefusedForGood_data();
    void lockRefusedForGood();
    void leftoverNameTakenMeanwhile();
    void keptNameCutWhole();
};

// A target of that kind in `dir`, with `old` in it unless it is a new file.
QString makeTarget(const TestFolder &dir, Kind kind, const QByteArray &old,
                   std::optional<ImmutableFolder> &immutable)
{
    const QString folder = dir.path("cars");
    QDir().mkpath(folder);
    const QString cars = folder + "/cars";
    if (kind == Kind::NewFile)
        return cars;
    writeBytes(cars, old);
    if (kind == Kind::InPlace &&
        ::link(encoded(cars).constData(), encoded(folder + "/hard").constData()) != 0)
        qFatal("cannot make a hard link");
    if (kind == Kind::InPlaceCopyInCache || kind == Kind::InPlaceCopyInDefaultState ||
        kind == Kind::InPlaceCopyInTemp)
        immutable.emplace(folder);
    return cars;
}

// A later save to `cars` succeeds and keeps `kept`, which holds the `old`
// content: it may be the only copy of it left, whatever its name.
void laterSaveKeeps(const QString &cars, const QString &kept, const QByteArray &old)
{
    const QByteArray fresh = table(100, 3);
    QCOMPARE(save(cars, fresh), QString());
    QCOMPARE(readBytes(cars), fresh);
    QCOMPARE(readBytes(kept), old);
}

// A save in place that cannot write the old content back fails, and its
// error names `copy`, which holds that content.
void failsKeepingCopy(const QString &cars, const QString &copy, const QByteArray &old)
{
    {
        const FailingSync failing(SyncOf::FileInPlace, true);
        QCOMPARE(save(cars, table(30000, 2)),
                 "Unknown Run-Time error : 162\rThe old content could not be written back: "
                 "it is kept in " +
                     copy);
    }
    QCOMPARE(readBytes(copy), old);
}

void TestSaveFaults::failingSync_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<SyncOf>("place");
    // A copy that cannot be synced beside the file is tried in the cache
    // folder and in the temporary one, on this same disk: those must fail
    // too.
    QTest::addColumn<bool>("everyTime");
    QTest::addRow("new file: the temporary") << Kind::NewFile << SyncOf::Temporary << false;
    QTest::addRow("new file: the folder") << Kind::NewFile << SyncOf::Folder << false;
    QTest::addRow("replaced: the temporary") << Kind::Replaced << SyncOf::Temporary << false;
    QTest::addRow("replaced: the folder") << Kind::Replaced << SyncOf::Folder << false;
    QTest::addRow("replaced, no nameless files: the temporary")
        << Kind::ReplacedNamed << SyncOf::Temporary << false;
    QTest::addRow("replaced, no nameless files: the folder")
        << Kind::ReplacedNamed << SyncOf::Folder << false;
    QTest::addRow("in place: the old content's copy")
        << Kind::InPlace << SyncOf::OldContentCopy << true;
    QTest::addRow("in place: the copy's folder") << Kind::InPlace << SyncOf::Folder << true;
    QTest::addRow("in place: the file") << Kind::InPlace << SyncOf::FileInPlace << false;
}

void TestSaveFaults::failingSync()
{
    QFETCH(Kind, kind);
    QFETCH(SyncOf, place);
    QFETCH(bool, everyTime);
    TestFolder dir;
    const QByteArray old = table(20000, 1);
    std::optional<ImmutableFolder> unused;
    const QString cars = makeTarget(dir, kind, old, unused);
    const QStringList before = entries(dir.path("cars"));
    std::optional<NoNamelessFiles> named;
    if (kind == Kind::ReplacedNamed)
        named.emplace();

    {
        // More than the old table, so that every old byte is written over.
        const FailingSync failing(place, everyTime);
        QCOMPARE(save(cars, table(30000, 2)), QStringLiteral("Unknown Run-Time error : 162"));
        QCOMPARE(failing.failures(), everyTime ? 3 : 1);
    }
    QCOMPARE(readBytes(cars), kind == Kind::NewFile ? QByteArray("<missing>") : old);
    QCOMPARE(entries(dir.path("cars")), before);
    QCOMPARE(entries(cacheFolder()), QStringList());
    QCOMPARE(entries(cache().temporaryFolder()), QStringList());
    if (kind == Kind::InPlace)
        QCOMPARE(readBytes(dir.path("cars/hard")), old);

    // The next save must write all it reports as saved: nothing of the
    // first one, whose bytes the disk lost, may stand in for it.
    const QByteArray fresh = table(25000, 3);
    QCOMPARE(save(cars, fresh), QString());
    QCOMPARE(readBytes(cars), fresh);
    QCOMPARE(entries(dir.path("cars")),
             kind == Kind::NewFile ? QStringList(before) << "cars" : before);
}

void TestSaveFaults::oldContentCannotBePutBack_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addRow("the copy beside the file") << Kind::InPlace;
    // Among the user's state, not in the cache, which cleaners empty.
    QTest::addRow("the copy in $XDG_STATE_HOME") << Kind::InPlaceCopyInCache;
    QTest::addRow("the copy in ~/.local/state") << Kind::InPlaceCopyInDefaultState;
    // A writable file in a folder that cannot be written, under a home
    // that cannot be written either, is still saved, its copy in the
    // temporary folder.
    QTest::addRow("the copy in the temporary folder") << Kind::InPlaceCopyInTemp;
}

void TestSaveFaults::oldContentCannotBePutBack()
{
    QFETCH(Kind, kind);
    if (kind != Kind::InPlace && ::geteuid() != 0)
        SKIP_OUTSIDE_CI("needs root, to make a folder immutable");
    if (kind == Kind::InPlaceCopyInTemp)
        cache().makeUnusable();
    const QString defaultState =
        kind == Kind::InPlaceCopyInDefaultState ? cache().useDefault() : QString();
    TestFolder dir;
    const QByteArray old = table(20000, 1);
    std::optional<ImmutableFolder> immutable;
    const QString cars = makeTarget(dir, kind, old, immutable);
    if (immutable && !immutable->isSet())
        QSKIP("this file system cannot make a folder immutable");
    const QString copy = kind == Kind::InPlace              ? dir.path("cars/cars.before-save")
                         : kind == Kind::InPlaceCopyInCache ? cacheFolder() + "/cars.before-save"
                         : kind == Kind::InPlaceCopyInDefaultState
                             ? defaultState + "/cars.before-save"
                             : cache().temporaryFolder() + "/cars.before-save";

    failsKeepingCopy(cars, copy, old);
    if (!QTest::currentTestFailed())
        laterSaveKeeps(cars, copy, old);
}

void TestSaveFaults::inPlaceToFewerRows()
{
    // A save in place to fewer rows cuts the file before its sync; when the
    // sync fails, the whole old table comes back, the cut tail too.
    TestFolder dir;
    const QByteArray old = table(20000, 1);
    std::optional<ImmutableFolder> unused;
    const QString cars = makeTarget(dir, Kind::InPlace, old, unused);
    {
        const FailingSync failing(SyncOf::FileInPlace, false);
        QCOMPARE(save(cars, table(5000, 2)), QStringLiteral("Unknown Run-Time error : 162"));
        QCOMPARE(failing.failures(), 1);
    }
    QCOMPARE(readBytes(cars), old);
    QCOMPARE(readBytes(dir.path("cars/hard")), old);
    QCOMPARE(entries(dir.path("cars")), QStringList({"cars", "hard"}));
}

void TestSaveFaults::copyNameTakenMeanwhile()
{
    // The save removes the copy it made, never a file that took its name.
    TestFolder dir;
    std::optional<ImmutableFolder> unused;
    const QString cars = makeTarget(dir, Kind::InPlace, table(3000, 1), unused);
    const QString copy = dir.path("cars/cars.before-save");
    const QByteArray fresh = table(2000, 2);
    {
        const CopyNameTaken taken(copy);
        QCOMPARE(save(cars, fresh), QString());
    }
    QCOMPARE(readBytes(cars), fresh);
    QCOMPARE(readBytes(copy), QByteArray("theirs"));
}

void TestSaveFaults::interruptedCalls_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Call>("call");
    QTest::addRow("new file: write") << Kind::NewFile << Call::Write;
    QTest::addRow("new file: sync") << Kind::NewFile << Call::Sync;
    QTest::addRow("new file, no nameless files: rename") << Kind::ReplacedNamed << Call::Rename;
    QTest::addRow("replaced: sync") << Kind::Replaced << Call::Sync;
    QTest::addRow("replaced: rename") << Kind::Replaced << Call::Rename;
    QTest::addRow("in place: sync") << Kind::InPlace << Call::Sync;
    QTest::addRow("in place: truncate") << Kind::InPlace << Call::Truncate;
}

void TestSaveFaults::interruptedCalls()
{
    // An interrupted call is made again, never reported.
    QFETCH(Kind, kind);
    QFETCH(Call, call);
    TestFolder dir;
    const QByteArray old = table(3000, 1);
    std::optional<ImmutableFolder> unused;
    const QString cars = makeTarget(dir, kind, old, unused);
    std::optional<NoNamelessFiles> named;
    if (kind == Kind::ReplacedNamed)
        named.emplace();
    // Fewer rows, so that an in-place save cuts the file.
    const QByteArray fresh = table(2000, 2);
    {
        const Interrupting interrupting(call);
        QCOMPARE(save(cars, fresh), QString());
        QCOMPARE(interrupting.interruptions(), 2);
    }
    QCOMPARE(readBytes(cars), fresh);
    QStringList expected{"cars"};
    if (kind == Kind::InPlace)
        expected << "hard";
    QCOMPARE(entries(dir.path("cars")), expected);
}

void TestSaveFaults::interruptedAfterDone_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("named"); // no nameless temporary files
    QTest::addColumn<Call>("call");
    QTest::addColumn<Lacks>("lacks");
    QTest::addRow("replaced: the swap")
        << Kind::Replaced << false << Call::Rename << Lacks::Nothing;
    QTest::addRow("replaced, no nameless files: the swap")
        << Kind::Replaced << true << Call::Rename << Lacks::Nothing;
    QTest::addRow("replaced, no rename flags: the rename")
        << Kind::Replaced << true << Call::Rename << Lacks::RenameFlags;
    QTest::addRow("new file, no nameless files: the rename")
        << Kind::NewFile << true << Call::Rename << Lacks::Nothing;
    QTest::addRow("new file, no rename flags: the link")
        << Kind::NewFile << true << Call::Link << Lacks::RenameFlags;
    QTest::addRow("new file, no rename flags or links: the rename over the placeholder")
        << Kind::NewFile << true << Call::Rename << Lacks::RenameFlagsAndLinks;
}

void TestSaveFaults::interruptedAfterDone()
{
    // A call that was carried out is not made again, nor taken back: the
    // save is done, and nothing of it is left beside the file.
    QFETCH(Kind, kind);
    QFETCH(bool, named);
    QFETCH(Call, call);
    QFETCH(Lacks, lacks);
    TestFolder dir;
    std::optional<ImmutableFolder> unused;
    const QString cars = makeTarget(dir, kind, table(3000, 1), unused);
    std::optional<NoNamelessFiles> noNameless;
    if (named)
        noNameless.emplace();
    const QByteArray fresh = table(2000, 2);
    {
        const CarriedOutButInterrupted interrupting(call, lacks);
        QCOMPARE(save(cars, fresh), QString());
        QCOMPARE(interrupting.interruptions(), 1);
    }
    QCOMPARE(readBytes(cars), fresh);
    QCOMPARE(entries(dir.path("cars")), QStringList{"cars"});
}

void TestSaveFaults::swapBackFails_data()
{
    QTest::addColumn<bool>("noMoreNames");
    QTest::addRow("the old file renamed for the user") << false;
    QTest::addRow("no rename works any more") << true;
}

void TestSaveFaults::swapBackFails()
{
    // The folder fails to sync after the swap, and the swap back fails:
    // the error says where the old file is, and later saves keep it.
    QFETCH(bool, noMoreNames);
    TestFolder dir;
    const QByteArray old = table(2000, 1);
    std::optional<ImmutableFolder> unused;
    const QString cars = makeTarget(dir, Kind::Replaced, old, unused);
    QString message;
    {
        const SwapBackFails failing(noMoreNames);
        message = save(cars, table(3000, 2));
    }
    const QString prefix =
        "Unknown Run-Time error : 162\rThe old content could not be written back: it is kept in ";
    QVERIFY2(message.startsWith(prefix), qPrintable(message));
    const QString kept = message.mid(prefix.size());
    if (noMoreNames) {
        QVERIFY2(kept.startsWith(dir.path("cars/.cars.cartable-save-")), qPrintable(kept));
        // Marked, so that the program's later runs keep it as well: by a
        // file beside it, which every file system can hold, and by the
        // attribute earlier versions look for.
        QVERIFY(::getxattr(encoded(kept).constData(), "user.cartable.kept", nullptr, 0) >= 0);
        QVERIFY(QFileInfo::exists(kept.chopped(4) + ".kept"));
        // A later run, where the file system kept no attribute.
        QCOMPARE(::removexattr(encoded(kept).constData(), "user.cartable.kept"), 0);
        QProcess later;
        later.start(QCoreApplication::applicationFilePath(), {"--save", cars});
        QVERIFY(later.waitForFinished(60000));
        QCOMPARE(later.readAllStandardOutput(), QByteArray("saved:\n"));
    } else
        QCOMPARE(kept, dir.path("cars/cars.before-save"));
    QCOMPARE(readBytes(kept), old);
    laterSaveKeeps(cars, kept, old);
}

void TestSaveFaults::pipeNobodyReads()
{
    // A reader that has the pipe open and never reads: the save fails once
    // it has waited for a while, and does not wait for good.
    TestFolder dir;
    const QString fifo = dir.path("fifo");
    QVERIFY(makeFifo(fifo));
    const osfile::Handle reader(::open(encoded(fifo).constData(), O_RDONLY | O_NONBLOCK));
    QVERIFY(reader.isOpen());
    const DeadlineAtOnce deadline;
    // More than the pipe holds.
    QCOMPARE(save(fifo, table(5000, 1)), QStringLiteral("Unknown Run-Time error : 121"));
    QCOMPARE(deadline.waits(), 1);
    QCOMPARE(entries(dir.path()), QStringList{"fifo"});
}

void TestSaveFaults::pipeReadSlowly()
{
    // A reader that takes a piece now and then is no stalled one: each
    // piece it takes starts the wait afresh.
    TestFolder dir;
    const QString fifo = dir.path("fifo");
    QVERIFY(makeFifo(fifo));
    const int reader = ::open(encoded(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QByteArray got;
    std::atomic<bool> done = false;
    std::thread slow([&] {
        char piece[16384];
        while (!done) {
            const ssize_t n = ::read(reader, piece, sizeof piece);
            if (n > 0)
                got.append(piece, n);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (ssize_t n; (n = ::read(reader, piece, sizeof piece)) > 0;)
            got.append(piece, n);
    });
    const DeadlineAtOnce deadline;
    const QByteArray bytes = table(5000, 1);
    const QString message = save(fifo, bytes);
    done = true;
    slow.join();
    ::close(reader);
    QCOMPARE(message, QString());
    QVERIFY(deadline.waits() > 1);
    QCOMPARE(got, bytes);
}

void TestSaveFaults::leftoverMarkUnreadable_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("stays");
    QTest::addRow("no mark: a killed save's leftover goes") << ENODATA << false;
    QTest::addRow("the disk fails") << EIO << true;
    // None can be there: each killed save would leave a whole table for good.
    QTest::addRow("the file system keeps no marks") << EOPNOTSUPP << false;
}

void TestSaveFaults::leftoverMarkUnreadable()
{
    // A file of a leftover's name from an earlier run goes only where it is
    // known to carry no mark: it may hold the only old content there is.
    QFETCH(int, error);
    QFETCH(bool, stays);
    TestFolder dir;
    const QString cars = dir.path("cars");
    writeBytes(cars, table(3, 1));
    const QString leftover = dir.path(".cars.cartable-save-0123456789abcdef.tmp");
    writeBytes(leftover, "old content");
    {
        const MarkUnreadable unreadable(error);
        QCOMPARE(save(cars, table(4, 2)), QString());
        QCOMPARE(unreadable.reads(), 1);
    }
    QCOMPARE(readBytes(cars), table(4, 2));
    QCOMPARE(readBytes(leftover), stays ? QByteArray("old content") : QByteArray("<missing>"));
}

// How the folder of the user's own in $TMPDIR is, or what $TMPDIR is.
enum class TemporaryPlace {
    Private,
    GroupMayEnter,
    OthersMayEnter,
    AnotherUsers,
    InTmpfs,
    InRamfs
};
Q_DECLARE_METATYPE(TemporaryPlace)

void TestSaveFaults::lastResortFolder_data()
{
    QTest::addColumn<TemporaryPlace>("place");
    QTest::addColumn<bool>("taken"); // or else /var/tmp's is
    QTest::addRow("private") << TemporaryPlace::Private << true;
    // The copy must not show the content to anybody new.
    QTest::addRow("the group may enter") << TemporaryPlace::GroupMayEnter << false;
    QTest::addRow("others may enter") << TemporaryPlace::OthersMayEnter << false;
    QTest::addRow("another user's") << TemporaryPlace::AnotherUsers << false;
    // It must outlive the crash it is kept for.
    QTest::addRow("$TMPDIR is a tmpfs") << TemporaryPlace::InTmpfs << false;
    QTest::addRow("$TMPDIR is a ramfs") << TemporaryPlace::InRamfs << false;
}

void TestSaveFaults::lastResortFolder()
{
    // The copy of the old content that fits neither beside its file nor in
    // the cache goes to the user's folder in $TMPDIR only where that is a
    // private folder on a disk; else to the user's folder in /var/tmp.
    QFETCH(TemporaryPlace, place);
    QFETCH(bool, taken);
    if (::geteuid() != 0)
        SKIP_OUTSIDE_CI("needs root, to make a folder immutable and to mount");
    if (!taken && QStorageInfo("/var/tmp").fileSystemType() == "tmpfs")
        QSKIP("/var/tmp is in memory here: no place for such a copy");
    cache().makeUnusable();
    TestFolder dir;
    QString temporary = qEnvironmentVariable("TMPDIR");
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", encoded(temporary)); });
    std::optional<SmallDisk> tmpfs;
    QString ramfs;
    const QString own = "/cartable-" + QString::number(::geteuid());
    switch (place) {
    case TemporaryPlace::Private:
        break;
    case TemporaryPlace::GroupMayEnter:
    case TemporaryPlace::OthersMayEnter:
    case TemporaryPlace::AnotherUsers:
        QVERIFY(QDir().mkdir(cache().temporaryFolder()));
        QCOMPARE(::chmod(encoded(cache().temporaryFolder()).constData(),
                         place == TemporaryPlace::GroupMayEnter    ? 0750
                         : place == TemporaryPlace::OthersMayEnter ? 0701
                                                                   : 0700),
                 0);
        if (place == TemporaryPlace::AnotherUsers)
            QCOMPARE(::chown(encoded(cache().temporaryFolder()).constData(), Nobody, NoGroup), 0);
        break;
    case TemporaryPlace::InTmpfs:
        tmpfs.emplace(dir.path("memory"));
        QVERIFY(tmpfs->isMounted());
        qputenv("TMPDIR", encoded(dir.path("memory")));
        break;
    case TemporaryPlace::InRamfs:
        ramfs = dir.path("memory");
        QVERIFY(QDir().mkdir(ramfs));
        QCOMPARE(::mount("ramfs", encoded(ramfs).constData(), "ramfs", 0, nullptr), 0);
        qputenv("TMPDIR", encoded(ramfs));
        break;
    }
    const auto unmount = qScopeGuard([&] {
        if (!ramfs.isEmpty())
            ::umount2(encoded(ramfs).constData(), MNT_DETACH);
    });
    // A name of this run's own: /var/tmp is shared with every other run.
    const QString name = "cars-" + QString::number(QRandomGenerator::global()->generate64(), 16);
    const QString folder = dir.path("cars");
    QVERIFY(QDir().mkpath(folder));
    const QString cars = folder + '/' + name;
    const QByteArray old = table(2000, 1);
    writeBytes(cars, old);
    const ImmutableFolder immutable(folder);
    if (!immutable.isSet())
        QSKIP("this file system cannot make a folder immutable");
    const QString copy =
        (taken ? cache().temporaryFolder() : "/var/tmp" + own) + '/' + name + ".before-save";
    const auto removeCopy = qScopeGuard([&] { QFile::remove(copy); });

    failsKeepingCopy(cars, copy, old);
    if (!taken && QFileInfo::exists(cache().temporaryFolder()))
        QCOMPARE(entries(cache().temporaryFolder()), QStringList());
}

void TestSaveFaults::swapAnsweredWrongly_data()
{
    QTest::addColumn<Misleading>("how");
    QTest::addColumn<int>("answer");
    QTest::addRow("EINTR, then no status of the names") << Misleading::StatusFails << EINTR;
    QTest::addRow("EIO, then no status of the names") << Misleading::StatusFails << EIO;
    QTest::addRow("EINTR, inode numbers by name (FUSE)") << Misleading::NumberByName << EINTR;
    QTest::addRow("EIO, cached attributes (NFS)") << Misleading::CachedStatus << EIO;
}

void TestSaveFaults::swapAnsweredWrongly()
{
    // A swap whose outcome cannot be told is not made again, which would
    // swap the files back, and neither name goes: the save fails, and the
    // error gives both, one with the old table and one with the new.
    QFETCH(Misleading, how);
    QFETCH(int, answer);
    TestFolder dir;
    const QByteArray old = table(2000, 1);
    std::optional<ImmutableFolder> unused;
    const QString cars = makeTarget(dir, Kind::Replaced, old, unused);
    const QByteArray fresh = table(3000, 2);
    QString message;
    {
        const SwapAnsweredWrongly wrongly(how, answer);
        message = save(cars, fresh);
        QCOMPARE(wrongly.swaps(), 1);
    }
    const QString prefix = "Unknown Run-Time error : 162\rIt is not known whether the new content "
                           "took the name: the old and the new content are kept in " +
                           cars + " and ";
    QVERIFY2(message.startsWith(prefix), qPrintable(message));
    const QString other = message.mid(prefix.size());
    QVERIFY2(other.startsWith(dir.path("cars/.cars.cartable-save-")), qPrintable(other));
    const QByteArray atOther = readBytes(other);
    QCOMPARE(QSet<QByteArray>({readBytes(cars), atOther}), QSet<QByteArray>({old, fresh}));
    laterSaveKeeps(cars, other, atOther);
}

void TestSaveFaults::interruptedForGood_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("named"); // no nameless temporary files
    QTest::addColumn<Call>("call");
    QTest::addRow("replaced: the swap") << Kind::Replaced << false << Call::Rename;
    QTest::addRow("replaced: the sync") << Kind::Replaced << false << Call::Sync;
    QTest::addRow("new file: the write") << Kind::NewFile << false << Call::Write;
    QTest::addRow("new file, no nameless files: the rename")
        << Kind::NewFile << true << Call::Rename;
}

void TestSaveFaults::interruptedForGood()
{
    // A call interrupted every time is made again a bounded number of
    // times, then the save fails; what was there stays.
    QFETCH(Kind, kind);
    QFETCH(bool, named);
    QFETCH(Call, call);
    TestFolder dir;
    const QByteArray old = table(3000, 1);
    std::optional<ImmutableFolder> unused;
    const QString cars = makeTarget(dir, kind, old, unused);
    const QStringList before = entries(dir.path("cars"));
    std::optional<NoNamelessFiles> noNameless;
    if (named)
        noNameless.emplace();
    {
        const InterruptedForGood interrupting(call);
        QCOMPARE(save(cars, table(2000, 2)), QStringLiteral("Unknown Run-Time error : 162"));
        QVERIFY2(interrupting.calls() < InterruptedForGood::GivesUpAfter,
                 qPrintable(QString::number(interrupting.calls())));
    }
    QCOMPARE(readBytes(cars), kind == Kind::NewFile ? QByteArray("<missing>") : old);
    QCOMPARE(entries(dir.path("cars")), before);
}

void TestSaveFaults::lockRefusedForGood_data()
{
    QTest::addColumn<int>("error");
    QTest::addRow("no lock manager (ENOLCK)") << ENOLCK;
    QTest::addRow("the disk fails (EIO)") << EIO;
}

void TestSaveFaults::lockRefusedForGood()
{
    // Not another program's hold: no wait, and not "Access denied".
    QFETCH(int, error);
    TestFolder dir;
    const QString cars = dir.path("cars");
    const QByteArray old = table(3, 1);
    writeBytes(cars, old);
    for (const bool opening : {true, false}) {
        const LockRefused refused(error);
        QCOMPARE(opening ? open(cars) : save(cars, table(4, 2)),
                 QStringLiteral("Unknown Run-Time error : 162"));
        QCOMPARE(refused.locks(), 1);
    }
    QCOMPARE(readBytes(cars), old);
    QCOMPARE(dir.entries(), QStringList{"cars"});
}

void TestSaveFaults::leftoverNameTakenMeanwhile()
{
    // The clean-up removes the leftover it looked at, never a file that
    // took its name since.
    TestFolder dir;
    const QString cars = dir.path("cars");
    writeBytes(cars, table(3, 1));
    const QString leftover = dir.path(".cars.cartable-save-0123456789abcdef.tmp");
    writeBytes(leftover, "leftover");
    {
        const LeftoverNameTaken taken(leftover);
        QCOMPARE(save(cars, table(4, 2)), QString());
    }
    QCOMPARE(readBytes(cars), table(4, 2));
    QCOMPARE(readBytes(leftover), QByteArray("theirs"));
}

void TestSaveFaults::keptNameCutWhole()
{
    // The copy of a long name's old content is named with that name cut
    // before the character that the limit falls inside, never in it.
    TestFolder dir;
    const QString folder = dir.path("cars");
    QVERIFY(QDir().mkpath(folder));
    const QString name = QString(199, u'a') + u'\u00e9' + "-cars";
    QCOMPARE(encoded(name).size(), 206);
    const QString cars = folder + '/' + name;
    const QByteArray old = table(20000, 1);
    writeBytes(cars, old);
    QCOMPARE(::link(encoded(cars).constData(), encoded(folder + "/hard").constData()), 0);
    failsKeepingCopy(cars, folder + '/' + QString(199, u'a') + ".before-save", old);
}

int main(int argc, char **argv)
{
    // Another run of the program saving a table, in a process of its own.
    if (argc == 3 && qstrcmp(argv[1], "--save") == 0) {
        std::printf("saved:%s\n", qPrintable(save(QString::fromLocal8Bit(argv[2]), table(50, 4))));
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestSaveFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileio_faults.moc"
