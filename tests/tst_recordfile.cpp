/*
 * Checks how CarFile counts, reads and saves files of fixed 56-byte records, and what stays on
 * disk when an operation is refused or breaks off. Reading goes assign, reset, read; saving goes
 * assign, rewrite, write, close, and new content may appear under the chosen name only once close
 * has succeeded. Failures are compared by the text that raisedMessage returns, which is empty when
 * nothing was raised. Regular files are built in a temporary folder that is renewed before each
 * run, so the tests do not depend on each other's order.
 */
#include "filefixtures.h"
#include "fileio/posixfile.h"
#include "records/carfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// If a step raises, the error passes to the caller and close() is skipped, so f is then cleaned up
// by its destructor alone. The failed-write tests rely on this path.
void saveRecords(const QString &name, int count, int horsepower = 1)
{
    CarFile f;
    f.assign(name);
    f.rewrite();
    for (int i = 0; i < count; ++i) {
        TElem e;
        e.Horsepower = horsepower;
        f.write(e);
    }
    f.close();
}

} // namespace

class TestRecordFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row as well as before each plain test. Assigning the new
    // folder destroys the previous QTemporaryDir, which deletes its files.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void recordCount_data();
    void recordCount();
    void overlongLengthByte();
    void openErrors_data();
    void openErrors();
    void saveErrors_data();
    void saveErrors();
    void diskFullOnDevice();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void unfinishedSaveChangesNothing();
    void saveKeepsModeAndLinks();
    void lockReleasedOnClose();

private:
    QString path(const char *name) const { return m_dir->filePath(QString::fromLatin1(name)); }
    // Hidden entries are included so that a temporary file left behind under a dot name would also
    // show up in the comparisons. The list comes sorted by name, so two snapshots can be compared
    // directly.
    QStringList folderEntries() const
    {
        return QDir(m_dir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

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
    // Whole records are added until there are enough bytes, then the surplus is cut off. For 100
    // bytes, two records make 112, and cutting leaves record 0 and a 44-byte tail of record 1.
    for (int i = 0; content.size() < bytes; ++i)
        content += record("car" + QByteArray::number(i), i);
    writeBytes(path("f"), content.left(bytes));

    CarFile f;
    f.assign(path("f"));
    f.reset();
    QCOMPARE(f.fileSize(), records);
    for (int i = 0; i < records; ++i)
        QCOMPARE(f.read().Horsepower, i);
    // Reading past the count touches the tail and fails.
    QCOMPARE(raisedMessage([&] { f.read(); }), QStringLiteral("Read past end of file"));
}

void TestRecordFile::overlongLengthByte()
{
    QByteArray bytes = record("", 0);
    // A text field is a length byte followed by its characters. Lengths of 255, 200 and 8 exceed
    // the room for 30, 7 and 7 characters, and reading has to cap them instead of running into the
    // next field or past the record.
    bytes[0] = char(255);
    bytes.replace(1, 30, QByteArray(30, 'M'));
    bytes[40] = char(200);
    bytes.replace(41, 7, "1234567");
    bytes[48] = char(8);
    writeBytes(path("f"), bytes);

    CarFile f;
    f.assign(path("f"));
    f.reset();
    const TElem e = f.read();
    QCOMPARE(e.MakeModel.text().toByteArray(), QByteArray(30, 'M'));
    QCOMPARE(e.Colour.text().toByteArray(), QByteArray("1234567"));
    QCOMPARE(e.Plate.text().size(), 7);
}

// Each case names a situation the test builds before the operation.
void TestRecordFile::openErrors_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::addRow("missing file") << "missing"
                                  << "File not found";
    QTest::addRow("missing folder") << "missing folder"
                                    << "Invalid filename";
    QTest::addRow("empty name") << "empty name"
                                << "Invalid filename";
    QTest::addRow("read-only file") << "read-only"
                                    << "Access denied";
    QTest::addRow("held by a second open") << "held"
                                           << "Access denied";
    QTest::addRow("folder as the name") << "folder"
                                        << "Access denied";
    QTest::addRow("FIFO cannot be counted") << "fifo"
                                            << "Unknown Run-Time error : 087";
}

// Builds `situation` and returns the file name to use.
static QString prepare(const QString &situation, const QString &dir, CarFile &holder)
{
    const QString existing = dir + "/existing";
    QFile::remove(existing);
    writeBytes(existing, record("old", 7));
    if (situation == "missing")
        return dir + "/nothing";
    if (situation == "missing folder")
        return dir + "/no/such/file";
    if (situation == "empty name")
        return {};
    if (situation == "read-only") {
        ::chmod(QFile::encodeName(existing).constData(), 0444);
        return existing;
    }
    if (situation == "held") {
        // The holder belongs to the caller, so the file stays open after this function returns and
        // until the test ends. An open for reading is enough to refuse both a second reset and a
        // rewrite.
        holder.assign(existing);
        holder.reset();
        return existing;
    }
    if (situation == "folder")
        return dir;
    if (situation == "fifo") {
        ::mkfifo(QFile::encodeName(dir + "/fifo").constData(), 0644);
        return dir + "/fifo";
    }
    return existing;
}

void TestRecordFile::openErrors()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    CarFile holder;
    const QString name = prepare(situation, m_dir->path(), holder);
    // Starts as the opposite of what the known messages expect, so raisedMessage has to set it for
    // those rows to pass. Only texts starting with "Unknown" expect false.
    bool inOut = false;
    CarFile f;
    f.assign(name);
    QCOMPARE(raisedMessage(
                 [&] {
                     f.reset();
                     // Reached only if reset() raises nothing; the row's message may come from
                     // either call.
                     f.fileSize();
                 },
                 &inOut),
             message);
    QCOMPARE(inOut, !message.startsWith("Unknown"));
}

void TestRecordFile::saveErrors_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::addRow("missing folder") << "missing folder"
                                    << "Invalid filename";
    QTest::addRow("read-only file") << "read-only"
                                    << "Access denied";
    QTest::addRow("held by a second open") << "held"
                                           << "Access denied";
    QTest::addRow("folder as the name") << "folder"
                                        << "Access denied";
}

void TestRecordFile::saveErrors()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    CarFile holder;
    const QString name = prepare(situation, m_dir->path(), holder);
    // Taken after prepare(), so the files it builds belong to the expected state and only
    // leftovers of the refused save would differ.
    const QStringList before = folderEntries();
    CarFile f;
    f.assign(name);
    QCOMPARE(raisedMessage([&] {
                 f.rewrite();
                 f.write(TElem());
                 f.close();
             }),
             message);
    QCOMPARE(readBytes(path("existing")), record("old", 7));
    QCOMPARE(folderEntries(), before);
}

void TestRecordFile::diskFullOnDevice()
{
    // Starts true so that the final check proves the flag was cleared. On Linux, writing to
    // /dev/full fails with "no space left on device".
    bool inOut = true;
    QCOMPARE(raisedMessage([] { saveRecords("/dev/full", 1); }, &inOut),
             QStringLiteral("Unknown Run-Time error : 112"));
    QVERIFY(!inOut);
}

void TestRecordFile::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("budget");
    QTest::addRow("first write") << 3 << 0;
    // Three records take 168 bytes; 100 are enough for the first and 44 bytes of the second.
    QTest::addRow("part-way through a record") << 3 << 100;
    // 60000 records take 3,360,000 bytes, so the failure comes after some 44,600 records, when
    // much of the data has already been written.
    QTest::addRow("after several full buffers") << 60000 << 2500000;
}

void TestRecordFile::failedWriteKeepsOldFile()
{
    QFETCH(int, records);
    QFETCH(int, budget);
    const QByteArray old = record("old", 1) + record("older", 2);
    writeBytes(path("cars"), old);
    const QStringList before = folderEntries();

    {
        // Confined to this block so that the simulated full disk ends before the later save, which
        // must succeed.
        const DiskFillsAfter full{size_t(budget)};
        QCOMPARE(raisedMessage([&] { saveRecords(path("cars"), records); }),
                 QStringLiteral("Unknown Run-Time error : 112"));
    }

    QCOMPARE(readBytes(path("cars")), old);
    QCOMPARE(folderEntries(), before);
    // The file is free again: the next save works.
    saveRecords(path("cars"), records);
    QCOMPARE(QFileInfo(path("cars")).size(), qint64(records) * TElem::Size);
}

void TestRecordFile::unfinishedSaveChangesNothing()
{
    const QByteArray old = record("old", 1);
    writeBytes(path("cars"), old);
    {
        CarFile f;
        f.assign(path("cars"));
        f.rewrite();
        f.write(TElem());
        CarFile g;
        g.assign(path("new"));
        g.rewrite();
        g.write(TElem());
    } // neither closed: as when a row fails to convert
    QCOMPARE(readBytes(path("cars")), old);
    // The first save had an old file to keep, the second had none: "new" must not exist at all,
    // not even empty.
    QCOMPARE(folderEntries(), QStringList{"cars"});
}

void TestRecordFile::saveKeepsModeAndLinks()
{
    writeBytes(path("real"), record("old", 1));
    ::chmod(QFile::encodeName(path("real")).constData(), 0640);
    QVERIFY(QFile::link(path("real"), path("link")));
    // A second name for the same inode. Had the save put a new file in place of the old one, this
    // name would still show the old 56 bytes while "real" has 112.
    QCOMPARE(::link(QFile::encodeName(path("real")).constData(),
                    QFile::encodeName(path("hard")).constData()),
             0);

    saveRecords(path("link"), 2, 42); // through the symbolic link
    QVERIFY(QFileInfo(path("link")).isSymLink());
    QCOMPARE(QFileInfo(path("real")).size(), 2 * TElem::Size);
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path("real")).constData(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission bits, including
    // set-id and sticky.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    // Written in place, so the hard link sees the new content too.
    QCOMPARE(readBytes(path("hard")), readBytes(path("real")));

    // With no earlier file to write into, a save has to create one.
    saveRecords(path("fresh"), 1);
    QCOMPARE(QFileInfo(path("fresh")).size(), TElem::Size);
}

void TestRecordFile::lockReleasedOnClose()
{
    writeBytes(path("cars"), record("a", 1));
    {
        CarFile f;
        f.assign(path("cars"));
        f.reset();
        CarFile g;
        g.assign(path("cars"));
        // Both objects live in one process, so the lock must also work between two opens of the
        // same process, which classic per-process fcntl locks would not do.
        QCOMPARE(raisedMessage([&] { g.reset(); }), QStringLiteral("Access denied"));
        f.close();
        // The same g is used again, so a refused reset() must leave the object able to try once
        // more. It is not closed here: h succeeding below shows that the destructor gives up the
        // lock too.
        QCOMPARE(raisedMessage([&] { g.reset(); }), QString());
    }
    CarFile h;
    h.assign(path("cars"));
    QCOMPARE(raisedMessage([&] { h.reset(); }), QString());
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
