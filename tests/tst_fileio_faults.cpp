#include "filefixtures.h"
#include "savefixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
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

} // namespace

enum class Kind { NewFile, Replaced, ReplacedNamed, InPlace, InPlaceCopyInCache };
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
    if (kind == Kind::InPlaceCopyInCache)
        immutable.emplace(folder);
    return cars;
}

void TestSaveFaults::failingSync_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<SyncOf>("place");
    // A copy that cannot be synced beside the file is tried in the cache
    // folder, on this same disk: that one must fail too.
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
        QCOMPARE(failing.failures(), everyTime ? 2 : 1);
    }
    QCOMPARE(readBytes(cars), kind == Kind::NewFile ? QByteArray("<missing>") : old);
    QCOMPARE(entries(dir.path("cars")), before);
    QCOMPARE(entries(cacheFolder()), QStringList());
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
    QTest::addRow("the copy in the cache folder") << Kind::InPlaceCopyInCache;
}

void TestSaveFaults::oldContentCannotBePutBack()
{
    QFETCH(Kind, kind);
    if (kind == Kind::InPlaceCopyInCache && ::geteuid() != 0)
        SKIP_OUTSIDE_CI("needs root, to make a folder immutable");
    TestFolder dir;
    const QByteArray old = table(20000, 1);
    std::optional<ImmutableFolder> immutable;
    const QString cars = makeTarget(dir, kind, old, immutable);
    if (immutable && !immutable->isSet())
        QSKIP("this file system cannot make a folder immutable");
    const QString copy = kind == Kind::InPlace ? dir.path("cars/cars.before-save")
                                               : cacheFolder() + "/cars.before-save";

    {
        const FailingSync failing(SyncOf::FileInPlace, true);
        QCOMPARE(save(cars, table(30000, 2)),
                 "Unknown Run-Time error : 162\rThe old content could not be written back: "
                 "it is kept in " +
                     copy);
    }
    QCOMPARE(readBytes(copy), old);

    // A later save keeps that copy: it may be the only old content left.
    const QByteArray fresh = table(100, 3);
    QCOMPARE(save(cars, fresh), QString());
    QCOMPARE(readBytes(cars), fresh);
    QCOMPARE(readBytes(copy), old);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestSaveFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileio_faults.moc"
