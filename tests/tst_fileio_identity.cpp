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

// Checks what a save leaves of a file's identity: its inode and other names, owner, mode, ACL,
// extended attributes and capabilities. Each case saves a new table over a prepared file and then
// asks the system what is there. The inode tells two ways of saving apart: a file with a second
// hard link is written in place and keeps its inode, while a file with one name is replaced by a
// new file that must be given the old one's attributes. Besides running the tests, main is the
// entry of a child process that does one save.
enum class Failure { DiskFills, NoRoomForNewSize, LeftUnfinished, None };
// Linux takes both away when a file is written to: set-gid when an unprivileged user writes to a
// group-executable file, capabilities whoever writes. The tests expect both to be there again
// after the save.
enum class Cleared { SetGid, Capability };
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Cleared)

// A saved file stays the same file: its hard links, even on a full disk, its
// ACL and extended attributes; and the rights a write clears are cleared.
class TestIdentity : public SaveTest
{
    Q_OBJECT

private slots:
    void hardLinkedTarget_data();
    void hardLinkedTarget();
    void keepsAclAndAttributes();
    void writeClearedAttributes_data();
    void writeClearedAttributes();
};

void TestIdentity::hardLinkedTarget_data()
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
    // No message, since the save is never closed and so raises nothing; still, dropping it must
    // bring back the 20000 old records over the 19000 new ones.
    QTest::addRow("a save left unfinished after it wrote")
        << Failure::LeftUnfinished << 19000 << "";
    // As many records as before, 20000, so writing in place takes no further space; only a copy of
    // the old table would not fit. The save must succeed all the same.
    QTest::addRow("no room beside it for the copy") << Failure::None << 20000 << "";
}

void TestIdentity::hardLinkedTarget()
{
    QFETCH(Failure, failure);
    QFETCH(int, newRows);
    QFETCH(QString, message);
    TestFolder dir;
    const QString folder = dir.path("disk");
    const SmallDisk disk(folder);
    // These two rows depend on how much room there really is. The other two can do without the
    // mount: one gets its failing writes from DiskFillsAfter below, the other only needs a save
    // that is dropped.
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
        // Declared before the RecordFile and so destroyed after it: dropping an unfinished save
        // still happens with the limit in force.
        if (!disk.isMounted())
            full.emplace(1500000);
        RecordFile f(RecordSize);
        f.assign(cars);
        bool wrote = false;
        QCOMPARE(raisedMessage([&] {
                     f.rewrite();
                     // Save tells its size; untold, the disk fills part-way
                     // and the old content is written back.
                     if (failure != Failure::DiskFills)
                         f.expectRecords(newRows);
                     // Reached only if expectRecords did not raise, so it stays false when the
                     // lack of room is found first.
                     wrote = true;
                     writeRecords(f, next);
                     if (failure != Failure::LeftUnfinished)
                         f.close();
                 }),
                 message);
        if (failure == Failure::NoRoomForNewSize)
            QVERIFY2(!wrote, "the full disk is found before anything is written");
    } // an unfinished save is dropped here

    // Only the row without a failure ends with the new table; the other three must show the old
    // one under both names, whether or not the save had begun to write.
    const QByteArray expected = failure == Failure::None ? next : old;
    QCOMPARE(readBytes(cars), expected);
    QCOMPARE(readBytes(hard), expected);
    // Equal content alone would not prove the link was kept: two separate files could hold the
    // same bytes.
    QCOMPARE(inode(cars), node);
    QCOMPARE(inode(hard), node);
    QCOMPARE(entries(folder), (QStringList{"cars", "hard"}));
    // No copy of the old table may stay behind, neither beside the file nor in the cache folder.
    QCOMPARE(entries(cacheFolder()), QStringList());
}

void TestIdentity::keepsAclAndAttributes()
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
    // The mark of a kept old file, which the user has given its name back:
    // the new file is no such file.
    QCOMPARE(::setxattr(path.constData(), "user.cartable.kept", "", 0, 0), 0);
    // Root's new files belong to root, so only a file with another owner shows that the save
    // carries the owner over.
    if (::geteuid() == 0)
        QCOMPARE(::chown(path.constData(), Nobody, NoGroup), 0);

    // The ACL as one line of text, entries parted by commas, so that before and after compare as
    // plain bytes. Both the text and the ACL come from libacl and go back through acl_free.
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
    // The attribute is stored as 4 bytes without a terminator; the zeros here end the string when
    // it is read as one below.
    char note[16] = {};
    QCOMPARE(::getxattr(path.constData(), "user.note", note, sizeof note), ssize_t(4));
    QCOMPARE(QByteArray(note), QByteArray("blue"));
    // With size 0 getxattr returns the value's length, which for this empty mark would be 0; -1
    // with ENODATA means it is not there at all.
    QCOMPARE(::getxattr(path.constData(), "user.cartable.kept", nullptr, 0), ssize_t(-1));
    QCOMPARE(errno, ENODATA);
}

void TestIdentity::writeClearedAttributes_data()
{
    QTest::addColumn<Cleared>("cleared");
    QTest::addColumn<bool>("hardLinked");
    QTest::addRow("set-gid, replaced, saved by its owner") << Cleared::SetGid << false;
    QTest::addRow("set-gid, written in place, saved by its owner") << Cleared::SetGid << true;
    QTest::addRow("capabilities, replaced") << Cleared::Capability << false;
    QTest::addRow("capabilities, written in place") << Cleared::Capability << true;
}

void TestIdentity::writeClearedAttributes()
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
    // The second name makes the save write in place; without it the file is replaced.
    if (hardLinked)
        QCOMPARE(::link(path.constData(), encoded(folder + "/hard").constData()), 0);
    const ino_t node = inode(cars);
    // Version 2 capabilities: CAP_NET_BIND_SERVICE, effective.
    const QByteArray capability = QByteArray::fromHex("0100000200040000000000000000000000000000");
    if (cleared == Cleared::SetGid) {
        // With group execute, a write by anyone but root clears set-gid.
        QCOMPARE(::chown(path.constData(), Nobody, NoGroup), 0);
        // After the chown, not before: Linux drops set-gid from a group-executable file when its
        // owner or group changes.
        QCOMPARE(::chmod(path.constData(), 02775), 0);
    } else if (::setxattr(path.constData(), "security.capability", capability.constData(),
                          size_t(capability.size()), 0) != 0) {
        QSKIP("this file system keeps no capabilities");
    }

    const QByteArray fresh = table(30000, 2); // writes of more than one piece
    if (cleared == Cleared::SetGid) {
        // The child saves as the file's owner, since root's writes would not clear set-gid. It
        // pauses with all 30000 records written but the save not finished, and goes on when told.
        SavingChild child({cars, 30000, 30000, 2, false, true});
        QCOMPARE(child.line(), QByteArray("paused"));
        child.goOn();
        QCOMPARE(child.line(), QByteArray("done:"));
    } else {
        QCOMPARE(save(cars, fresh), QString());
    }
    QCOMPARE(readBytes(cars), fresh);
    // Makes sure that each row took the way its name says: the same inode when written in place, a
    // new one when replaced.
    QCOMPARE(inode(cars) == node, hardLinked);
    struct stat st
    {
    };
    QCOMPARE(::stat(path.constData(), &st), 0);
    if (cleared == Cleared::SetGid) {
        QCOMPARE(st.st_mode & 07777, mode_t(02775));
        QCOMPARE(st.st_uid, Nobody);
    } else {
        char value[64];
        // A failed call gives -1, and QByteArray takes a negative size as "read up to a zero
        // byte"; raised to 0, it gives an empty value that fails the comparison instead.
        const ssize_t n = ::getxattr(path.constData(), "security.capability", value, sizeof value);
        QCOMPARE(QByteArray(value, int(std::max<ssize_t>(n, 0))), capability);
    }
}

int main(int argc, char **argv)
{
    // The program's name, --child and six values make 8 arguments. This comes before anything of
    // Qt Test, which would refuse such arguments.
    if (argc == 8 && qstrcmp(argv[1], "--child") == 0)
        return childSave(argv + 2);
    if (!becomeNobodyIfAsked(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    TestIdentity test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileio_identity.moc"
