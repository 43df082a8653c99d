// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/memorybudget.h"
#include "filedialogdriver.h"
#include "gridsupport.h"
#include "mainwindow/tform1.h"
#include "recordfixtures.h"
#include "recordrows/recordrows.h"
#include "records/carfile.h"
#include "testreporter.h"
#ifndef Q_OS_WIN
#include "savefixtures.h"
#endif

#include <QDir>
#include <QLineEdit>
#include <QStorageInfo>
#include <QTest>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <unistd.h>

using namespace testsupport;

namespace {

// The same record with junk in every byte that carries no meaning.
QByteArray withJunk(QByteArray bytes)
{
    // A text field is a length byte followed by room for letters: bytes 0 to 31, 40 to 47 and 48
    // to 55. What lies past the stated length means nothing, so it can be filled in: for "Lada"
    // the length is 4 and the junk starts at byte 5. uchar keeps a large length from turning
    // negative where char is signed.
    for (int i = 1 + uchar(bytes[0]); i < 32; ++i)
        bytes[i] = char(0xA5);
    // Bytes 32 to 39 are stepped over, as they hold the two numbers. A text of seven letters
    // leaves no room for junk here: 41 + 7 is already 48.
    for (int i = 41 + uchar(bytes[40]); i < 48; ++i)
        bytes[i] = char(0x5A);
    for (int i = 49 + uchar(bytes[48]); i < 56; ++i)
        bytes[i] = char(0x33);
    return bytes;
}

// The two files hold the same bytes; read a piece at a time, as they can
// be larger than memory allows twice over.
bool sameBytes(const QString &a, const QString &b)
{
    QFile one(a), other(b);
    // With equal sizes made sure of first, the loop below need ask only one file for its end.
    if (!one.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly) ||
        one.size() != other.size())
        return false;
    constexpr qint64 Piece = 16 << 20;
    while (!one.atEnd())
        if (one.read(Piece) != other.read(Piece))
            return false;
    return true;
}

} // namespace

// Calls the form's Open, Save and row count handlers with the file dialogs answered from code,
// then checks the grid's cells and the bytes on disk. Qt Test runs init() before and cleanup()
// after each data row, so a test starts with an empty folder and a new form. Cells are named by
// column, then row; row 0 holds the headings.
class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_form.reset(); }

    void openIntoLargerTable();
    void openEmptyFile();
    void openFailureLeavesTable();
    void openIntoRegrownTable();
    void openTooManyRecords();
    void openLoadsRecordsCountedAtStart();
    void saveHeadingRowOnly();
    void saveFourRows();
    void saveRightAfterStart_data();
    void saveRightAfterStart();
    void openThenSaveKeepsFields();
    void setRowCount_data();
    void setRowCount();
    void cancelChangesNothing();
    void saveWholeRangeOnFullDisk();
    void farRowsEditSaveOpen();

private:
    QString path(const char *name) const { return m_dir->path(QString::fromLatin1(name)); }
    void open(const QString &name)
    {
        // The answer has to be waiting before the click: the dialog runs inside Button1Click(),
        // and the table is loaded or the error raised by the time that returns.
        answerNextFileDialog(name);
        m_form->Button1Click();
    }
    void save(const QString &name)
    {
        answerNextFileDialog(name);
        m_form->Button2Click();
    }
    TStringGrid &grid() { return *m_form->StringGrid1; }

    std::unique_ptr<TestFolder> m_dir;
    // Declared before the form that is given it, so that it outlives the form when the members are
    // destroyed in reverse order.
    TestReporter m_reporter;
    std::unique_ptr<TForm1> m_form;
};

void TestCommands::init()
{
    m_dir = std::make_unique<TestFolder>();
    m_form = std::make_unique<TForm1>(m_reporter);
    m_form->show();
}

void TestCommands::openIntoLargerTable()
{
    writeBytes(path("three"), record("Opel Astra", 90, 1100, "piros", "ABC-123") +
                                  record("Lada", 60, 900, "", "") + record("", 0, 0, "", ""));
    // Ten rows against three records: opening has to shrink the table to 3 + 1 rows, and "old" in
    // row 9 goes with the rows cut off.
    grid().setRowCount(10);
    grid().setCells(0, 9, "old");
    open(path("three"));
    QCOMPARE(grid().RowCount(), 4);
    QCOMPARE(rowText(grid(), 1), QByteArray("Opel Astra|90|1100|piros|ABC-123"));
    QCOMPARE(rowText(grid(), 2), QByteArray("Lada|60|900||"));
    QCOMPARE(rowText(grid(), 3), QByteArray("|0|0||"));
}

void TestCommands::openEmptyFile()
{
    writeBytes(path("empty"), {});
    open(path("empty"));
    QCOMPARE(grid().RowCount(), 1);
    QCOMPARE(grid().ColCount(), 5);
    // The literal is split because e is a hexadecimal digit and would otherwise be read as part of
    // the escape before it.
    QCOMPARE(grid().Cells(1, 0), QByteArray("L\xF3"
                                            "er\xF5"));
}

void TestCommands::openFailureLeavesTable()
{
    grid().setCells(0, 1, "kept");
    const QByteArray before = dump(grid());
    QCOMPARE(raisedMessage([&] { open(path("missing")); }), QStringLiteral("File not found"));
    QCOMPARE(dump(grid()), before);
    // A short tail after the records: the whole records load, no error.
    writeBytes(path("tail"), record("A", 1, 2, "", "") + QByteArray(20, 'x'));
    open(path("tail"));
    // The file is 56 + 20 = 76 bytes, which holds one whole record: one row and the headings.
    QCOMPARE(grid().RowCount(), 2);
}

void TestCommands::openIntoRegrownTable()
{
    writeBytes(path("two"), record("Trabant 601", 26, 615, "kek", "AA-11") +
                                record("Wartburg", 50, 900, "", ""));
    // Going down to no rows and back leaves a grid where column 0 takes text but column 1 raises.
    // The load writes "Trabant 601", fails at the next cell and stops there, so row 2 stays empty.
    grid().setRowCount(0);
    grid().setRowCount(3);
    QCOMPARE(raisedMessage([&] { open(path("two")); }),
             QStringLiteral("Index Out of range Cell[Col=1 Row=1]"));
    QCOMPARE(grid().RowCount(), 3);
    QCOMPARE(grid().Cells(0, 1), QByteArray("Trabant 601"));
    QCOMPARE(grid().Cells(0, 2), QByteArray());
    QVERIFY(::access(encoded(path("two")).constData(), F_OK) == 0);
    // The file was closed on the error: it opens again.
    QCOMPARE(raisedMessage([&] { open(path("two")); }),
             QStringLiteral("Index Out of range Cell[Col=1 Row=1]"));
}

void TestCommands::openTooManyRecords()
{
    // A sparse file with one record more than the grid can hold.
    const qint64 records = grid().maxRowCount();
    QFile f(path("huge"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(records * TElem::Size));
    f.close();
    grid().setCells(0, 1, "kept");
    const QByteArray before = dump(grid());
    QCOMPARE(raisedMessage([&] { open(path("huge")); }), QStringLiteral("Out of memory"));
    QCOMPARE(dump(grid()), before);
}

// A file that grows while it is read loads the records counted at the start.
void TestCommands::openLoadsRecordsCountedAtStart()
{
    if (const char *why = whyHeldFileCannotChange())
        QSKIP(why);
    const QByteArray first = record("Lada", 1) + record("Skoda", 2);
    writeBytes(path("growing"), first);
    CarFile file;
    file.assign(path("growing"));
    file.reset();
    // Counted in records, not bytes: 2 here. The count is taken before the append, and
    // loadRecords() is called directly, so that the file can grow between counting and reading.
    const qint64 count = file.fileSize();
    QFile other(path("growing"));
    QVERIFY(other.open(QIODevice::Append));
    QCOMPARE(other.write(record("Volga", 3)), qint64(TElem::Size));
    other.close();

    recordrows::loadRecords(grid(), file, count);
    file.close();
    QCOMPARE(grid().RowCount(), 3);
    QCOMPARE(grid().Cells(0, 2), QByteArray("Skoda"));
}

void TestCommands::saveHeadingRowOnly()
{
    grid().setRowCount(1);
    save(path("none"));
    // The save makes an empty file; for one that is not there readBytes() would give "<missing>".
    QCOMPARE(readBytes(path("none")), QByteArray());
}

void TestCommands::saveFourRows()
{
    for (int r = 1; r <= 4; ++r) {
        const QByteArray horsepower = QByteArray::number(r * 10);
        const QByteArray plate = "XYZ-" + QByteArray::number(r);
        // The name and the colour are longer than their fields, and the save cuts the colour to
        // its first seven letters. The name's literal breaks after \xF6 because b is a hexadecimal
        // digit and would join the escape.
        const QByteArrayView texts[] = {"Suzuki Swift 1.3 GLX \xE9s m\xE9g t\xF6"
                                        "bb karakter",
                                        horsepower, "-5", "feh\xE9rsz\xFCrke", plate};
        grid().setRowCells(r, texts);
    }
    save(path("four"));
    const QByteArray bytes = readBytes(path("four"));
    // Four records of 56 bytes. The piece from byte 56 on is row 2, with 2 * 10 horsepower and
    // plate XYZ-2.
    QCOMPARE(bytes.size(), 224);
    QCOMPARE(bytes.mid(56, 56), record("Suzuki Swift 1.3 GLX \xE9s m\xE9g t\xF6"
                                       "bb karakter",
                                       20, -5, "feh\xE9rsz", "XYZ-2"));
}

void TestCommands::saveRightAfterStart_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::addRow("existing target") << true;
    QTest::addRow("missing target") << false;
}

void TestCommands::saveRightAfterStart()
{
    QFETCH(bool, targetExists);
    if (targetExists)
        writeBytes(path("target"), "old content");
    // A new form's rows are empty, and an empty text is no integer, so the save raises. It must do
    // so without touching the target: old content stays, a missing file is not created and no
    // other file is left in the folder.
    QCOMPARE(raisedMessage([&] { save(path("target")); }),
             QStringLiteral("\"\" is an invalid integer"));
    QCOMPARE(readBytes(path("target")),
             targetExists ? QByteArray("old content") : QByteArray("<missing>"));
    QCOMPARE(m_dir->entries(), targetExists ? QStringList{"target"} : QStringList{});
}

void TestCommands::openThenSaveKeepsFields()
{
    // -2147483647 - 1 is the smallest int, written so because 2147483648 does not fit an int. The
    // second record has both ends of the number range and texts that fill the colour and the
    // plate.
    const QByteArray records[] = {
        record("\x8Akoda Octavia \xF5\xFB", 110, 1300, "z\xF6ld", "MNO-456"),
        record(QByteArray(30, 'M'), -2147483647 - 1, 2147483647, "1234567", "7654321"),
        record("", 0, 0, "", ""),
    };
    QByteArray fixture;
    for (const QByteArray &r : records)
        fixture += withJunk(r);
    writeBytes(path("in"), fixture);
    open(path("in"));
    save(path("out"));
    // Opened with junk, saved without: the bytes past each text's length are not carried over from
    // the file that was read.
    QCOMPARE(readBytes(path("out")), records[0] + records[1] + records[2]);
}

void TestCommands::setRowCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("message");
    QTest::addRow("1 keeps the headings") << "1" << 1 << QString();
    QTest::addRow("hex") << "$A" << 10 << QString();
    // Where an error is expected, 5 is the row count of a new form, left as it was.
    QTest::addRow("abc") << "abc" << 5 << "\"abc\" is an invalid integer";
    QTest::addRow("empty") << "" << 5 << "\"\" is an invalid integer";
    QTest::addRow("the format's whole range") << "2147483647" << INT_MAX << QString();
    // The second letter has no place in the table's code page and becomes a question mark before
    // the number is read, hence "1?" in the message.
    QTest::addRow("not in the code page")
        << QString::fromUtf8("1\u4e2d") << 5 << "\"1?\" is an invalid integer";
}

void TestCommands::setRowCount()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    QFETCH(QString, message);
    grid().setCells(0, 1, "kept");
    m_form->Edit1->setText(text);
    QCOMPARE(raisedMessage([&] { m_form->Button4Click(); }), message);
    QCOMPARE(grid().RowCount(), rows);
    QCOMPARE(grid().Cells(4, 0), QByteArray("Rendsz\xE1m"));
    // With one row only the headings are left, and there is no cell (0, 1) to read.
    if (rows > 1)
        QCOMPARE(grid().Cells(0, 1), QByteArray("kept"));
}

void TestCommands::cancelChangesNothing()
{
    writeBytes(path("target"), "old");
    grid().setCells(0, 1, "kept");
    const QByteArray before = dump(grid());
    SeenDialog seen;
    answerNextFileDialog({}, &seen);
    m_form->Button1Click();
    QCOMPARE(seen.title, QStringLiteral("Open existing file"));
    answerNextFileDialog({}, &seen);
    m_form->Button2Click();
    QCOMPARE(seen.title, QStringLiteral("Save file as"));
    QCOMPARE(dump(grid()), before);
    QCOMPARE(readBytes(path("target")), QByteArray("old"));
    QVERIFY(m_form->OpenDialog1->FileName().isEmpty());
    QVERIFY(m_form->SaveDialog1->FileName().isEmpty());
}

// The largest row count, its first rows filled in so that they convert:
// a disk that cannot take them stops the save with the disk-full error,
// and the old file stays as it was, alone in its folder.
void TestCommands::saveWholeRangeOnFullDisk()
{
#ifdef Q_OS_WIN
    QSKIP("A full disk is made here with a small tmpfs");
#else
    const QString folder = path("small");
    const SmallDisk disk(folder);
    if (!disk.isMounted())
        SKIP_OUTSIDE_CI("needs a small tmpfs, which this system does not let us mount");
    const QString old = folder + QStringLiteral("/old");
    writeBytes(old, record("Lada", 1));
    m_form->Edit1->setText(QStringLiteral("2147483647"));
    m_form->Button4Click();
    QCOMPARE(grid().RowCount(), INT_MAX);
    // More rows than the 2 MB disk holds.
    const int filled = (3 << 20) / TElem::Size;
    grid().record([&] {
        for (int row = 1; row <= filled; ++row)
            grid().setRowCells(row, std::array<QByteArrayView, 5>{"Trabant", "26", "615"});
    });
    QCOMPARE(raisedMessage([&] { save(old); }), QStringLiteral("Unknown Run-Time error : 112"));
    QCOMPARE(readBytes(old), record("Lada", 1));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("old")});
    QCOMPARE(grid().RowCount(), INT_MAX);
#endif
}

// A loaded table as large as this machine lets it be, up to 300 M rows
// (CARTABLE_FAR_TABLE_BYTES caps its file, 1 GiB unless set, 256 MiB on
// Windows): the last row's plate typed in, saved, and the saved file
// opened and saved again gives the same bytes. One table is held at a
// time, so that 300 M rows fit where 17 GB of memory do.
void TestCommands::farRowsEditSaveOpen()
{
#ifdef Q_OS_WIN
    constexpr qint64 usual = qint64(1) << 28; // Wine's file layer is slower
#else
    constexpr qint64 usual = qint64(1) << 30;
#endif
    // A value that is no number reads as 0, which gives no rows, and the test is skipped below.
    const qint64 cap = qEnvironmentVariableIsSet("CARTABLE_FAR_TABLE_BYTES")
                           ? qEnvironmentVariable("CARTABLE_FAR_TABLE_BYTES").toLongLong()
                           : usual;
    // One table in memory with some to spare, two files written on disk
    // (the first is sparse).
    const qint64 rows =
        std::min({qint64(300'000'000), cap / TElem::Size,
                  memorybudget::availableBytes() / 8 * 7 / TElem::Size,
                  QStorageInfo(m_dir->path("")).bytesAvailable() / 3 / TElem::Size});
    // The smallest limit wins. With the variable unset that is at most 1 GiB / 56 = 19,173,961
    // rows, or 4,793,490 on Windows.
    if (rows < 1'000'000)
        QSKIP("Too little memory or disk to spare for a table of a million rows");
    if (rows < 300'000'000)
        qInfo("%lld rows of the 300 M this case would take: %s", rows,
              rows == cap / TElem::Size ? "CARTABLE_FAR_TABLE_BYTES allows no more"
                                        : "this machine's memory or disk allows no more");

    // Records of zeros (empty texts, no horsepower) between a first and a
    // last one.
    {
        // The block closes the file, and so writes out what is buffered, before the table is
        // opened.
        QFile f(path("far"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(rows * TElem::Size));
        QVERIFY(f.write(record("Trabant", 26, 615, "kek", "AB-1")) == TElem::Size);
        QVERIFY(f.seek((rows - 1) * TElem::Size));
        QVERIFY(f.write(record("Wartburg", 50, 900, "piros", "XY-9")) == TElem::Size);
    }
    open(path("far"));
    QCOMPARE(grid().RowCount(), rows + 1);

    grid().setFocus();
    // Ctrl+End goes to the last row's plate. The first letter opens the in-place editor and
    // replaces the old text; the rest is typed into the editor itself, and Return ends the edit.
    QTest::keyClick(&grid(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&grid(), 'L');
    QLineEdit *editor = grid().findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClicks(editor, "ada");
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(grid().Cells(4, int(rows)), QByteArray("Lada"));

    save(path("saved"));
    QCOMPARE(QFileInfo(path("saved")).size(), rows * TElem::Size);
    {
        QFile f(path("saved"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(TElem::Size), record("Trabant", 26, 615, "kek", "AB-1"));
        QVERIFY(f.seek((rows - 1) * TElem::Size));
        QCOMPARE(f.read(TElem::Size), record("Wartburg", 50, 900, "piros", "Lada"));
    }
    // The loaded table goes before the saved one comes.
    grid().setRowCount(1);
    grid().history().clear();
    QFile::remove(path("far"));
    open(path("saved"));
    QCOMPARE(grid().Cells(4, int(rows)), QByteArray("Lada"));
    save(path("again"));
    // The first save wrote loaded records and one edited row, the second loaded records alone; the
    // bytes must not show the difference.
    QVERIFY(sameBytes(path("saved"), path("again")));
}

QTEST_MAIN(TestCommands)
#include "tst_mainwindow_commands.moc"
