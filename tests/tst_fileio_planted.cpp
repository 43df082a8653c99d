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

// What others leave in a shared folder: links planted where a save looks, and
// leftovers that look like ours.
class TestPlanted : public SaveTest
{
    Q_OBJECT

private slots:
    void plantedLinks_data();
    void plantedLinks();
    void leftoversAreOursAlone_data();
    void leftoversAreOursAlone();
    void noSkipsUnderCi_data();
    void noSkipsUnderCi();
};

// The rows trace one rule for a save run as root (uid 0). In a sticky folder a link is followed
// only if its owner is the saver or the folder's owner: link owner 0 passes in a folder of 0, and
// Nobody passes in a folder of Nobody, but not in one of 0. Without the sticky bit (0777 against
// 01777) the owner makes no difference.
void TestPlanted::plantedLinks_data()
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

void TestPlanted::plantedLinks()
{
    QFETCH(int, folderMode);
    QFETCH(uint, folderOwner);
    QFETCH(uint, linkOwner);
    QFETCH(bool, linkToFolder);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        SKIP_OUTSIDE_CI("needs root, to give links and folders to another user");

    // The secret lies outside the shared folder, so it can be reached from there only through the
    // planted link.
    TestFolder dir;
    const QString shared = dir.path("shared");
    const QString elsewhere = dir.path("elsewhere");
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(elsewhere));
    const QString secret = elsewhere + "/secret";
    const QByteArray old = table(2, 1);
    writeBytes(secret, old);
    // Root owns this file and may write it, so a refusal below comes from the link and not from
    // the secret's own mode.
    QCOMPARE(::chmod(encoded(secret).constData(), 0600), 0);
    QCOMPARE(::chmod(encoded(shared).constData(), mode_t(folderMode)), 0);
    // A group of -1 leaves the group as it is.
    QCOMPARE(::chown(encoded(shared).constData(), folderOwner, gid_t(-1)), 0);
    // The link is either the last part of the name (shared/cars) or a folder on the way to it
    // (shared/sub/secret), so both places are checked.
    const QString link = shared + (linkToFolder ? "/sub" : "/cars");
    QVERIFY(QFile::link(linkToFolder ? elsewhere : secret, link));
    // lchown changes the link itself; chown would follow it and give away what it points to.
    QCOMPARE(::lchown(encoded(link).constData(), linkOwner, gid_t(-1)), 0);
    const QString name = linkToFolder ? link + "/secret" : link;
    const QStringList before = entries(shared);

    const QByteArray fresh = table(3, 2);
    if (followed) {
        QCOMPARE(open(name), QString());
        QCOMPARE(save(name, fresh), QString());
        QCOMPARE(readBytes(secret), fresh);
    } else {
        // Reading is refused as well as writing, and the secret must keep its old bytes.
        QCOMPARE(open(name), QStringLiteral("Access denied"));
        QCOMPARE(save(name, fresh), QStringLiteral("Access denied"));
        QCOMPARE(readBytes(secret), old);
    }
    // Followed or not, the link must still be a link: a save that renamed a new file over it would
    // leave a plain file here. The two listings show that no temporary file stays behind in either
    // folder.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(entries(shared), before);
    QCOMPARE(entries(elsewhere), QStringList{"secret"});
}

void TestPlanted::leftoversAreOursAlone_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("hardLinked");
    // A hard link needs a file to point to, so hardLinked is true only where exists is.
    QTest::addRow("a new file") << false << false;
    QTest::addRow("a file replaced") << true << false;
    QTest::addRow("a file written in place") << true << true;
}

void TestPlanted::leftoversAreOursAlone()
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
    // Each file holds its own name, so the check at the end also notices a file that was
    // overwritten or swapped. The last three names miss the exact form narrowly: 15 digits,
    // capital letters and 17 digits, where ours has 16 lower-case hex digits.
    for (const QString &name : theirs)
        writeBytes(dir.path(name), name.toUtf8());
    // Our exact form, but not a plain file of ours.
    const QString folder = ".cars.cartable-save-00000000000000ff.tmp";
    QVERIFY(QDir(dir.path()).mkdir(folder));
    const QString link = ".cars.cartable-save-0000000000000aaa.tmp";
    QVERIFY(QFile::link(dir.path(".cars.old.tmp"), dir.path(link)));
    QStringList kept = theirs + QStringList{folder, link};
    // Only root can give a file to another user; for others this case is left out.
    if (::geteuid() == 0) {
        const QString another = ".cars.cartable-save-fedcba9876543210.tmp";
        writeBytes(dir.path(another), "another user's");
        QCOMPARE(::chown(encoded(dir.path(another)).constData(), Nobody, NoGroup), 0);
        kept << another;
    }
    // One that an earlier run's failed save marked as holding the only old
    // content, where the file system keeps such marks.
    const QString marked = dir.path(".cars.cartable-save-0000000000000bbb.tmp");
    writeBytes(marked, "old content");
    // Without the mark this would be an ordinary leftover that the save clears away, and the
    // listing taken next would no longer match.
    if (::setxattr(encoded(marked).constData(), "user.cartable.kept", "", 0, 0) != 0)
        QFile::remove(marked);
    // Taken before the real leftover is written, so that an equal listing afterwards proves that
    // this one file went and nothing else did.
    const QStringList before = dir.entries();
    // What a killed save leaves: this one goes.
    writeBytes(dir.path(".cars.cartable-save-0123456789abcdef.tmp"), "leftover");

    const QByteArray fresh = table(4, 2);
    QCOMPARE(save(cars, fresh), QString());
    QCOMPARE(readBytes(cars), fresh);
    // List comparison minds the order. A new "cars" can go last because in that row all the other
    // names begin with a dot.
    QCOMPARE(dir.entries(), exists ? before : QStringList(before) << "cars");
    for (const QString &name : theirs)
        QCOMPARE(readBytes(dir.path(name)), name.toUtf8());
    QVERIFY(QFileInfo(dir.path(link)).isSymLink());
    QVERIFY(QFileInfo(dir.path(folder)).isDir());
}

void TestPlanted::noSkipsUnderCi_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("function");
    QTest::addRow("cases that need root") << "tst_fileio_planted"
                                          << "plantedLinks";
    QTest::addRow("cases that need a tmpfs") << "tst_fileio_identity"
                                             << "hardLinkedTarget";
}

// Run as another user, where they cannot run: under CI they fail.
void TestPlanted::noSkipsUnderCi()
{
    QFETCH(QString, program);
    QFETCH(QString, function);
    if (::geteuid() != 0)
        SKIP_OUTSIDE_CI("needs root, to run the cases as another user");
    for (const bool ci : {false, true}) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This replaces a CI value inherited from the surrounding run, so both cases are tested
        // wherever the test runs.
        env.insert("CI", ci ? "true" : "false");
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationDirPath() + '/' + program,
                  {"--as-nobody", function});
        // This is also false if the program could not be started.
        QVERIFY(run.waitForFinished(120000));
        const QByteArray out = run.readAll();
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QVERIFY2(run.exitStatus() == QProcess::NormalExit, out.constData());
        QVERIFY2((run.exitCode() != 0) == ci, out.constData());
        // The exit code alone is not enough: a program that could not change user also ends with a
        // nonzero code, as main below does with 2.
        QVERIFY2(out.contains(ci ? "FAIL!" : "SKIP"), out.constData());
    }
}

int main(int argc, char **argv)
{
    // The change of user comes before the application object and the tests, so that everything
    // they do runs as that user.
    if (!becomeNobodyIfAsked(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    TestPlanted test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileio_planted.moc"
