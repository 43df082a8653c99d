// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "filefixtures.h"
#include "fileio/osfile_win_p.h"
#include "fileio/recordfile.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

using namespace testsupport;

// What only the Windows file layer does: no sharing by share mode 0, the
// system's own error numbers, ReplaceFileW and its attributes, hard links,
// wide names and the leftovers of killed saves. Run under Wine, a case that
// meets one of Wine's known differences from Windows says so and skips
// there only.
class TestWinFile : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<TestFolder>(); }
    void errorNumbers_data();
    void errorNumbers();
    void noSharingWhileHeld();
    void heldForAMoment();
    void readOnlyAttribute_data();
    void readOnlyAttribute();
    void replaceKeepsAttributes();
    void hardLinkWrittenInPlace_data();
    void hardLinkWrittenInPlace();
    void keptCopyIsTheOwnersAlone();
    void longForm_data();
    void longForm();
    void wideNames_data();
    void wideNames();
    void leftovers_data();
    void leftovers();
    void pipe_data();
    void pipe();
    void pipeWriteNeverCancelled();

private:
    QString path(const QString &name) const { return m_dir->path(name); }
    std::unique_ptr<TestFolder> m_dir;
};

namespace {

// A path as the file layer hands it to the wide calls.
std::wstring wide(const QString &path)
{
    return osfile::win::wideName(osfile::encodeName(path));
}

// The test folder, or a folder in it whose path is past MAX_PATH.
QString folderFor(bool longFolder, const QString &testFolder)
{
    return longFolder ? makeLongPath(testFolder, {}).folder : testFolder;
}

QByteArray savedBytes(int records)
{
    QByteArray bytes;
    for (int i = 0; i < records; ++i)
        bytes += recordBytes(i);
    return bytes;
}

// Saves `records` records to `name` through the file layer.
void saveRecords(const QString &name, int records)
{
    RecordFile f(RecordSize);
    f.assign(name);
    f.rewrite();
    for (int i = 0; i < records; ++i)
        f.write(recordBytes(i).constData());
    f.close();
}

// Opens `path` for writing as another program would; the handle and the
// error number it got.
struct WriteOpen
{
    explicit WriteOpen(const QString &path)
        : h(::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)),
          error(h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0)
    {
    }
    ~WriteOpen()
    {
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    }
    Q_DISABLE_COPY_MOVE(WriteOpen)
    HANDLE h;
    DWORD error;
};

// A byte-mode named pipe of ours with a buffer of a page; what a save
// writes to it is read, slowly, only where `reads`.
class SlowPipe
{
public:
    SlowPipe(const QString &name, bool reads)
        : m_server(::CreateNamedPipeW(wide(name).c_str(), PIPE_ACCESS_DUPLEX,
                                      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                      4096, 4096, 0, nullptr))
    {
        if (m_server == INVALID_HANDLE_VALUE)
            qFatal("cannot make a named pipe");
        if (reads)
            m_reader = std::thread([this] { readAll(); });
    }
    ~SlowPipe()
    {
        if (m_reader.joinable())
            m_reader.join();
        ::CloseHandle(m_server);
    }
    Q_DISABLE_COPY_MOVE(SlowPipe)

    // What was read, once the writer has closed its end.
    QByteArray read()
    {
        m_reader.join();
        return m_read;
    }

private:
    void readAll()
    {
        // A page, then a pause, until the writer goes.
        ::ConnectNamedPipe(m_server, nullptr);
        char page[4096];
        DWORD n = 0;
        while (::ReadFile(m_server, page, sizeof page, &n, nullptr) && n > 0) {
            m_read.append(page, n);
            ::Sleep(10);
        }
    }

    HANDLE m_server;
    std::thread m_reader;
    QByteArray m_read;
};

// Each wait for a device's writes is cut to a second: a wait that runs out
// counts as the limit reached, and a reader that takes something within
// it keeps the save going.
class WaitsCut final : public InstalledCalls
{
public:
    bool waitWrites(osfile::NativeHandle writer, int ms) override
    {
        ++m_waits;
        return InstalledCalls::waitWrites(writer, std::min(ms, 1000));
    }
    int waits() const { return m_waits; }

private:
    int m_waits = 0;
};

// The same, on a driver that never cancels a write.
class WaitsCutNoCancel final : public InstalledCalls
{
public:
    bool waitWrites(osfile::NativeHandle writer, int ms) override
    {
        return InstalledCalls::waitWrites(writer, std::min(ms, 1000));
    }
    bool cancelWrites(osfile::NativeHandle) override
    {
        ++m_cancels;
        return true;
    }
    int cancels() const { return m_cancels; }

private:
    int m_cancels = 0;
};

// Every sync of a file saved in place fails, as on a failing disk, but for
// the copy of its old content: that content cannot be put back, and the
// copy is kept.
class InPlaceSyncFails final : public InstalledCalls
{
public:
    bool sync(osfile::NativeHandle h) override
    {
        wchar_t name[2048];
        const DWORD n = ::GetFinalPathNameByHandleW(HANDLE(h), name, 2048, 0);
        if (n > 0 && n < 2048 && !QString::fromWCharArray(name, int(n)).endsWith(".before-save")) {
            ::SetLastError(ERROR_IO_DEVICE);
            return false;
        }
        return InstalledCalls::sync(h);
    }
};

// The SID of the user the tests run as.
std::vector<char> currentUser()
{
    HANDLE token = nullptr;
    DWORD size = 0;
    std::vector<char> user;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user.resize(size);
        if (!::GetTokenInformation(token, TokenUser, user.data(), size, &size))
            user.clear();
        ::CloseHandle(token);
    }
    return user;
}

} // namespace

void TestWinFile::errorNumbers_data()
{
    QTest::addColumn<QString>("name");    // in the test folder
    QTest::addColumn<bool>("open");       // Open, or else Save
    QTest::addColumn<QString>("message"); // from the system's number, unchanged
    QTest::addRow("2: open a missing file") << "missing" << true << "File not found";
    QTest::addRow("3: open in a missing folder") << "no/such" << true << "Invalid filename";
    QTest::addRow("3: save in a missing folder") << "no/such" << false << "Invalid filename";
    QTest::addRow("5: open a folder") << "folder" << true << "Access denied";
    QTest::addRow("5: save onto a folder") << "folder" << false << "Access denied";
    QTest::addRow("123: open a name with a < in it")
        << "a<b" << true << "Unknown Run-Time error : 123";
    QTest::addRow("123: save a name with a question mark")
        << "a?b" << false << "Unknown Run-Time error : 123";
}

void TestWinFile::errorNumbers()
{
    QFETCH(QString, name);
    QFETCH(bool, open);
    QFETCH(QString, message);
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    const QStringList before = m_dir->entries();
    RecordFile f(RecordSize);
    f.assign(path(name));
    QCOMPARE(raisedMessage([&] { open ? f.reset() : saveRecords(path(name), 1); }), message);
    QCOMPARE(m_dir->entries(), before);
}

void TestWinFile::noSharingWhileHeld()
{
    writeBytes(path("cars"), savedBytes(2));
    {
        // While Open holds it, no one opens it at all: 32, a sharing violation.
        RecordFile held(RecordSize);
        held.assign(path("cars"));
        held.reset();
        const WriteOpen other(path("cars"));
        QCOMPARE(other.error, DWORD(ERROR_SHARING_VIOLATION));
        QProcess holder;
        startHolder(holder, path("cars"));
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 1); // it could not open the file
    }
    // And while another program holds it, Open and Save are refused.
    QProcess holder;
    startHolder(holder, path("cars"));
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readAll(), QByteArray("locked\n"));
    RecordFile f(RecordSize);
    f.assign(path("cars"));
    QCOMPARE(raisedMessage([&] { f.reset(); }), QStringLiteral("Access denied"));
    QCOMPARE(raisedMessage([&] { saveRecords(path("cars"), 5); }), QStringLiteral("Access denied"));
    // Refused while it still holds the file.
    QCOMPARE(holder.state(), QProcess::Running);
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(readBytes(path("cars")), savedBytes(2));
    QCOMPARE(m_dir->entries(), QStringList{"cars"});
}

void TestWinFile::heldForAMoment()
{
    // An indexer or a virus scanner holds the file for a moment: Open and
    // Save each wait until it lets go.
    writeBytes(path("cars"), savedBytes(2));
    for (const bool opening : {true, false}) {
        QProcess holder;
        holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/fileholder.exe"),
                     {path("cars"), QStringLiteral("100")});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAll(), QByteArray("locked\n"));
        RecordFile f(RecordSize);
        f.assign(path("cars"));
        QCOMPARE(raisedMessage([&] { opening ? f.reset() : saveRecords(path("cars"), 5); }),
                 QString());
        f.close();
        QVERIFY(holder.waitForFinished(10000));
    }
    QCOMPARE(readBytes(path("cars")), savedBytes(5));
    QCOMPARE(m_dir->entries(), QStringList{"cars"});
}

void TestWinFile::readOnlyAttribute_data()
{
    QTest::addColumn<bool>("open");
    QTest::addRow("open") << true;
    QTest::addRow("save") << false;
}

void TestWinFile::readOnlyAttribute()
{
    QFETCH(bool, open);
    writeBytes(path("cars"), savedBytes(1));
    QVERIFY(::SetFileAttributesW(wide(path("cars")).c_str(), FILE_ATTRIBUTE_READONLY));
    if (underWine() && WriteOpen(path("cars")).error == 0)
        QSKIP("Wine run as root opens a read-only file for writing; run as an ordinary user");
    RecordFile f(RecordSize);
    f.assign(path("cars"));
    QCOMPARE(raisedMessage([&] { open ? f.reset() : saveRecords(path("cars"), 3); }),
             QStringLiteral("Access denied"));
    QCOMPARE(readBytes(path("cars")), savedBytes(1));
    QCOMPARE(m_dir->entries(), QStringList{"cars"});
}

void TestWinFile::replaceKeepsAttributes()
{
    writeBytes(path("cars"), savedBytes(1));
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    QVERIFY(::SetFileAttributesW(wide(path("cars")).c_str(), kept));
    saveRecords(path("cars"), 3);
    QCOMPARE(readBytes(path("cars")), savedBytes(3));
    const DWORD now = ::GetFileAttributesW(wide(path("cars")).c_str());
    if (underWine() && (now & FILE_ATTRIBUTE_HIDDEN) == 0)
        QSKIP("Wine's ReplaceFileW does not carry the old file's attributes over");
    QCOMPARE(now & kept, kept);
    QCOMPARE(m_dir->entries(), QStringList{"cars"});
}

void TestWinFile::hardLinkWrittenInPlace_data()
{
    QTest::addColumn<bool>("longFolder");
    QTest::addRow("in the test folder") << false;
    QTest::addRow("in a folder past MAX_PATH") << true;
}

void TestWinFile::hardLinkWrittenInPlace()
{
    QFETCH(bool, longFolder);
    const QString folder = folderFor(longFolder, m_dir->path());
    const QString cars = folder + QStringLiteral("/cars");
    const QString other = folder + QStringLiteral("/other name");
    writeBytes(cars, savedBytes(1));
    QVERIFY(::CreateHardLinkW(wide(other).c_str(), wide(cars).c_str(), nullptr));
    saveRecords(cars, 2);
    // The same file still: both names see the new table, and nothing else
    // (such as the copy of the old content) was left.
    QCOMPARE(readBytes(cars), savedBytes(2));
    QCOMPARE(readBytes(other), savedBytes(2));
    QCOMPARE(entries(folder), QStringList({"cars", "other name"}));
}

void TestWinFile::keptCopyIsTheOwnersAlone()
{
    // A hard-linked file is saved in place; where its old content cannot be
    // put back, the copy that holds it is kept: with an ACL of its own that
    // lets in its owner alone, not what the folder passes on to others.
    const QString cars = path("cars");
    writeBytes(cars, savedBytes(3));
    QVERIFY(::CreateHardLinkW(wide(path("other name")).c_str(), wide(cars).c_str(), nullptr));
    QString message;
    {
        const InPlaceSyncFails failing;
        message = raisedMessage([&] { saveRecords(cars, 5); });
    }
    const QString copy = path("cars.before-save");
    QVERIFY2(message.endsWith("it is kept in " + copy), qPrintable(message));
    QCOMPARE(readBytes(copy), savedBytes(3));

    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    QCOMPARE(::GetNamedSecurityInfoW(wide(copy).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                     nullptr, nullptr, &acl, nullptr, &descriptor),
             DWORD(ERROR_SUCCESS));
    const std::unique_ptr<void, decltype(&::LocalFree)> freed(descriptor, &::LocalFree);
    const std::vector<char> user = currentUser();
    QVERIFY(!user.empty());
    const PSID owner = reinterpret_cast<const TOKEN_USER *>(user.data())->User.Sid;
    QVERIFY(acl);
    PSID system = nullptr;
    QVERIFY(::ConvertStringSidToSidW(L"S-1-5-18", &system));
    const std::unique_ptr<void, decltype(&::LocalFree)> systemFreed(system, &::LocalFree);
    // Each entry lets in the owner alone; Wine, which keeps no ACL but the
    // file's mode, shows one for SYSTEM on every file as well.
    QVERIFY(acl->AceCount >= 1);
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void *entry = nullptr;
        QVERIFY(::GetAce(acl, i, &entry));
        const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        QCOMPARE(int(allowed->Header.AceType), ACCESS_ALLOWED_ACE_TYPE);
        const PSID sid = PSID(&allowed->SidStart);
        QVERIFY2(::EqualSid(sid, owner) || (underWine() && ::EqualSid(sid, system)),
                 qPrintable(QStringLiteral("entry %1 lets in another").arg(i)));
    }
    if (underWine())
        return;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    QVERIFY(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    QVERIFY2(control & SE_DACL_PROTECTED, "the copy takes what its folder passes on");
    QCOMPARE(int(acl->AceCount), 1);
}

void TestWinFile::longForm_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("wide"); // what the wide calls get
    const QString longPath = QStringLiteral("C:/") + QString(150, 'a') + u'/' + QString(150, 'b');
    QTest::addRow("a path past MAX_PATH")
        << longPath << "\\\\?\\" + QDir::toNativeSeparators(longPath);
    QTest::addRow("tidied before, as the long form takes it literally") << "C:/cars/./old/../cars. "
                                                                        << "\\\\?\\C:\\cars\\cars";
    QTest::addRow("a share") << "//server/share/cars"
                             << "\\\\?\\UNC\\server\\share\\cars";
    QTest::addRow("in the long form already") << "\\\\?\\C:\\cars"
                                              << "\\\\?\\C:\\cars";
}

void TestWinFile::longForm()
{
    QFETCH(QString, path);
    QFETCH(QString, wide);
    QCOMPARE(QString::fromStdWString(osfile::win::wideName(osfile::encodeName(path))), wide);
}

void TestWinFile::wideNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("Cyrillic") << QStringLiteral("Жигули");
    QTest::addRow("o with double acute, not in Windows-1252") << QStringLiteral("Lóerő");
    QTest::addRow("outside the BMP") << QStringLiteral("car \U0001F697");
}

void TestWinFile::wideNames()
{
    QFETCH(QString, name);
    saveRecords(path(name), 2);
    QCOMPARE(m_dir->entries(), QStringList{name});
    QCOMPARE(readBytes(path(name)), savedBytes(2));
    saveRecords(path(name), 3); // replaced under the same name
    RecordFile f(RecordSize);
    f.assign(path(name));
    f.reset();
    QCOMPARE(f.fileSize(), 3);
    f.close();
    QCOMPARE(m_dir->entries(), QStringList{name});
}

void TestWinFile::leftovers_data()
{
    QTest::addColumn<bool>("longFolder");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("stem"); // what the temporary names keep of it
    QTest::addRow("in the test folder") << false << "cars"
                                        << "cars";
    QTest::addRow("in a folder past MAX_PATH") << true << "cars"
                                               << "cars";
    // 241 bytes of UTF-8 (Wine keeps names in UTF-8, within Linux's 255):
    // the temporary names keep the first 200 bytes, which would end inside
    // a character.
    const QString name = u'a' + QString(120, u'ő');
    QTest::addRow("a name cut short") << false << name << name.left(100);
}

void TestWinFile::leftovers()
{
    QFETCH(bool, longFolder);
    QFETCH(QString, target);
    QFETCH(QString, stem);
    const QString folder = folderFor(longFolder, m_dir->path());
    const auto in = [&](const QString &name) { return folder + u'/' + name; };
    const auto temporary = [&](const char *digits, const char *ending = ".tmp") {
        return u'.' + stem + QStringLiteral(".cartable-save-") + QLatin1String(digits) +
               QLatin1String(ending);
    };
    // A killed save's file goes with the next save to that name, and so does
    // an old file that a replace could not delete; one that a running save
    // (here another program) holds stays, and so do a read-only one (what a
    // failed save kept) and names of another form.
    writeBytes(in(target), savedBytes(1));
    const QString killed = temporary("0123456789abcdef");
    const QString undeleted = temporary("0123456789abcdef", ".old");
    const QString held = temporary("00000000000000ff");
    const QString heldOld = temporary("0000000000000fff", ".old");
    const QString kept = temporary("000000000000ffff");
    const QStringList others = {killed + ".bak",
                                ".other.cartable-save-0123456789abcdef.tmp",
                                temporary("0123"),
                                temporary("0123", ".old"),
                                temporary("0123456789abcdef", ".old.tmp"),
                                temporary("0123456789abcdef", ".bak"),
                                u'.' + stem + ".k1ll3d.tmp"};
    for (const QString &name : others + QStringList{killed, undeleted, held, heldOld, kept})
        writeBytes(in(name), "x");
    QVERIFY(::SetFileAttributesW(wide(in(kept)).c_str(), FILE_ATTRIBUTE_READONLY));
    QProcess holder;
    QProcess oldHolder;
    startHolder(holder, in(held));
    startHolder(oldHolder, in(heldOld));
    QVERIFY(holder.waitForReadyRead(10000));
    QVERIFY(oldHolder.waitForReadyRead(10000));
    saveRecords(in(target), 2);
    for (QProcess *p : {&holder, &oldHolder}) {
        p->closeWriteChannel();
        QVERIFY(p->waitForFinished(10000));
    }
    QStringList expected = others + QStringList{held, heldOld, kept, target};
    expected.sort();
    QStringList left = entries(folder);
    left.sort();
    QCOMPARE(left, expected);
    QCOMPARE(readBytes(in(target)), savedBytes(2));
}

void TestWinFile::pipe_data()
{
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("message");
    // Far more than the pipe holds; a reader that takes nothing fails the
    // save with the device's timeout error instead of freezing it for good.
    QTest::addRow("nobody reads") << false << "Unknown Run-Time error : 121";
    QTest::addRow("read slowly") << true << "";
}

void TestWinFile::pipeWriteNeverCancelled()
{
    // Where the driver never cancels the write that hangs, the save still
    // ends, with the device's timeout error; the write is left to end when
    // the pipe goes.
    const QString name = QStringLiteral("//./pipe/cartable-test-%1-uncancelled")
                             .arg(QCoreApplication::applicationPid());
    SlowPipe pipe(name, false);
    const WaitsCutNoCancel noCancel;
    QCOMPARE(raisedMessage([&] { saveRecords(name, 5000); }),
             QStringLiteral("Unknown Run-Time error : 121"));
    QVERIFY(noCancel.cancels() > 1);
}

void TestWinFile::pipe()
{
    QFETCH(bool, reads);
    QFETCH(QString, message);
    const QString name = QStringLiteral("//./pipe/cartable-test-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QTest::currentDataTag());
    SlowPipe pipe(name, reads);
    const WaitsCut cut;
    QCOMPARE(raisedMessage([&] { saveRecords(name, 5000); }), message);
    QVERIFY(cut.waits() > 0);
    if (reads)
        QCOMPARE(pipe.read(), savedBytes(5000));
}

QTEST_GUILESS_MAIN(TestWinFile)
#include "tst_fileio_win.moc"
