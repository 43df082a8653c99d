// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "errorbox.h"
#include "filedialogdriver.h"
#include "grid/problemcolour.h"
#include "gridsupport.h"
#include "mainwindow/tform1.h"
#include "recordfixtures.h"
#include "shell/commandline.h"
#include "shell/tapplication.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QDir>
#include <QHelpEvent>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include <cstdio>
#include <memory>

using namespace testsupport;

// Files opened without the Open dialog (named at start, dropped on the
// window) and what Save will refuse, shown in the grid before it does: the
// window as setupUi builds it, the application's own error dialog.
class TestNamedFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void namedAtStart_data();
    void namedAtStart();
    void missingAtStart();
    void namedOnCommandLine();
    void dropped_data();
    void dropped();
    void droppedSeveral();
    void refusedCellShows();
    void refusedRedReadable_data();
    void refusedRedReadable();
    void refusedCellsAskedOnlyWhereShown();
    void refusedSaveMakesCellCurrent_data();
    void refusedSaveMakesCellCurrent();

private:
    TStringGrid &grid() { return *m_form->StringGrid1; }
    // Sends a drag of `data` over the grid and drops it, as the window
    // system delivers them: to the widget under the mouse, whose parents
    // may take it. Whether the drop was taken.
    bool drop(const QMimeData &data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
              QWidget *target = nullptr);
    // The next Open dialog as it shows, cancelled.
    SeenDialog nextOpenDialog();

    std::unique_ptr<TestFolder> m_dir;
    std::unique_ptr<TForm1> m_form;
    QString m_startFolder;
    QByteArray m_atStart;
};

void TestNamedFiles::init()
{
    m_dir = std::make_unique<TestFolder>();
    m_startFolder = QDir::currentPath();
    auto *app = qobject_cast<TApplication *>(QCoreApplication::instance());
    m_form = std::make_unique<TForm1>(*app);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_atStart = dump(grid());
}

void TestNamedFiles::cleanup()
{
    m_form.reset();
    QDir::setCurrent(m_startFolder);
}

SeenDialog TestNamedFiles::nextOpenDialog()
{
    SeenDialog seen;
    answerNextFileDialog({}, &seen);
    m_form->Button1Click();
    return seen;
}

bool TestNamedFiles::drop(const QMimeData &data, Qt::DropActions actions, QWidget *target)
{
    if (!target)
        target = grid().viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted() && !(dropped.dropAction() & Qt::MoveAction);
}

void TestNamedFiles::namedAtStart_data()
{
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QString>("name");
    QTest::addRow("full path") << false << "cars.dat";
    QTest::addRow("relative to the current folder") << true << "cars.dat";
    QTest::addRow("name outside ASCII") << false << QString::fromUtf8("autók – ő.dat");
}

// The file opens once the window shows, as Open opens a chosen file, and
// the Open dialog then starts in its folder with its name.
void TestNamedFiles::namedAtStart()
{
    QFETCH(bool, relative);
    QFETCH(QString, name);
    const QString full = m_dir->path(name);
    writeBytes(full, record("Trabant 601", 26, 615, "kek", "AA-11") + record("Lada", 60, 900));
    if (relative)
        QVERIFY(QDir::setCurrent(m_dir->path()));
    m_form->openAtStart({relative ? name : full});
    QTRY_COMPARE(grid().RowCount(), 3);
    QCOMPARE(rowText(grid(), 1), QByteArray("Trabant 601|26|615|kek|AA-11"));
    QCOMPARE(rowText(grid(), 2), QByteArray("Lada|60|900||"));
    QCOMPARE(m_form->OpenDialog1->FileName(), QFileInfo(full).absoluteFilePath());
    const SeenDialog seen = nextOpenDialog();
    QCOMPARE(seen.folder, QFileInfo(full).absolutePath());
    QCOMPARE(seen.nameBox, QFileInfo(full).absoluteFilePath());
}

// A missing file: the error dialog Open shows, then the table as at start,
// which goes on working.
void TestNamedFiles::missingAtStart()
{
    SeenBox seen;
    answerErrorBox(Qt::Key_Return, &seen);
    m_form->openAtStart({m_dir->path("missing.dat")});
    QTRY_VERIFY(seen.shown);
    QCOMPARE(seen.text,
             TApplication::errorText(QStringLiteral("File not found")).replace('\r', '\n'));
    QCOMPARE(dump(grid()), m_atStart);
    const SeenDialog dialog = nextOpenDialog();
    QCOMPARE(dialog.folder, m_dir->path());
    QCOMPARE(dialog.nameBox, m_dir->path("missing.dat"));
    grid().setCells(0, 1, "still works");
    QCOMPARE(grid().Cells(0, 1), QByteArray("still works"));
}

// The program's own path from its command line to the table: a child of
// this test started as the program is, with a Qt option and a name outside
// ASCII (on Windows, from the wide command line).
void TestNamedFiles::namedOnCommandLine()
{
    const QString file = m_dir->path(QString::fromUtf8("autók – ő.dat"));
    writeBytes(file, record("Lada", 60, 900, "piros", "AB-1"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CARTABLE_TEST_CHILD", "namedfiles");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"-reverse", file});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QString out = QString::fromUtf8(child.readAllStandardOutput()).replace("\r\n", "\n");
    QCOMPARE(out, "Lada|60|900|piros|AB-1\n" + QFileInfo(file).absoluteFilePath() + "\n");
}

void TestNamedFiles::dropped_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<Qt::DropActions>("actions");
    QTest::addColumn<bool>("ontoRowCountBox");
    QTest::addColumn<bool>("taken");
    const QUrl web(QStringLiteral("https://example.org/cars.dat"));
    const QList<QUrl> file{QUrl()};
    const Qt::DropActions copy = Qt::CopyAction;
    QTest::addRow("a file") << file << copy << false << true;
    QTest::addRow("copy or move: a copy")
        << file << (Qt::CopyAction | Qt::MoveAction) << false << true;
    QTest::addRow("only a move: refused, the file stays where it is")
        << file << Qt::DropActions(Qt::MoveAction) << false << false;
    QTest::addRow("a web address first: the file")
        << QList<QUrl>{web, QUrl()} << copy << false << true;
    QTest::addRow("only a web address") << QList<QUrl>{web} << copy << false << false;
    QTest::addRow("onto the row-count box, which takes text drops") << file << copy << true << true;
}

// A file dropped on the window opens as Open opens it; QUrl() stands for
// the test's file.
void TestNamedFiles::dropped()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(Qt::DropActions, actions);
    QFETCH(bool, ontoRowCountBox);
    QFETCH(bool, taken);
    const QString file = m_dir->path("dropped.dat");
    writeBytes(file, record("Wartburg", 50, 900, "", "XY"));
    for (QUrl &url : urls)
        if (url.isEmpty())
            url = QUrl::fromLocalFile(file);
    QMimeData data;
    data.setUrls(urls);
    data.setText(file); // as file managers give it too
    QCOMPARE(drop(data, actions, ontoRowCountBox ? m_form->Edit1 : nullptr), taken);
    QCOMPARE(m_form->Edit1->text(), QString());
    if (!taken) {
        QTest::qWait(0); // anything queued runs
        QCOMPARE(dump(grid()), m_atStart);
        return;
    }
    QTRY_COMPARE(grid().RowCount(), 2);
    QCOMPARE(rowText(grid(), 1), QByteArray("Wartburg|50|900||XY"));
    QCOMPARE(m_form->OpenDialog1->FileName(), file);
    // Its step of the history, as Open's.
    grid().setFocus();
    QTest::keyClick(&grid(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(dump(grid()), m_atStart);
}

// Of several files the first opens, with Open's checks and error; a
// notice names the others, which were not opened.
void TestNamedFiles::droppedSeveral()
{
    const QString second = m_dir->path("second.dat"), third = m_dir->path("third.dat");
    writeBytes(second, record("Second"));
    writeBytes(third, record("Third"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(m_dir->path("gone.dat")), QUrl::fromLocalFile(second),
                  QUrl::fromLocalFile(third)});
    // The error dialog first, then the notice.
    QString error, notice;
    whenModalShows<QMessageBox>([&error, &notice](QMessageBox *box) {
        error = box->text();
        QTest::keyClick(box, Qt::Key_Return);
        whenModalShows<QMessageBox>([&notice](QMessageBox *next) {
            notice = next->text();
            next->accept();
            return true;
        });
        return true;
    });
    QVERIFY(drop(data));
    QTRY_VERIFY(!notice.isEmpty());
    QVERIFY2(error.startsWith("File not found."), qPrintable(error));
    QVERIFY2(notice.contains("second.dat\nthird.dat"), qPrintable(notice));
    QCOMPARE(dump(grid()), m_atStart);
    QCOMPARE(m_form->OpenDialog1->FileName(), m_dir->path("gone.dat"));
}

// A number cell that Save would refuse: red text, its message as tooltip
// and accessible description; the others as ever.
void TestNamedFiles::refusedCellShows()
{
    grid().setCells(0, 1, "12x");  // a make: any text
    grid().setCells(1, 1, "12x");  // horsepower: refused
    grid().setCells(2, 1, " $2A"); // weight: an integer
    grid().setCells(1, 2, "");     // empty: refused too
    QApplication::processEvents();
    const QModelIndex refused = grid().dataIndex(1, 0);
    QCOMPARE(refused.data(Qt::ToolTipRole).toString(),
             QStringLiteral("\"12x\" is an invalid integer"));
    QCOMPARE(grid().dataIndex(1, 1).data(Qt::ToolTipRole).toString(),
             QStringLiteral("\"\" is an invalid integer"));
    QVERIFY(!grid().dataIndex(0, 0).data(Qt::ToolTipRole).isValid());
    QVERIFY(!grid().dataIndex(2, 0).data(Qt::ToolTipRole).isValid());

    // What the mouse shows.
    const QRect cell = grid().dataCellRect(1, 0);
    QHelpEvent help(QEvent::ToolTip, cell.center(), grid().viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid().viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("\"12x\" is an invalid integer"));
    QToolTip::hideText();

    // What a screen reader reads.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&grid());
    QVERIFY(table && table->tableInterface());
    QAccessibleInterface *a11yCell = table->tableInterface()->cellAt(0, 1);
    QVERIFY(a11yCell);
    QCOMPARE(a11yCell->text(QAccessible::Name), QStringLiteral("12x"));
    QCOMPARE(a11yCell->text(QAccessible::Description),
             QStringLiteral("\"12x\" is an invalid integer"));
    QCOMPARE(table->tableInterface()->cellAt(0, 2)->text(QAccessible::Description), QString());

    // Red in the refused cell (its text, or selected its highlight), on a
    // light and on a dark palette, and none in the make's cell of the same
    // text.
    const auto redPixels = [this](int column) {
        const QRect r = grid().dataCellRect(column, 0).adjusted(1, 1, -1, -1);
        const QImage image = grid().viewport()->grab(r).toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 2 * std::max(c.green(), c.blue()) + 40;
            }
        return red;
    };
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    for (const QPalette &palette : {light, dark}) {
        grid().setPalette(palette);
        grid().selectCells(4, 3, 4, 3);
        QVERIFY2(redPixels(1) > 3, "no red in the refused cell");
        QCOMPARE(redPixels(0), 0);
        grid().selectCells(1, 1, 1, 1);
        QVERIFY2(redPixels(1) > 3, "no red in the refused cell, selected");
    }
    // Mended, it is as any other.
    grid().setCells(1, 1, "120");
    QVERIFY(!grid().dataIndex(1, 0).data(Qt::ToolTipRole).isValid());
    QCOMPARE(a11yCell->text(QAccessible::Description), QString());
}

void TestNamedFiles::refusedRedReadable_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addRow("white: a light base, highlighted text") << QColor(Qt::white);
    QTest::addRow("black") << QColor(Qt::black);
    QTest::addRow("a dark theme's base") << QColor(0x2d, 0x2d, 0x2d);
    QTest::addRow("a light grey") << QColor(0xf0, 0xf0, 0xf0);
    QTest::addRow("mid grey") << QColor(0x80, 0x80, 0x80);
}

// The red is red, and readable as text on each background (as a selected
// cell's highlight, its highlighted text is readable on it).
void TestNamedFiles::refusedRedReadable()
{
    QFETCH(QColor, background);
    const QColor red = problemTextColour(background);
    QVERIFY(red.isValid());
    QCOMPARE(red.hslHue(), 0);
    QVERIFY2(red.red() >= 128 && red.red() > red.green() + 80, qPrintable(red.name()));
    const double contrast = contrastRatio(red, background);
    // Mid grey is as far from the lightest as from the darkest red.
    QVERIFY2(contrast >= (background == QColor(0x80, 0x80, 0x80) ? 2.0 : 4.5),
             qPrintable(QString::number(contrast)));
    QCOMPARE(problemTextColour(background), red); // the same each time
}

// The rule is asked about the cells shown, never the whole table: scrolling
// through a million rows costs no more than a screenful at each stop.
void TestNamedFiles::refusedCellsAskedOnlyWhereShown()
{
    grid().setRowCount(1'000'001);
    qint64 asked = 0;
    grid().setCellProblems([&asked](int, QByteArrayView) {
        ++asked;
        return QString();
    });
    grid().setFocus();
    for (const auto key : {Qt::Key_End, Qt::Key_PageUp, Qt::Key_Home}) {
        QTest::keyClick(&grid(), key, Qt::ControlModifier);
        grid().viewport()->repaint();
    }
    grid().verticalScrollBar()->setValue(grid().verticalScrollBar()->maximum() / 2);
    grid().viewport()->repaint();
    QVERIFY(asked > 0);
    QVERIFY2(asked < 20'000, qPrintable(QString::number(asked)));
}

void TestNamedFiles::refusedSaveMakesCellCurrent_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addRow("weight of a shown row") << 5 << 2 << 3;
    QTest::addRow("horsepower far down a long table") << 200'000 << 1 << 150'000;
}

// After OK on Save's error the refused cell is current, in view and has
// the keys: typing mends it, and Save then goes through.
void TestNamedFiles::refusedSaveMakesCellCurrent()
{
    QFETCH(int, rows);
    QFETCH(int, column);
    QFETCH(int, row);
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    const QString file = m_dir->path("saved.dat");
    writeBytes(file, QByteArray(qsizetype(rows - 1) * TElem::Size, '\0')); // cars of zeros
    m_form->openTable(file);
    grid().setCells(column, row, "9 9");
    grid().selectCells(0, 1, 0, 1);

    SeenBox seen;
    answerNextFileDialog(file);
    answerErrorBox(Qt::Key_Return, &seen);
    QTest::mouseClick(m_form->Button2, Qt::LeftButton); // takes the focus, as a click does
    QVERIFY(seen.shown);
    QVERIFY2(seen.text.startsWith("\"9 9\" is an invalid integer."), qPrintable(seen.text));
    QCOMPARE(grid().currentCell(), QPoint(column, row));
    QVERIFY(grid().viewport()->rect().contains(grid().dataCellRect(column, row - 1)));
    // The window's focus, which it has again once it is active.
    QCOMPARE(m_form->focusWidget(), &grid());
    m_form->activateWindow();
    QTRY_VERIFY(grid().hasFocus());

    for (const Qt::Key key :
         {Qt::Key_9, Qt::Key_9, Qt::Key_Return}) // the editor opens on the first
        QTest::keyClick(QApplication::focusWidget(), key);
    QCOMPARE(grid().Cells(column, row), QByteArray("99"));
    answerNextFileDialog(file);
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QCOMPARE(QFileInfo(file).size(), qint64(rows - 1) * TElem::Size);
    // A Save that goes through leaves the current cell where it is.
    QCOMPARE(grid().currentCell(), QPoint(std::min(column + 1, 4), row));
}

// The child of namedOnCommandLine: the program's start, then what it loaded.
int runChild(int argc, char *argv[])
{
    TApplication app(argc, argv);
    TForm1 form(app);
    form.show();
    form.openAtStart(commandline::files(QCoreApplication::arguments()));
    QTimer::singleShot(0, &form, [&] { // after the open
        const QByteArray out =
            rowText(*form.StringGrid1, 1) + '\n' + form.OpenDialog1->FileName().toUtf8() + '\n';
        std::fputs(out.constData(), stdout);
        app.quit();
    });
    return app.exec();
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariable("CARTABLE_TEST_CHILD") == "namedfiles")
        return runChild(argc, argv);
    TApplication app(argc, argv);
    TestNamedFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow_namedfiles.moc"
