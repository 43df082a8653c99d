#include "filefixtures.h"
#include "fileio/recordfile.h"
#include "raisedmessage.h"
#include "savefixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <acl/libacl.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace testsupport;

namespace {

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// `count` cars; `tag` tells one table from another.
QByteArray table(int count, int tag)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * TElem::Size);
    for (int i = 0; i < count; ++i)
        bytes += record("car", tag, i);
    return bytes;
}

void writeRecords(RecordFile &f, const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size(); at += TElem::Size)
        f.write(bytes.constData() + at);
}

// Saves `bytes` as the program does; returns the message raised, or "".
QString save(const QString &name, const QByteArray &bytes)
{
    return raisedMessage([&] {
        RecordFile f(TElem::Size);
        f.assign(name);
        f.rewrite();
        f.expectRecords(bytes.size() / TElem::Size);
        writeRecords(f, bytes);
        f.close();
    });
}

QString open(const QString &name)
{
    return raisedMessage([&] {
        RecordFile f(TElem::Size);
        f.assign(name);
        f.reset();
        f.fileSize();
    });
}

ino_t inode(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(encoded(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Another run of this program, saving `table(records, tag)` to a file and
// stopping after `pauseAfter` records until told to go on.
class SavingChild
{
public:
    struct Options
    {
        QString path;
        int records = 0;
        int pauseAfter = 0;
        int tag = 0;
        bool named = false; // refuse nameless temporary files
        bool asNobody = false;
    };

    explicit SavingChild(const Options &o)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {"--child", o.path, QString::number(o.records),
                         QString::number(o.pauseAfter), QString::number(o.tag),
                         o.named ? "named" : "nameless", o.asNobody ? "nobody" : "self"});
    }
    ~SavingChild()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    Q_DISABLE_COPY_MOVE(SavingChild)

    // The next line it prints, or "<no answer>" after a generous deadline.
    QByteArray line()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                return "<no answer>";
        }
        return m_process.readLine().trimmed();
    }
    void goOn() { m_process.write("go\n"); }
    bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess m_process;
};

int childSave(char **argv)
{
    const QString path = QString::fromLocal8Bit(argv[0]);
    const int records = atoi(argv[1]);
    const int pauseAfter = atoi(argv[2]);
    const QByteArray bytes = table(records, atoi(argv[3]));
    std::optional<NoNamelessFiles> named;
    if (qstrcmp(argv[4], "named") == 0)
        named.emplace();
    if (qstrcmp(argv[5], "nobody") == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(NoGroup) != 0 || ::setuid(Nobody) != 0))
        return 2;
    const QString message = raisedMessage([&] {
        RecordFile f(TElem::Size);
        f.assign(path);
        f.rewrite();
        writeRecords(f, bytes.left(qsizetype(pauseAfter) * TElem::Size));
        std::puts("paused");
        std::fflush(stdout);
        char answer[16];
        if (!std::fgets(answer, sizeof answer, stdin))
            return;
        writeRecords(f, bytes.mid(qsizetype(pauseAfter) * TElem::Size));
        f.close();
    });
    std::printf("done:%s\n", message.toLocal8Bit().constData());
    return 0;
}

} // namespace

enum class Target { Ordinary, OrdinaryNamed, HardLinked, UnwritableFolder, OtherUsersFile };
enum class Failure { DiskFills, NoRoomForNewSize, LeftUnfinished, None };
enum class Holding { Reading, WritingThroughHardLink };
Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Holding)

// What a save leaves when it fails, is killed, or meets other programs.
class TestSaveSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void killedSave_data();
    void killedSave();
    void hardLinkedTarget_data();
    void hardLinkedTarget();
    void keepsAclAndAttributes();
    void plantedLinks_data();
    void plantedLinks();
    void heldOpenByAnotherProcess_data();
    void heldOpenByAnotherProcess();
    void twoSavesToOneNewName_data();
    void twoSavesToOneNewName();

private:
    QString cacheFolder() const { return m_cacheHome.path() + "/cartable"; }

    QTemporaryDir m_cacheHome;
};

void TestSaveSafety::initTestCase()
{
    QVERIFY(m_cacheHome.isValid());
    // Copies that cannot go beside their file go here, not into ~/.cache.
    qputenv("XDG_CACHE_HOME", encoded(m_cacheHome.path()));
}

void TestSaveSafety::cleanup()
{
    QDir(cacheFolder()).removeRecursively();
}

void TestSaveSafety::killedSave_data()
{
    QTest::addColumn<Target>("target");
    QTest::addRow("ordinary") << Target::Ordinary;
    QTest::addRow("ordinary, no nameless files") << Target::OrdinaryNamed;
    QTest::addRow("in place: hard-linked") << Target::HardLinked;
    QTest::addRow("in place: folder not writable") << Target::UnwritableFolder;
    QTest::addRow("in place: another user's group-writable file") << Target::OtherUsersFile;
}

void TestSaveSafety::killedSave()
{
    QFETCH(Target, target);
    const bool root = ::geteuid() == 0;
    if ((target == Target::UnwritableFolder || target == Target::OtherUsersFile) && !root)
        QSKIP("needs root: an immutable folder, or another user to save as");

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
    std::optional<ImmutableFolder> immutable;
    if (target == Target::UnwritableFolder) {
        immutable.emplace(folder);
        if (!immutable->isSet())
            QSKIP("this file system cannot make a folder immutable");
    }
    const QStringList before = entries(folder);

    {
        SavingChild child({cars, 100000, 50000, 2, target == Target::OrdinaryNamed,
                           target == Target::OtherUsersFile});
        QCOMPARE(child.line(), QByteArray("paused"));
        QVERIFY(child.kill());
    }

    const QStringList left = entries(folder);
    QStringList rest = left;
    switch (target) {
    case Target::Ordinary:
        QCOMPARE(readBytes(cars), old);
        QCOMPARE(left, before);
        break;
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
    QCOMPARE(entries(folder), target == Target::OrdinaryNamed ? before : left);
    if (target == Target::UnwritableFolder)
        QCOMPARE(entries(cacheFolder()), QStringList{"cars.before-save"});
}

void TestSaveSafety::hardLinkedTarget_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("newRows");
    QTest::addColumn<QString>("message");
    QTest::addRow("the disk fills as the table grows, size untold")
        << Failure::DiskFills << 40000 << "Unknown Run-Time error : 112";
    // Told its size, the save takes the space before the file or a copy
    // is touched.
    QTest::addRow("no room for the new size, found first")
        << Failure::NoRoomForNewSize << 40000 << "Unknown Run-Time error : 112";
    QTest::addRow("a save left unfinished after it wrote")
        << Failure::LeftUnfinished << 19000 << "";
    QTest::addRow("no room beside it for the copy") << Failure::None << 20000 << "";
}

void TestSaveSafety::hardLinkedTarget()
{
    QFETCH(Failure, failure);
    QFETCH(int, newRows);
    QFETCH(QString, message);
    TestFolder dir;
    const QString folder = dir.path("disk");
    const SmallDisk disk(folder);
    if (!disk.isMounted() && (failure == Failure::None || failure == Failure::NoRoomForNewSize))
        QSKIP("needs a small tmpfs, which this system does not let us mount");
    const QString cars = folder + "/cars";
    const QString hard = folder + "/hard";
    const QByteArray old = table(20000, 1);
    QCOMPARE(save(cars, old), QString());
    QCOMPARE(::link(encoded(cars).constData(), encoded(hard).constData()), 0);
    const ino_t node = inode(cars);
    const QByteArray next = table(newRows, 2);

    {
        // Without a small disk, writes start failing part-way.
        std::optional<DiskFillsAfter> full;
        if (!disk.isMounted())
            full.emplace(1500000);
        RecordFile f(TElem::Size);
        f.assign(cars);
        bool wrote = false;
        QCOMPARE(raisedMessage([&] {
                     f.rewrite();
                     // Save tells its size; untold, the disk fills part-way
                     // and the old content is written back.
                     if (failure != Failure::DiskFills)
                         f.expectRecords(newRows);
                     wrote = true;
                     writeRecords(f, next);
                     if (failure != Failure::LeftUnfinished)
                         f.close();
                 }),
                 message);
        if (failure == Failure::NoRoomForNewSize)
            QVERIFY2(!wrote, "the full disk is found before anything is written");
    } // an unfinished save is dropped here

    const QByteArray expected = failure == Failure::None ? next : old;
    QCOMPARE(readBytes(cars), expected);
    QCOMPARE(readBytes(hard), expected);
    QCOMPARE(inode(cars), node);
    QCOMPARE(inode(hard), node);
    QCOMPARE(entries(folder), (QStringList{"cars", "hard"}));
    QCOMPARE(entries(cacheFolder()), QStringList());
}

void TestSaveSafety::keepsAclAndAttributes()
{
    TestFolder dir;
    const QString cars = dir.path("cars");
    writeBytes(cars, table(3, 1));
    const QByteArray path = encoded(cars);
    acl_t acl = acl_from_text("u::rw-,u:nobody:rw-,g::r--,m::rw-,o::---");
    QVERIFY(acl);
    const int aclSet = acl_set_file(path.constData(), ACL_TYPE_ACCESS, acl);
    acl_free(acl);
    if (aclSet != 0 && (errno == ENOTSUP || errno == ENOSYS))
        QSKIP("this file system keeps no ACLs");
    QCOMPARE(aclSet, 0);
    if (::setxattr(path.constData(), "user.note", "blue", 4, 0) != 0 && errno == ENOTSUP)
        QSKIP("this file system keeps no user extended attributes");
    if (::geteuid() == 0)
        QCOMPARE(::chown(path.constData(), Nobody, NoGroup), 0);

    const auto aclText = [&] {
        acl_t now = acl_get_file(path.constData(), ACL_TYPE_ACCESS);
        char *text = acl_to_any_text(now, nullptr, ',', 0);
        const QByteArray result(text);
        acl_free(text);
        acl_free(now);
        return result;
    };
    struct stat before
    {
    };
    QCOMPARE(::stat(path.constData(), &before), 0);
    const QByteArray aclBefore = aclText();

    const QByteArray fresh = table(5, 2);
    QCOMPARE(save(cars, fresh), QString());
    QCOMPARE(readBytes(cars), fresh);
    struct stat after
    {
    };
    QCOMPARE(::stat(path.constData(), &after), 0);
    QVERIFY(after.st_ino != before.st_ino); // a new file, not the old one rewritten
    QCOMPARE(aclText(), aclBefore);
    // The group bits are the ACL's mask, so they must not change either.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    char note[16] = {};
    QCOMPARE(::getxattr(path.constData(), "user.note", note, sizeof note), ssize_t(4));
    QCOMPARE(QByteArray(note), QByteArray("blue"));
}

void TestSaveSafety::plantedLinks_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<uint>("linkOwner");
    QTest::addColumn<bool>("linkToFolder");
    QTest::addColumn<bool>("followed");
    QTest::addRow("another user's link in a sticky folder")
        << 01777 << 0u << uint(Nobody) << false << false;
    QTest::addRow("another user's link to a folder, in a sticky folder")
        << 01777 << 0u << uint(Nobody) << true << false;
    QTest::addRow("our own link in a sticky folder") << 01777 << 0u << 0u << false << true;
    QTest::addRow("the folder owner's link in a sticky folder")
        << 01777 << uint(Nobody) << uint(Nobody) << false << true;
    QTest::addRow("another user's link in a folder that is not sticky")
        << 0777 << 0u << uint(Nobody) << false << true;
}

void TestSaveSafety::plantedLinks()
{
    QFETCH(int, folderMode);
    QFETCH(uint, folderOwner);
    QFETCH(uint, linkOwner);
    QFETCH(bool, linkToFolder);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("needs root, to give links and folders to another user");

    TestFolder dir;
    const QString shared = dir.path("shared");
    const QString elsewhere = dir.path("elsewhere");
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(elsewhere));
    const QString secret = elsewhere + "/secret";
    const QByteArray old = table(2, 1);
    writeBytes(secret, old);
    QCOMPARE(::chmod(encoded(secret).constData(), 0600), 0);
    QCOMPARE(::chmod(encoded(shared).constData(), mode_t(folderMode)), 0);
    QCOMPARE(::chown(encoded(shared).constData(), folderOwner, gid_t(-1)), 0);
    const QString link = shared + (linkToFolder ? "/sub" : "/cars");
    QVERIFY(QFile::link(linkToFolder ? elsewhere : secret, link));
    QCOMPARE(::lchown(encoded(link).constData(), linkOwner, gid_t(-1)), 0);
    const QString name = linkToFolder ? link + "/secret" : link;
    const QStringList before = entries(shared);

    const QByteArray fresh = table(3, 2);
    if (followed) {
        QCOMPARE(open(name), QString());
        QCOMPARE(save(name, fresh), QString());
        QCOMPARE(readBytes(secret), fresh);
    } else {
        QCOMPARE(open(name), QStringLiteral("Access denied"));
        QCOMPARE(save(name, fresh), QStringLiteral("Access denied"));
        QCOMPARE(readBytes(secret), old);
    }
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(entries(shared), before);
    QCOMPARE(entries(elsewhere), QStringList{"secret"});
}

void TestSaveSafety::heldOpenByAnotherProcess_data()
{
    QTest::addColumn<Holding>("holding");
    QTest::addRow("read by another program") << Holding::Reading;
    QTest::addRow("written by another program through a hard link")
        << Holding::WritingThroughHardLink;
}

void TestSaveSafety::heldOpenByAnotherProcess()
{
    QFETCH(Holding, holding);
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

    // It takes no lock: only the open itself tells.
    QProcess other;
    const QString redirect = holding == Holding::Reading ? "3<" : "3>>";
    other.start("sh", {"-c", "exec " + redirect + "\"$1\" && echo open && read line", "sh", held});
    QVERIFY(other.waitForReadyRead(30000));
    QCOMPARE(other.readAll(), QByteArray("open\n"));

    QCOMPARE(open(cars), QStringLiteral("Access denied"));
    QCOMPARE(save(cars, table(5, 2)), QStringLiteral("Access denied"));
    QCOMPARE(readBytes(cars), old);
    QCOMPARE(dir.entries(), before);

    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(30000));
    QCOMPARE(open(cars), QString());
    QCOMPARE(save(cars, table(5, 2)), QString());
    QCOMPARE(readBytes(held), table(5, 2));
}

void TestSaveSafety::twoSavesToOneNewName_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("otherFinishesFirst");
    QTest::addRow("we finish first") << false << false;
    QTest::addRow("the other program finishes first") << false << true;
    QTest::addRow("we finish first, no nameless files") << true << false;
    QTest::addRow("the other finishes first, no nameless files") << true << true;
}

void TestSaveSafety::twoSavesToOneNewName()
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
    std::optional<NoNamelessFiles> noNameless;
    if (named)
        noNameless.emplace();
    RecordFile f(TElem::Size);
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
        QCOMPARE(other.line(), "done:" + denied.toLatin1());
        QCOMPARE(readBytes(cars), ours);
    }
    QCOMPARE(dir.entries(), QStringList{"cars"});
}

int main(int argc, char **argv)
{
    if (argc == 8 && qstrcmp(argv[1], "--child") == 0)
        return childSave(argv + 2);
    QCoreApplication app(argc, argv);
    TestSaveSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savesafety.moc"
