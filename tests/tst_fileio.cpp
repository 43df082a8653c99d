// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/pagememory.h"
#include "filefixtures.h"
#include "fileio/recordfile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <memory>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace testsupport;

namespace {

// A record of zero bytes, where the content does not matter.
constexpr char Blank[RecordSize] = {};

void saveRecords(const QString &name, int count, int tag = 1)
{
    RecordFile f(RecordSize);
    f.assign(name);
    f.rewrite();
    const QByteArray record = recordBytes(tag);
    for (int i = 0; i < count; ++i)
        f.write(record.constData());
    f.close();
}

} // namespace

// What a test builds before the operation.
enum class Target { Missing, MissingFolder, EmptyName, ReadOnly, Held, Folder, Fifo };
enum class Operation { Open, Save };
// What of a file the page cache holds when it is read.
enum class Cache { All, None, FirstHalf, SecondHalf };

class TestRecordFile : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<TestFolder>(); }
    void recordCount_data();
    void recordCount();
    void blockRead_data();
    void blockRead();
#ifdef Q_OS_UNIX
    void largeSaveLetsOldFileGo();
#endif
    void targetErrors_data();
    void targetErrors();
#ifdef Q_OS_UNIX
    void diskFullOnDevice();
#endif
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void unfinishedSaveChangesNothing();
#ifdef Q_OS_UNIX
    void saveKeepsModeAndLinks();
#endif
    void lockReleasedOnClose();
    void outOfFileHandles();

private:
    std::unique_ptr<TestFolder> m_dir;
};

Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Cache)

void TestRecordFile::recordCount_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("records");
    QTest::addRow("empty") << 0 << 0;
    QTest::addRow("short of one record") << 55 << 0;
    QTest::addRow("one record and a tail") << 100 << 1;
    QTest::addRow("three records") << 168 << 3;
}

void TestRecordFile::recordCount()
{
    QFETCH(int, bytes);
    QFETCH(int, records);
    QByteArray content;
    for (int i = 0; content.size() < bytes; ++i)
        content += recordBytes(i);
    writeBytes(m_dir->path("f"), content.left(bytes));

    RecordFile f(RecordSize);
    f.assign(m_dir->path("f"));
    f.reset();
    QCOMPARE(f.fileSize(), records);
    QByteArray got(RecordSize, '\0');
    for (int i = 0; i < records; ++i) {
        f.read(got.data());
        QCOMPARE(got, recordBytes(i));
    }
    // Reading past the count touches the tail and fails.
    QCOMPARE(raisedMessage([&] { f.read(got.data()); }), QStringLiteral("Read past end of file"));
}

// Records whose bytes all differ from one record to the next.
static QByteArray numberedRecords(int count)
{
    QByteArray content;
    content.reserve(qsizetype(count) * RecordSize);
    for (int i = 0; i < count; ++i)
        content += recordBytes(i % 1000003, i);
    return content;
}

void TestRecordFile::blockRead_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("asked"); // of the records counted
    QTest::addColumn<int>("cutTo"); // bytes left once counted; -1: none cut
    QTest::addColumn<Cache>("cache");
    QTest::addColumn<int>("misaligned"); // bytes the memory starts past a page
    QTest::addRow("a few, all") << 1000 << 1000 << -1 << Cache::All << 0;
    // Many more than the read-ahead buffer holds: read straight into place,
    // and past the first of the large reads that do it.
    QTest::addRow("many, all") << 200'000 << 200'000 << -1 << Cache::All << 0;
    QTest::addRow("many, all but the last") << 200'000 << 199'999 << -1 << Cache::All << 0;
    QTest::addRow("more than one read, all") << 1'300'000 << 1'300'000 << -1 << Cache::All << 0;
    // Pages no longer cached are read past the cache, into the memory as it
    // is; those still cached, and memory off a page's start, as before.
    QTest::addRow("a few, none cached") << 1000 << 1000 << -1 << Cache::None << 0;
    QTest::addRow("one unit and a record, none cached") << 74 << 74 << -1 << Cache::None << 0;
    QTest::addRow("many but the last, none cached") << 200'000 << 199'999 << -1 << Cache::None << 0;
    QTest::addRow("more than one read, none cached")
        << 1'300'000 << 1'300'000 << -1 << Cache::None << 0;
    QTest::addRow("more than one read, the first half cached")
        << 1'300'000 << 1'300'000 << -1 << Cache::FirstHalf << 0;
    QTest::addRow("more than one read, the second half cached")
        << 1'300'000 << 1'300'000 << -1 << Cache::SecondHalf << 0;
    QTest::addRow("many, none cached, memory off a page")
        << 200'000 << 200'000 << -1 << Cache::None << 8;
#ifdef Q_OS_UNIX // a file opened on Windows cannot be cut meanwhile
    QTest::addRow("many, cut early") << 200'000 << 200'000 << 3'000'000 << Cache::All << 0;
    QTest::addRow("many, cut within the last record")
        << 200'000 << 200'000 << 11'199'990 << Cache::All << 0;
    QTest::addRow("more than one read, cut in the second")
        << 1'300'000 << 1'300'000 << 70'000'000 << Cache::All << 0;
    QTest::addRow("a few, cut") << 1000 << 1000 << 5000 << Cache::All << 0;
    QTest::addRow("more than one read, cut in the second, none cached")
        << 1'300'000 << 1'300'000 << 70'000'000 << Cache::None << 0;
    QTest::addRow("many, cut at a unit, none cached")
        << 200'000 << 200'000 << 4096 * 700 << Cache::None << 0;
#endif
}

// A block read gives the records as they are in the file, in order; one
// that meets the end counts the whole records read and fails as reading
// them one by one would.
void TestRecordFile::blockRead()
{
    QFETCH(int, records);
    QFETCH(int, asked);
    QFETCH(int, cutTo);
    QFETCH(Cache, cache);
    QFETCH(int, misaligned);
    const QByteArray content = numberedRecords(records);
    const QString name = m_dir->path("f");
    writeBytes(name, content);
    const qint64 size = content.size();
    bool dropped = true;
    if (cache == Cache::None)
        dropped = dropFromPageCache(name, 0, size);
    else if (cache == Cache::FirstHalf)
        dropped = dropFromPageCache(name, size / 2, size);
    else if (cache == Cache::SecondHalf)
        dropped = dropFromPageCache(name, 0, size / 2);

    RecordFile f(RecordSize);
    f.assign(name);
    f.reset();
    QCOMPARE(f.fileSize(), records);
    if (cutTo >= 0)
        QVERIFY(QFile::resize(name, cutTo));
    // Fresh pages, as a loaded table has.
    const size_t bytes = size_t(asked) * RecordSize + size_t(misaligned);
    const pagememory::Block memory = pagememory::allocateBlock(bytes);
    QVERIFY(memory);
    char *const loaded = memory.get() + misaligned;
    qint64 done = -1;
    const QString message = raisedMessage([&] { f.read(loaded, asked, done); });
    const int whole = cutTo < 0 ? asked : cutTo / RecordSize;
    QCOMPARE(message, cutTo < 0 ? QString() : QStringLiteral("Read past end of file"));
    QCOMPARE(done, whole);
    QVERIFY(QByteArrayView(loaded, qsizetype(whole) * RecordSize) ==
            content.left(qsizetype(whole) * RecordSize));
    // Nothing is written past the file's end.
    const qsizetype end = std::min(qsizetype(asked) * RecordSize, cutTo < 0 ? size : cutTo);
    QVERIFY(std::all_of(loaded + end, loaded + qsizetype(asked) * RecordSize,
                        [](char c) { return c == 0; }));
    // The next record comes after them, or none.
    QByteArray next(RecordSize, '\0');
    if (asked < records) {
        f.read(next.data());
        QCOMPARE(next, content.mid(qsizetype(asked) * RecordSize, RecordSize));
    } else {
        QCOMPARE(raisedMessage([&] { f.read(next.data()); }),
                 QStringLiteral("Read past end of file"));
    }
    // Read past the cache, the pages stay out of it (but for the read-ahead
    // of the tail and the next record, up to 128 KB each, so only on larger
    // files). Under parallel test runs they were seen cached after all, now
    // and then, for a reason not yet found: the read is tried again, and a
    // probe that never reads past the cache fails every try.
    f.close();
    if (cache == Cache::None && !misaligned && cutTo < 0 && size > (1 << 20) && dropped &&
        takesDirectReads(m_dir->path())) {
        double share = cachedShare(name);
        for (int again = 0; share >= 0.5 && again < 3; ++again) {
            if (!dropFromPageCache(name, 0, size))
                continue;
            RecordFile g(RecordSize);
            g.assign(name);
            g.reset();
            qint64 read = -1;
            g.read(loaded, asked, read);
            share = cachedShare(name);
        }
        QVERIFY2(share < 0.5, qPrintable(QString::number(share)));
    }
}

#ifdef Q_OS_UNIX
// A save of many records over a file replaces it whole, and the old file's
// last handle is gone once the save returns.
void TestRecordFile::largeSaveLetsOldFileGo()
{
    const QString name = m_dir->path("f");
    writeBytes(name, numberedRecords(150'000));
    const QByteArray content = numberedRecords(200'000);
    RecordFile f(RecordSize);
    f.assign(name);
    f.rewrite();
    f.expectRecords(200'000);
    for (qsizetype at = 0; at < content.size(); at += 1000 * RecordSize)
        f.write(content.constData() + at, 1000);
    f.close();
    QVERIFY(readBytes(name) == content);
    const auto oldFileOpen = [&] {
        for (const QFileInfo &fd :
             QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
            if (fd.symLinkTarget().startsWith(m_dir->path()) &&
                fd.symLinkTarget().endsWith(" (deleted)"))
                return true;
        return false;
    };
    QVERIFY(!oldFileOpen());
}
#endif

// Builds `target` beside an existing file "existing" and returns the name
// to use; `holder` keeps a file open where the target asks for it.
static QString prepare(Target target, const TestFolder &dir, RecordFile &holder)
{
    const QString existing = dir.path("existing");
    writeBytes(existing, recordBytes(7));
    switch (target) {
    case Target::Missing:
        return dir.path("nothing");
    case Target::MissingFolder:
        return dir.path("no/such/file");
    case Target::EmptyName:
        return {};
    case Target::ReadOnly:
        // On Windows the read-only attribute.
        QFile::setPermissions(existing, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        return existing;
    case Target::Held:
        holder.assign(existing);
        holder.reset();
        return existing;
    case Target::Folder:
        return dir.path();
    case Target::Fifo:
        makeFifo(dir.path("fifo"));
        return dir.path("fifo");
    }
    return existing;
}

void TestRecordFile::targetErrors_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("message");
    const QString denied = QStringLiteral("Access denied");
    const QString invalid = QStringLiteral("Invalid filename");
    QTest::addRow("open a missing file") << Target::Missing << Operation::Open << "File not found";
    QTest::addRow("open in a missing folder")
        << Target::MissingFolder << Operation::Open << invalid;
    QTest::addRow("save in a missing folder")
        << Target::MissingFolder << Operation::Save << invalid;
    QTest::addRow("open an empty name") << Target::EmptyName << Operation::Open << invalid;
    QTest::addRow("open a read-only file") << Target::ReadOnly << Operation::Open << denied;
    QTest::addRow("save a read-only file") << Target::ReadOnly << Operation::Save << denied;
    QTest::addRow("open a file held open") << Target::Held << Operation::Open << denied;
    QTest::addRow("save a file held open") << Target::Held << Operation::Save << denied;
    QTest::addRow("open a folder") << Target::Folder << Operation::Open << denied;
    QTest::addRow("save onto a folder") << Target::Folder << Operation::Save << denied;
#ifdef Q_OS_UNIX
    QTest::addRow("open a FIFO: it cannot be counted")
        << Target::Fifo << Operation::Open << "Unknown Run-Time error : 087";
#endif
}

// The error, and nothing changed: the existing file and the folder as they were.
void TestRecordFile::targetErrors()
{
    QFETCH(Target, target);
    QFETCH(Operation, operation);
    QFETCH(QString, message);
    RecordFile holder(RecordSize);
    const QString name = prepare(target, *m_dir, holder);
    const QStringList before = m_dir->entries();
    bool inOut = false;
    RecordFile f(RecordSize);
    f.assign(name);
    QCOMPARE(raisedMessage(
                 [&] {
                     if (operation == Operation::Open) {
                         f.reset();
                         f.fileSize();
                     } else {
                         f.rewrite();
                         f.write(Blank);
                         f.close();
                     }
                 },
                 &inOut),
             message);
    QCOMPARE(inOut, !message.startsWith("Unknown"));
    holder.close(); // on Windows nobody else can even read it while held
    QCOMPARE(readBytes(m_dir->path("existing")), recordBytes(7));
    QCOMPARE(m_dir->entries(), before);
}

#ifdef Q_OS_UNIX
void TestRecordFile::diskFullOnDevice()
{
    bool inOut = true;
    QCOMPARE(raisedMessage([] { saveRecords("/dev/full", 1); }, &inOut),
             QStringLiteral("Unknown Run-Time error : 112"));
    QVERIFY(!inOut);
}
#endif

void TestRecordFile::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("budget");
    QTest::addRow("first write") << 3 << 0;
    QTest::addRow("part-way through a record") << 3 << 100;
    QTest::addRow("after several full buffers") << 60000 << 2500000;
}

void TestRecordFile::failedWriteKeepsOldFile()
{
    QFETCH(int, records);
    QFETCH(int, budget);
    const QByteArray old = recordBytes(1) + recordBytes(2);
    writeBytes(m_dir->path("cars"), old);
    const QStringList before = m_dir->entries();

    {
        const DiskFillsAfter full{size_t(budget)};
        QCOMPARE(raisedMessage([&] { saveRecords(m_dir->path("cars"), records); }),
                 QStringLiteral("Unknown Run-Time error : 112"));
    }

    QCOMPARE(readBytes(m_dir->path("cars")), old);
    QCOMPARE(m_dir->entries(), before);
    // The file is free again: the next save works.
    saveRecords(m_dir->path("cars"), records);
    QCOMPARE(QFileInfo(m_dir->path("cars")).size(), qint64(records) * RecordSize);
}

void TestRecordFile::unfinishedSaveChangesNothing()
{
    const QByteArray old = recordBytes(1);
    writeBytes(m_dir->path("cars"), old);
    {
        RecordFile f(RecordSize);
        f.assign(m_dir->path("cars"));
        f.rewrite();
        f.write(Blank);
        RecordFile g(RecordSize);
        g.assign(m_dir->path("new"));
        g.rewrite();
        g.write(Blank);
    } // neither closed: as when a row fails to convert
    QCOMPARE(readBytes(m_dir->path("cars")), old);
    QCOMPARE(m_dir->entries(), QStringList{"cars"});
}

#ifdef Q_OS_UNIX
void TestRecordFile::saveKeepsModeAndLinks()
{
    writeBytes(m_dir->path("real"), recordBytes(1));
    ::chmod(encoded(m_dir->path("real")).constData(), 0640);
    QVERIFY(QFile::link(m_dir->path("real"), m_dir->path("link")));
    QCOMPARE(
        ::link(encoded(m_dir->path("real")).constData(), encoded(m_dir->path("hard")).constData()),
        0);

    saveRecords(m_dir->path("link"), 2, 42); // through the symbolic link
    QVERIFY(QFileInfo(m_dir->path("link")).isSymLink());
    QCOMPARE(QFileInfo(m_dir->path("real")).size(), 2 * RecordSize);
    struct stat st
    {
    };
    QCOMPARE(::stat(encoded(m_dir->path("real")).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    // Written in place, so the hard link sees the new content too.
    QCOMPARE(readBytes(m_dir->path("hard")), readBytes(m_dir->path("real")));

    saveRecords(m_dir->path("fresh"), 1);
    QCOMPARE(QFileInfo(m_dir->path("fresh")).size(), RecordSize);
}
#endif

void TestRecordFile::lockReleasedOnClose()
{
    writeBytes(m_dir->path("cars"), recordBytes(1));
    {
        RecordFile f(RecordSize);
        f.assign(m_dir->path("cars"));
        f.reset();
        RecordFile g(RecordSize);
        g.assign(m_dir->path("cars"));
        QCOMPARE(raisedMessage([&] { g.reset(); }), QStringLiteral("Access denied"));
        f.close();
        QCOMPARE(raisedMessage([&] { g.reset(); }), QString());
    }
    RecordFile h(RecordSize);
    h.assign(m_dir->path("cars"));
    QCOMPARE(raisedMessage([&] { h.reset(); }), QString());
}

void TestRecordFile::outOfFileHandles()
{
#ifdef Q_OS_UNIX
    // The process may open no more files: Open says so with its own code,
    // and opens again once it may.
    writeBytes(m_dir->path("cars"), recordBytes(1));
    RecordFile f(RecordSize);
    f.assign(m_dir->path("cars"));
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // The lowest free descriptor is the one the next open would get.
    const int next = ::dup(0);
    QVERIFY(next >= 0);
    ::close(next);
    rlimit none = before;
    none.rlim_cur = rlim_t(next);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);
    int code = 0;
    QString message;
    try {
        f.reset();
    } catch (const EInOutError &e) {
        code = e.errorCode();
        message = e.message();
    }
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &before), 0);
    QCOMPARE(message, QStringLiteral("Too many open files"));
    QCOMPARE(code, 4);
    QCOMPARE(raisedMessage([&] { f.reset(); }), QString());
#else
    QSKIP("the handles a Windows process may open are not limited this way");
#endif
}

QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_fileio.moc"
