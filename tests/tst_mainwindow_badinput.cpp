// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "gridsupport.h"
#include "mainwindow/tform1.h"
#include "recordfixtures.h"
#include "records/carfile.h"
#include "testreporter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace testsupport;

// Bad files, bad names and faults: each gets its clear error or its defined
// result, and nothing is lost.
class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void overlongLengthBytes_data();
    void overlongLengthBytes();
    void badFiles_data();
    void badFiles();
    void hugeTexts();
    void diskFullDuringSave();
    void heldByAnotherProcess();

private:
    QString path(const QString &name) const { return m_dir->path(name); }
    void fillRows(int rows)
    {
        m_form->StringGrid1->setRowCount(rows + 1);
        for (int r = 1; r <= rows; ++r) {
            const QByteArray n = QByteArray::number(r);
            const QByteArray plate = "AB-" + n.right(3);
            const QByteArrayView texts[] = {"Dacia Logan", n, n, "kek", plate};
            m_form->StringGrid1->setRowCells(r, texts);
        }
    }

    std::unique_ptr<TestFolder> m_dir;
    TestReporter m_reporter;
    std::unique_ptr<TForm1> m_form;
};

void TestBadInput::init()
{
    m_dir = std::make_unique<TestFolder>();
    m_form = std::make_unique<TForm1>(m_reporter);
}

void TestBadInput::cleanup()
{
    m_form.reset();
    m_dir.reset();
}

void TestBadInput::overlongLengthBytes_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("column");
    QTest::addRow("make and model") << 0 << 30 << 0;
    QTest::addRow("colour") << 40 << 7 << 3;
    QTest::addRow("plate") << 48 << 7 << 4;
}

void TestBadInput::overlongLengthBytes()
{
    QFETCH(int, offset);
    QFETCH(int, capacity);
    QFETCH(int, column);
    // One record for each length byte from 31 to 255.
    QByteArray file;
    for (int length = 31; length <= 255; ++length) {
        QByteArray r = record("", 1, 2);
        r[offset] = char(length);
        for (int i = 1; i <= capacity; ++i)
            r[offset + i] = char('a' + i % 26);
        file += r;
    }
    writeBytes(path("bad"), file);
    m_form->openTable(path("bad"));
    QCOMPARE(m_form->StringGrid1->RowCount(), 256 - 31 + 1);
    for (int r = 1; r < m_form->StringGrid1->RowCount(); ++r)
        QCOMPARE(m_form->StringGrid1->Cells(column, r).size(), capacity);
    // Saved again, every length byte is within its field.
    m_form->saveTable(path("good"));
    const QByteArray saved = readBytes(path("good"));
    for (qsizetype i = 0; i < saved.size(); i += TElem::Size)
        QCOMPARE(int(uchar(saved[i + offset])), capacity);
}

void TestBadInput::badFiles_data()
{
    QTest::addColumn<QString>("name");    // relative to the test folder, or absolute
    QTest::addColumn<bool>("open");       // Open, or else Save
    QTest::addColumn<QString>("message"); // empty: no error
    QTest::addColumn<int>("rowsAfter");   // for Open without an error
    QTest::addColumn<QString>("wine");    // Wine's answer, where it is not Windows'

    // "<long>" is a folder whose full path is longer than 255 characters
    // and than MAX_PATH, holding "cars" of three records. Its name is used
    // whole: cut, it would name another file.
    const QString longName = QString(300, 'n');
    const QString zeroName = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const QString tooLong = nameTooLongError();
    const QString wineTooLong = QStringLiteral("File not found");
    QTest::addRow("open a folder") << "folder" << true << "Access denied" << 0 << "";
    QTest::addRow("save onto a folder") << "folder" << false << "Access denied" << 0 << "";
#ifdef Q_OS_UNIX
    QTest::addRow("open a FIFO") << "fifo" << true << "Unknown Run-Time error : 087" << 0 << "";
    QTest::addRow("save into a FIFO nobody reads") << "fifo" << false << "Access denied" << 0 << "";
    QTest::addRow("open a device") << "/dev/zero" << true << "" << 1 << "";
    QTest::addRow("save onto a device") << "/dev/null" << false << "" << 0 << "";
#endif
    QTest::addRow("open a name with a zero byte")
        << zeroName << true << "Unknown Run-Time error : 123" << 0 << "";
    QTest::addRow("save a name with a zero byte")
        << zeroName << false << "Unknown Run-Time error : 123" << 0 << "";
    QTest::addRow("open a path longer than 255 characters")
        << "<long>/cars" << true << "" << 4 << "";
    QTest::addRow("save over a path longer than 255 characters")
        << "<long>/cars" << false << "" << 0 << "";
    QTest::addRow("save a new file at a path longer than 255 characters")
        << "<long>/new" << false << "" << 0 << "";
    QTest::addRow("open a name too long") << longName << true << tooLong << 0 << wineTooLong;
    QTest::addRow("save a name too long") << longName << false << tooLong << 0 << wineTooLong;
    QTest::addRow("open a name too long in a long path")
        << "<long>/" + longName << true << tooLong << 0 << wineTooLong;
    QTest::addRow("save a name too long in a long path")
        << "<long>/" + longName << false << tooLong << 0 << wineTooLong;
}

void TestBadInput::badFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, open);
    QFETCH(QString, message);
    QFETCH(int, rowsAfter);
    QFETCH(QString, wine);

    QDir(m_dir->path()).mkdir("folder");
    makeFifo(path("fifo"));     // only where the rows ask for one
    writeBytes(path("a"), "a"); // what a name cut at its zero byte would hit
    const LongPath longPath = makeLongPath(m_dir->path(), "cars");
    const QByteArray cars = record("Lada", 1) + record("Skoda", 2) + record("Volga", 3);
    writeBytes(longPath.path, cars);
    writeBytes(longPath.cut, "cut"); // what it would hit cut to 255 characters
    fillRows(2000);                  // more than a pipe holds
    const QByteArray before = dump(*m_form->StringGrid1);
    const QStringList folder = m_dir->entries();

    name.replace("<long>", longPath.folder);
    const QString file = QDir::isAbsolutePath(name) ? name : path(name);
    const QString raised =
        raisedMessage([&] { open ? m_form->openTable(file) : m_form->saveTable(file); });
    if (open && message.isEmpty() && raised.isEmpty())
        QCOMPARE(m_form->StringGrid1->RowCount(), rowsAfter);
    else
        QCOMPARE(dump(*m_form->StringGrid1), before);
    QCOMPARE(m_dir->entries(), folder);
    QCOMPARE(readBytes(path("a")), QByteArray("a"));
    QCOMPARE(readBytes(longPath.cut), QByteArray("cut"));
    // Exactly the chosen file was written, whole, and no temporary file is
    // left beside it.
    const bool saved = !open && raised.isEmpty() && file.startsWith(longPath.folder);
    QStringList inLong{"cars"};
    if (saved && file != longPath.path)
        inLong.append(QFileInfo(file).fileName());
    QCOMPARE(entries(longPath.folder), inLong);
    if (!saved || file != longPath.path)
        QCOMPARE(readBytes(longPath.path), cars);
    if (saved) {
        m_form->StringGrid1->setRowCount(1);
        m_form->openTable(file);
        QCOMPARE(dump(*m_form->StringGrid1), before);
    }
    if (!wine.isEmpty() && raised == wine && underWine())
        QSKIP(qPrintable(
            QStringLiteral("Wine answers \"%1\" where Windows answers \"%2\"").arg(wine, message)));
    QCOMPARE(raised, message);
}

void TestBadInput::hugeTexts()
{
    m_form->StringGrid1->setRowCount(2);
    const QByteArray megabyte(1 << 20, 'M');
    const QByteArrayView row[] = {megabyte, "1", "2", megabyte, megabyte};
    m_form->StringGrid1->setRowCells(1, row);
    m_form->saveTable(path("big"));
    QCOMPARE(readBytes(path("big")), record(QByteArray(30, 'M'), 1, 2, "MMMMMMM", "MMMMMMM"));

    const QString digits(10000, '9');
    m_form->Edit1->setText(digits);
    QCOMPARE(raisedMessage([&] { m_form->Button4Click(); }),
             QStringLiteral("\"%1\" is an invalid integer").arg(digits));
    QCOMPARE(m_form->StringGrid1->RowCount(), 2);
}

// The disk fills part-way through a save of many rows: the old file stays.
void TestBadInput::diskFullDuringSave()
{
    fillRows(3);
    m_form->saveTable(path("cars"));
    const QByteArray old = readBytes(path("cars"));
    QCOMPARE(old.size(), 3 * TElem::Size);
    const QStringList folder = m_dir->entries();

    fillRows(60000); // several buffers' worth
    {
        const DiskFillsAfter full(2 << 20);
        QCOMPARE(raisedMessage([&] { m_form->saveTable(path("cars")); }),
                 QStringLiteral("Unknown Run-Time error : 112"));
    }
    QCOMPARE(readBytes(path("cars")), old);
    QCOMPARE(m_dir->entries(), folder);
}

void TestBadInput::heldByAnotherProcess()
{
    fillRows(2);
    m_form->saveTable(path("cars"));
    const QByteArray old = readBytes(path("cars"));
    fillRows(5);
    const QByteArray table = dump(*m_form->StringGrid1);

    // Another program holds the file with its lock until we let it go.
    QProcess other;
    startHolder(other, path("cars"));
    QVERIFY(other.waitForReadyRead(10000));
    QCOMPARE(other.readAll(), QByteArray("locked\n"));
    QCOMPARE(raisedMessage([&] { m_form->openTable(path("cars")); }),
             QStringLiteral("Access denied"));
    QCOMPARE(dump(*m_form->StringGrid1), table);
    QCOMPARE(raisedMessage([&] { m_form->saveTable(path("cars")); }),
             QStringLiteral("Access denied"));

    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));
    // Read once it is free: on Windows nobody else can read it while held.
    QCOMPARE(readBytes(path("cars")), old);
    m_form->saveTable(path("cars"));
    QCOMPARE(readBytes(path("cars")).size(), 5 * TElem::Size);
    m_form->StringGrid1->setRowCount(1);
    m_form->openTable(path("cars"));
    QCOMPARE(dump(*m_form->StringGrid1), table);
}

QTEST_MAIN(TestBadInput)
#include "tst_mainwindow_badinput.moc"
