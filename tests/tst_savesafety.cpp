/*
 * Tests what a save leaves on disk when it is killed, runs out of space, races with another save,
 * or meets links, other users' files and files held open. The usual course is to build a target in
 * a TestFolder, list the folder, save, and then compare content, inode and remaining names. Where
 * a second saving process is needed, SavingChild starts this same program with --child; main hands
 * over to childSave, and the two keep in step through lines on stdin and stdout. All tests share
 * one private cache folder, which cleanup empties.
 */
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

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

// The numbers Linux systems commonly give the user and group without rights; using them directly
// needs no look-up in the user database.
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// The user is changed last, because a process that has given up root may no longer change its
// groups. Returns false at the first step that fails, as the first one does when the caller is not
// root. There is no way back, so only a separate process may call this.
bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(NoGroup) == 0 && ::setuid(Nobody) == 0;
}

// Opens a file for reading and asks for its size; returns the message of the error raised, or an
// empty string if there was none.
QString open(const QString &name)
{
    return raisedMessage([&] {
        RecordFile f(TElem::Size);
        f.assign(name);
        f.reset();
        f.fileSize();
    });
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
        // May equal `records`: the child then writes the whole table before it pauses, and only
        // close() is left to do.
        int pauseAfter = 0;
        int tag = 0;
        bool named = false; // refuse nameless temporary files
        bool asNobody = false;
    };

    explicit SavingChild(const Options &o)
    {
        // Errors go straight to the test's own error output, so that stdout carries nothing but
        // the lines the two processes exchange.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The order must match what childSave reads, and the count must match the check in main:
        // the program, --child and six values make 8.
        m_process.start(QCoreApplication::applicationFilePath(),
                        {"--child", o.path, QString::number(o.records),
                         QString::number(o.pauseAfter), QString::number(o.tag),
                         o.named ? "named" : "nameless", o.asNobody ? "nobody" : "self"});
    }
    // Waits after the kill so that the child is gone before the test removes the folder it was
    // saving to.
    ~SavingChild()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    Q_DISABLE_COPY_MOVE(SavingChild)

    // The next line it prints, or "<no answer>" after a generous deadline.
    QByteArray line()
    {
        // Data can arrive in pieces, so this waits until a whole line is there. A child that ends
        // without printing one also gives "<no answer>".
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                return "<no answer>";
        }
        return m_process.readLine().trimmed();
    }
    // QProcess buffers what is written, so follow this with line(), whose waiting also sends it.
    // The child accepts whatever line it gets.
    void goOn() { m_process.write("go\n"); }
    // True only if the signal ended the child. Had it finished by itself, the exit would be a
    // normal one and the test would prove nothing about a killed save.
    bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess m_process;
};

// The child's side: saves part of the table, prints "paused", waits for a line, saves the rest and
// prints "done:" with the error message, which is empty after success. argv starts at the path,
// since main skips the program name and --child.
int childSave(char **argv)
{
    const QString path = QString::fromLocal8Bit(argv[0]);
    const int records = atoi(argv[1]);
    const int pauseAfter = atoi(argv[2]);
    const QByteArray bytes = table(records, atoi(argv[3]));
    // Kept in an optional so that it is in force, when asked for, until this function returns.
    std::optional<NoNamelessFiles> named;
    if (qstrcmp(argv[4], "named") == 0)
        named.emplace();
    // The rights are dropped before the target is touched, so the whole save runs as the other
    // user. On failure nothing is printed, and the parent sees "<no answer>".
    if (qstrcmp(argv[5], "nobody") == 0 && !becomeNobody())
        return 2;
    const QString message = raisedMessage([&] {
        RecordFile f(TElem::Size);
        f.assign(path);
        f.rewrite();
        writeRecords(f, bytes.left(qsizetype(pauseAfter) * TElem::Size));
        std::puts("paused");
        // Output to a pipe is buffered; without the flush the parent would wait for "paused" while
        // this process waits for the parent.
        std::fflush(stdout);
        char answer[16];
        // If stdin is closed instead of answered, the function leaves without close() and the save
        // stays unfinished.
        if (!std::fgets(answer, sizeof answer, stdin))
            return;
        writeRecords(f, bytes.mid(qsizetype(pauseAfter) * TElem::Size));
        f.close();
    });
    std::printf("done:%s\n", message.toLocal8Bit().constData());
    return 0;
}

} // namespace

// The first two can be replaced by a new file; the others have to be written in place, with a copy
// of the old content kept meanwhile.
enum class Target { Ordinary, OrdinaryNamed, HardLinked, UnwritableFolder, OtherUsersFile };
enum class Failure { DiskFills, NoRoomForNewSize, LeftUnfinished, None };
enum class Holding { Reading, WritingThroughHardLink };
// Things the kernel takes from a file when it is written, so that a save has to put them back.
enum class Cleared { SetGid, Capability };
// Qt Test can carry an enum in a data column only if it is a known metatype. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(Cleared)
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Holding)

// What a save leaves when it fails, is killed, or meets other programs.
class TestSaveSafety : public QObject
{
    Q_OBJECT

private slots:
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
    void leftoversAreOursAlone_data();
    void leftoversAreOursAlone();
    void writeClearedAttributes_data();
    void writeClearedAttributes();
    void pipeWithSlowReader_data();
    void pipeWithSlowReader();
    void noSkipsUnderCi_data();
    void noSkipsUnderCi();

private:
    QString cacheFolder() const { return m_cache.folder(); }

    // A save puts its copy of the old content in this folder when there is no place for it beside
    // the file.
    PrivateCache m_cache;
};

// Qt Test calls this after every row, not just after every function, so no row finds a copy left
// by the one before.
void TestSaveSafety::cleanup()
{
    m_cache.empty();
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

// Kills a child half-way through saving 100000 records over an old table of 60000. A replaced file
// must still be the old one; a file written in place may be spoilt, but then its old content must
// be found in a copy.
void TestSaveSafety::killedSave()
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
        // The child, as nobody, may write this file through its group but could not give a new
        // file to root, so replacing it would change its owner. That is why it is written in
        // place.
        QCOMPARE(::chown(encoded(cars).constData(), 0, NoGroup), 0);
        QCOMPARE(::chmod(encoded(cars).constData(), 0664), 0);
    }
    // Declared after `dir`, so it is destroyed first, before the test folder goes.
    std::optional<ImmutableFolder> immutable;
    if (target == Target::UnwritableFolder) {
        // Set only after the file exists: names can no longer be added to or removed from an
        // immutable folder, though the file in it can still be written.
        immutable.emplace(folder);
        if (!immutable->isSet())
            QSKIP("this file system cannot make a folder immutable");
    }
    const QStringList before = entries(folder);

    {
        SavingChild child({cars, 100000, 50000, 2, target == Target::OrdinaryNamed,
                           target == Target::OtherUsersFile});
        // The kill must come after this line, so that it hits a save that has begun and cannot
        // finish.
        QCOMPARE(child.line(), QByteArray("paused"));
        QVERIFY(child.kill());
    }

    const QStringList left = entries(folder);
    QStringList rest = left;
    switch (target) {
    // A nameless temporary file disappears with the process that held it, so the folder looks
    // untouched.
    case Target::Ordinary:
        QCOMPARE(readBytes(cars), old);
        QCOMPARE(left, before);
        break;
    // A temporary file with a name outlives its process. The dot puts it first in the list, before
    // "cars".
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
    // The folder takes no new names, so the copy has to be in the cache folder.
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
    // With 19000 rows the new table is shorter than the old one of 20000, so bringing the old one
    // back has to restore the length too.
    QTest::addRow("a save left unfinished after it wrote")
        << Failure::LeftUnfinished << 19000 << "";
    // The new table is as long as the old one, so the file itself needs no more space. Only the
    // copy does not fit beside it, and the save must still succeed.
    QTest::addRow("no room beside it for the copy") << Failure::None << 20000 << "";
}

// A file with two names has to be written in place, or the second name would keep the old table.
// Whether the save fails, is dropped or succeeds, both names must show the same whole table and no
// copy may be left over.
void TestSaveSafety::hardLinkedTarget()
{
    QFETCH(Failure, failure);
    QFETCH(int, newRows);
    QFETCH(QString, message);
    TestFolder dir;
    const QString folder = dir.path("disk");
    const SmallDisk disk(folder);
    // These two rows depend on the space that is really free; the others can do with writes that
    // are made to fail.
    if (!disk.isMounted() && (failure == Failure::None || failure == Failure::NoRoomForNewSize))
        SKIP_OUTSIDE_CI("needs a small tmpfs, which this system does not let us mount");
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
        // Declared after `full`, so it is destroyed first: an unfinished save is undone while the
        // disk still counts as full.
        RecordFile f(TElem::Size);
        f.assign(cars);
        bool wrote = false;
        QCOMPARE(raisedMessage([&] {
                     f.rewrite();
                     // Save tells its size; untold, the disk fills part-way
                     // and the old content is written back.
                     if (failure != Failure::DiskFills)
                         f.expectRecords(newRows);
                     // Stays false if rewrite() or expectRecords() raises, which shows that the
                     // lack of space was found before the first record was written.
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
    // The same inode means the file was rewritten and not replaced, so the link between the two
    // names still holds.
    QCOMPARE(inode(cars), node);
    QCOMPARE(inode(hard), node);
    QCOMPARE(entries(folder), (QStringList{"cars", "hard"}));
    QCOMPARE(entries(cacheFolder()), QStringList());
}

// A save that replaces the file makes a new inode, which starts without the old one's ACL,
// attributes and owner. All of them have to be carried over.
void TestSaveSafety::keepsAclAndAttributes()
{
    TestFolder dir;
    const QString cars = dir.path("cars");
    writeBytes(cars, table(3, 1));
    const QByteArray path = encoded(cars);
    // The entry for a named user makes this more than plain mode bits: the group bits then show
    // the mask, rw-, while the group itself has only r--.
    acl_t acl = acl_from_text("u::rw-,u:nobody:rw-,g::r--,m::rw-,o::---");
    QVERIFY(acl);
    const int aclSet = acl_set_file(path.constData(), ACL_TYPE_ACCESS, acl);
    acl_free(acl);
    if (aclSet != 0 && (errno == ENOTSUP || errno == ENOSYS))
        QSKIP("this file system keeps no ACLs");
    QCOMPARE(aclSet, 0);
    if (::setxattr(path.constData(), "user.note", "blue", 4, 0) != 0 && errno == ENOTSUP)
        QSKIP("this file system keeps no user extended attributes");
    // Root saves a file that belongs to somebody else, so a new file left with its creator's owner
    // would be noticed below.
    if (::geteuid() == 0)
        QCOMPARE(::chown(path.constData(), Nobody, NoGroup), 0);

    // Gives the ACL as one line of text that can be compared; both the text and the ACL have to be
    // released with acl_free.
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
    // Zeroed because the attribute is stored as 4 bytes without a terminator, and the comparison
    // below needs one.
    char note[16] = {};
    QCOMPARE(::getxattr(path.constData(), "user.note", note, sizeof note), ssize_t(4));
    QCOMPARE(QByteArray(note), QByteArray("blue"));
}

// The rule the rows describe: in a sticky folder, a link is followed if it belongs to the user who
// saves or to the folder's owner, and refused otherwise. Without the sticky bit, the link's owner
// does not matter. User 0 is root, who runs this test.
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
        SKIP_OUTSIDE_CI("needs root, to give links and folders to another user");

    TestFolder dir;
    const QString shared = dir.path("shared");
    const QString elsewhere = dir.path("elsewhere");
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(elsewhere));
    const QString secret = elsewhere + "/secret";
    const QByteArray old = table(2, 1);
    writeBytes(secret, old);
    QCOMPARE(::chmod(encoded(secret).constData(), 0600), 0);
    // Set explicitly, because the mode a new folder gets is narrowed by the umask and has no
    // sticky bit.
    QCOMPARE(::chmod(encoded(shared).constData(), mode_t(folderMode)), 0);
    QCOMPARE(::chown(encoded(shared).constData(), folderOwner, gid_t(-1)), 0);
    const QString link = shared + (linkToFolder ? "/sub" : "/cars");
    QVERIFY(QFile::link(linkToFolder ? elsewhere : secret, link));
    // lchown changes the link itself; chown would follow it and give away the secret file or its
    // folder. A group of -1 leaves the group as it is.
    QCOMPARE(::lchown(encoded(link).constData(), linkOwner, gid_t(-1)), 0);
    // For a link to a folder, the link stands in the middle of the path, so checking just the last
    // name would not find it.
    const QString name = linkToFolder ? link + "/secret" : link;
    const QStringList before = entries(shared);

    const QByteArray fresh = table(3, 2);
    if (followed) {
        QCOMPARE(open(name), QString());
        QCOMPARE(save(name, fresh), QString());
        QCOMPARE(readBytes(secret), fresh);
    } else {
        // Reading is refused as well as saving, and the file behind the link keeps its content.
        QCOMPARE(open(name), QStringLiteral("Access denied"));
        QCOMPARE(save(name, fresh), QStringLiteral("Access denied"));
        QCOMPARE(readBytes(secret), old);
    }
    // Also after a save that followed it, the link has to be there still: the save goes to the
    // file behind it and does not put a new file in the link's place.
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
        // The other program uses another name of the same file, so comparing paths would not
        // reveal it.
        held = dir.path("hard");
        QCOMPARE(::link(encoded(cars).constData(), encoded(held).constData()), 0);
    }
    const QStringList before = dir.entries();

    // It takes no lock: only the open itself tells.
    QProcess other;
    // "3<" opens for reading; "3>>" opens for appending, which unlike ">" does not empty the file.
    const QString redirect = holding == Holding::Reading ? "3<" : "3>>";
    // exec without a command opens descriptor 3 in the shell itself. The shell then reports "open"
    // and keeps the file open while read waits for input. The second "sh" becomes $0, so the path
    // is $1.
    other.start("sh", {"-c", "exec " + redirect + "\"$1\" && echo open && read line", "sh", held});
    QVERIFY(other.waitForReadyRead(30000));
    QCOMPARE(other.readAll(), QByteArray("open\n"));

    QCOMPARE(open(cars), QStringLiteral("Access denied"));
    QCOMPARE(save(cars, table(5, 2)), QStringLiteral("Access denied"));
    QCOMPARE(readBytes(cars), old);
    QCOMPARE(dir.entries(), before);

    // The end of its input lets read return; the shell exits and its descriptor closes. The same
    // two calls must then succeed, which shows that the open file was the reason for the refusal.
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

// Two saves make the same new file at once. Whoever closes first gets the name; the other is
// refused at close() and must neither change the winner's file nor leave a temporary one.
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
    // Applies to this process; the child is told through its own option.
    std::optional<NoNamelessFiles> noNameless;
    if (named)
        noNameless.emplace();
    RecordFile f(TElem::Size);
    f.assign(cars);
    // Nothing is refused yet, though the other save is under way: neither has put a file under
    // this name, so the conflict shows up at close().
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

void TestSaveSafety::leftoversAreOursAlone_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("hardLinked");
    QTest::addRow("a new file") << false << false;
    QTest::addRow("a file replaced") << true << false;
    QTest::addRow("a file written in place") << true << true;
}

// A save clears away what a killed save left, but just plain files of its own user whose name has
// exactly 16 lowercase hexadecimal digits after "cartable-save-". The look-alikes have 15 digits,
// 17 digits, capitals or another form, and must stay.
void TestSaveSafety::leftoversAreOursAlone()
{
    QFETCH(bool, exists);
    QFETCH(bool, hardLinked);
    TestFolder dir;
    const QString cars = dir.path("cars");
    if (exists)
        writeBytes(cars, table(3, 1));
    if (hardLinked)
        QCOMPARE(::link(encoded(cars).constData(), encoded(dir.path("hard")).constData()), 0);
    // The user's own notes, and names that only look like ours.
    const QStringList theirs = {".cars.old.tmp",
                                ".cars.1.tmp",
                                ".cars.abcdef.tmp",
                                ".cars.cartable-save-0123456789abcde.tmp",
                                ".cars.cartable-save-0123456789ABCDEF.tmp",
                                ".cars.cartable-save-0123456789abcdef0.tmp"};
    // Each file holds its own name, so a file that was overwritten or swapped is noticed at the
    // end.
    for (const QString &name : theirs)
        writeBytes(dir.path(name), name.toUtf8());
    // Our exact form, but not a plain file of ours.
    const QString folder = ".cars.cartable-save-00000000000000ff.tmp";
    QVERIFY(QDir(dir.path()).mkdir(folder));
    const QString link = ".cars.cartable-save-0000000000000aaa.tmp";
    QVERIFY(QFile::link(dir.path(".cars.old.tmp"), dir.path(link)));
    QStringList kept = theirs + QStringList{folder, link};
    // Only root can give a file away. Its name has the exact form, so the owner alone has to save
    // it from removal.
    if (::geteuid() == 0) {
        const QString another = ".cars.cartable-save-fedcba9876543210.tmp";
        writeBytes(dir.path(another), "another user's");
        QCOMPARE(::chown(encoded(dir.path(another)).constData(), Nobody, NoGroup), 0);
        kept << another;
    }
    // Listed before the leftover is added, so the comparison after the save also proves that the
    // leftover is gone.
    const QStringList before = dir.entries();
    // What a killed save leaves: this one goes.
    writeBytes(dir.path(".cars.cartable-save-0123456789abcdef.tmp"), "leftover");

    const QByteArray fresh = table(4, 2);
    QCOMPARE(save(cars, fresh), QString());
    QCOMPARE(readBytes(cars), fresh);
    QCOMPARE(dir.entries(), exists ? before : QStringList(before) << "cars");
    for (const QString &name : theirs)
        QCOMPARE(readBytes(dir.path(name)), name.toUtf8());
    QVERIFY(QFileInfo(dir.path(link)).isSymLink());
    QVERIFY(QFileInfo(dir.path(folder)).isDir());
}

void TestSaveSafety::writeClearedAttributes_data()
{
    QTest::addColumn<Cleared>("cleared");
    QTest::addColumn<bool>("hardLinked");
    QTest::addRow("set-gid, replaced, saved by its owner") << Cleared::SetGid << false;
    QTest::addRow("set-gid, written in place, saved by its owner") << Cleared::SetGid << true;
    QTest::addRow("capabilities, replaced") << Cleared::Capability << false;
    QTest::addRow("capabilities, written in place") << Cleared::Capability << true;
}

// Whether the file is replaced or written in place, it has to end up with the set-gid bit or the
// capabilities it had before the save.
void TestSaveSafety::writeClearedAttributes()
{
    QFETCH(Cleared, cleared);
    QFETCH(bool, hardLinked);
    if (::geteuid() != 0)
        SKIP_OUTSIDE_CI("needs root, to save as another user or to set capabilities");

    TestFolder dir;
    const QString folder = dir.path("cars");
    QVERIFY(QDir().mkpath(folder));
    // Everybody's folder, so that the other user can save there too.
    QCOMPARE(::chmod(encoded(dir.path()).constData(), 0755), 0);
    QCOMPARE(::chmod(encoded(folder).constData(), 0777), 0);
    const QString cars = folder + "/cars";
    const QByteArray path = encoded(cars);
    writeBytes(cars, table(3, 1));
    if (hardLinked)
        QCOMPARE(::link(path.constData(), encoded(folder + "/hard").constData()), 0);
    const ino_t node = inode(cars);
    // Version 2 capabilities: CAP_NET_BIND_SERVICE, effective.
    const QByteArray capability = QByteArray::fromHex("0100000200040000000000000000000000000000");
    if (cleared == Cleared::SetGid) {
        // With group execute, a write by anyone but root clears set-gid.
        QCOMPARE(::chown(path.constData(), Nobody, NoGroup), 0);
        // Done after chown, since a change of owner can clear the set-gid bit.
        QCOMPARE(::chmod(path.constData(), 02775), 0);
    } else if (::setxattr(path.constData(), "security.capability", capability.constData(),
                          size_t(capability.size()), 0) != 0) {
        QSKIP("this file system keeps no capabilities");
    }

    const QByteArray fresh = table(30000, 2); // writes of more than one piece
    if (cleared == Cleared::SetGid) {
        // The owner has to do this save, as root's writes would leave the bit alone. All 30000
        // records are written before the pause; the line from goOn() then lets the child close the
        // file.
        SavingChild child({cars, 30000, 30000, 2, false, true});
        QCOMPARE(child.line(), QByteArray("paused"));
        child.goOn();
        QCOMPARE(child.line(), QByteArray("done:"));
    } else {
        QCOMPARE(save(cars, fresh), QString());
    }
    QCOMPARE(readBytes(cars), fresh);
    // The inode stays the same exactly when the file has a second name; otherwise a new file took
    // its place.
    QCOMPARE(inode(cars) == node, hardLinked);
    struct stat st
    {
    };
    QCOMPARE(::stat(path.constData(), &st), 0);
    if (cleared == Cleared::SetGid) {
        // The mask drops the file type and keeps the permissions with the set-id and sticky bits.
        QCOMPARE(st.st_mode & 07777, mode_t(02775));
        QCOMPARE(st.st_uid, Nobody);
    } else {
        char value[64];
        const ssize_t n = ::getxattr(path.constData(), "security.capability", value, sizeof value);
        // getxattr returns -1 if the attribute is gone. Taking 0 instead gives an empty array that
        // simply does not match, because QByteArray treats a negative length as a request to look
        // for a terminator.
        QCOMPARE(QByteArray(value, int(std::max<ssize_t>(n, 0))), capability);
    }
}

void TestSaveSafety::pipeWithSlowReader_data()
{
    QTest::addColumn<bool>("readerStays");
    QTest::addColumn<QString>("message");
    QTest::addRow("the reader takes it all, late") << true << "";
    QTest::addRow("the reader goes away part-way") << false << "Unknown Run-Time error : 162";
}

// Saves into a pipe that nobody empties at first. The save has to wait for the reader without
// losing bytes, and has to report an error if the reader goes away.
void TestSaveSafety::pipeWithSlowReader()
{
    QFETCH(bool, readerStays);
    QFETCH(QString, message);
    TestFolder dir;
    const QString fifo = dir.path("fifo");
    QCOMPARE(::mkfifo(encoded(fifo).constData(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer, which is started only further down.
    osfile::Handle reader(::open(encoded(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    QVERIFY(reader.isOpen());
    const int fd = int(reader.get());
    const QByteArray bytes = table(5000, 1); // several times what the pipe holds

    QString raised = "<running>";
    std::thread saving([&] { raised = save(fifo, bytes); });
    // Read nothing until the pipe is full: the save has to wait for us.
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    int queued = 0;
    const QDeadlineTimer deadline(60000);
    // FIONREAD tells how many bytes are waiting in the pipe. The loop ends when they fill it, or
    // after a minute if the save does not get that far.
    while (::ioctl(fd, FIONREAD, &queued) == 0 && queued < capacity && !deadline.hasExpired())
        QThread::msleep(1);
    QByteArray got;
    if (readerStays) {
        // Clears O_NONBLOCK, so that read waits for more data instead of failing when the pipe is
        // empty for a moment. It returns 0 once the save has closed its end.
        QCOMPARE(::fcntl(fd, F_SETFL, 0), 0);
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            got.append(buffer, n);
    } else {
        // Closes the only reading end, so the write that is waiting for room fails.
        reader.reset();
    }
    // `raised` is set by the thread, so it may be looked at only after the join.
    saving.join();
    // Shows that the save really met a full pipe and not just a quick reader.
    QCOMPARE(queued, capacity);
    QCOMPARE(raised, message);
    if (readerStays)
        QCOMPARE(got, bytes);
}

void TestSaveSafety::noSkipsUnderCi_data()
{
    QTest::addColumn<QString>("function");
    QTest::addRow("cases that need root") << "plantedLinks";
    QTest::addRow("cases that need a tmpfs") << "hardLinkedTarget";
}

// Run as another user, where they cannot run: under CI they fail.
void TestSaveSafety::noSkipsUnderCi()
{
    QFETCH(QString, function);
    if (::geteuid() != 0)
        SKIP_OUTSIDE_CI("needs root, to run the cases as another user");
    // Runs the same function twice as a user without rights. With CI set to "false" its cases are
    // skipped and the exit code is 0; with "true" they have to fail.
    for (const bool ci : {false, true}) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set in both runs, so that a value inherited from the surrounding system does not decide
        // the result.
        env.insert("CI", ci ? "true" : "false");
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {"--as-nobody", function});
        QVERIFY(run.waitForFinished(120000));
        const QByteArray out = run.readAll();
        QVERIFY2(run.exitStatus() == QProcess::NormalExit, out.constData());
        QVERIFY2((run.exitCode() != 0) == ci, out.constData());
        QVERIFY2(out.contains(ci ? "FAIL!" : "SKIP"), out.constData());
    }
}

int main(int argc, char **argv)
{
    // The child needs neither an application object nor the test class, so it is handled before
    // both.
    if (argc == 8 && qstrcmp(argv[1], "--child") == 0)
        return childSave(argv + 2);
    // The test program itself, as a user without root's rights.
    if (argc >= 2 && qstrcmp(argv[1], "--as-nobody") == 0) {
        // Comes before the test object is made, so the private cache folder is set up by the user
        // who will use it.
        if (!becomeNobody())
            return 2;
        // Removes the option by moving the program name one place up: Qt Test then sees the
        // program name followed by the function to run.
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    QCoreApplication app(argc, argv);
    TestSaveSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savesafety.moc"
