// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "filefixtures.h"
#include "find/findcommands.h"
#include "find/tablesearch.h"
#include "gridsupport.h"
#include "mainwindow/tform1.h"
#include "recordfixtures.h"
#include "testreporter.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace testsupport;

namespace {

// A closed dialog can live on hidden, so being visible is part of the test. The title matters too:
// find and replace share one dialog, which changes its title when it changes its role. Null means
// that no such dialog is showing, which callers waiting for one take as "not yet".
QDialog *shownDialog(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->windowTitle() == title)
            return d;
    return nullptr;
}

// Captions carry an & before their shortcut letter, as in "&Csere". Taking it out lets the tests
// name a control by what the user reads, wherever the shortcut is.
QString withoutMnemonic(QString text)
{
    return text.remove('&');
}

// The box a label names.
QLineEdit *box(QDialog *dialog, const QString &label)
{
    // The label's buddy is the box that gets the focus from the label's shortcut, so this finds
    // the box by the same link that the keyboard and screen readers use. The result is null when
    // no label has the text or its buddy is no line edit.
    for (QLabel *l : dialog->findChildren<QLabel *>())
        if (withoutMnemonic(l->text()) == label)
            return qobject_cast<QLineEdit *>(l->buddy());
    return nullptr;
}

// Null when the dialog has no such check box, which is how keysOpenDialogs() tells that the go to
// row dialog offers no search options.
QCheckBox *option(QDialog *dialog, const QString &caption)
{
    for (QCheckBox *c : dialog->findChildren<QCheckBox *>())
        if (withoutMnemonic(c->text()) == caption)
            return c;
    return nullptr;
}

// What the dialog says: its one label that is no box's.
QString message(QDialog *dialog)
{
    // Labels of boxes are told apart by their buddy, and a label without text is passed over. A
    // dialog that has said nothing therefore gives an empty string, which stoppedLeavesTheTable()
    // relies on.
    for (QLabel *l : dialog->findChildren<QLabel *>())
        if (!l->buddy() && !l->text().isEmpty())
            return l->text();
    return {};
}

} // namespace

// Find, replace and go to row through the real window: their keys, dialogs
// and context menu entries.
class TestFindWindow : public QObject
{
    Q_OBJECT

private slots:
    // Builds the table whose cells the expected positions in the tests below refer to. Columns 0
    // to 4 are name, horsepower, weight, colour and plate, and the three records are rows 1 to 3
    // under the headings.
    void init();
    void cleanup();

    void keysOpenDialogs_data();
    void keysOpenDialogs();
    void find_data();
    void find();
    void wrapsAndGoesBack();
    void fromTheGrid();
    void replace();
    void replaceAllIsOneUndo();
    void afterSort();
    void goToRow_data();
    void goToRow();
    void contextMenu();
    void stoppedLeavesTheTable();
    void announcesTheMatch();
    void enterOnAButton_data();
    void enterOnAButton();
    void keysInTheDialog();
    void besideTheWindow();
    void keepsItsWidth();
    void replacesNothing_data();
    void replacesNothing();
    void replaceAllSaysWhatSaveRefuses_data();
    void replaceAllSaysWhatSaveRefuses();
    void findsOnTheLastByte_data();
    void findsOnTheLastByte();

private:
    TStringGrid &grid() { return *m_form->StringGrid1; }
    // Opens the dialog by its key and waits for it.
    QDialog *open(QKeyCombination key, const QString &title);
    // Opens the find dialog and puts the text in its box without searching yet; the test presses
    // the key that starts the search.
    QDialog *findDialog(const QString &text);

    std::unique_ptr<TestFolder> m_dir;
    std::unique_ptr<TForm1> m_form;
    TestReporter m_reporter;
};

void TestFindWindow::init()
{
    m_dir = std::make_unique<TestFolder>();
    writeBytes(m_dir->path("three"), record("Opel Astra", 90, 1100, "piros", "ABC-123") +
                                         record("Lada", 60, 900, "feher", "") +
                                         record("Skoda", 70, 950, "", "XYZ-1"));
    m_form = std::make_unique<TForm1>(m_reporter);
    m_form->show();
    // Shortcuts and focus changes depend on the window being active, so no key is sent before it
    // is.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->openTable(m_dir->path("three"));
    // Tests count the steps in the undo history, so it has to start from nothing once the table is
    // open.
    grid().history().clear();
    grid().setFocus();
}

void TestFindWindow::cleanup()
{
    // Holds for each test here: not one error may have reached the reporter. What find and replace
    // cannot do is said in the dialog, not raised as an error.
    QCOMPARE(m_reporter.messages, QStringList());
    m_form.reset();
    m_reporter.messages.clear();
}

// Sends the key to the grid, then waits for a dialog of that title to show and to take the focus.
// Null comes back if it does not show, so callers check the result before they use it.
QDialog *TestFindWindow::open(QKeyCombination key, const QString &title)
{
    QTest::keyClick(&grid(), key.key(), key.keyboardModifiers());
    QDialog *dialog = nullptr;
    // The QTRY macros leave the function with a plain return when they fail, which does not
    // compile in a function that returns a pointer. Inside the lambda they leave only the lambda.
    [&] {
        QTRY_VERIFY((dialog = shownDialog(title)));
        // Callers send their next keys to QApplication::focusWidget(). Without this wait those
        // could still land in the grid.
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    }();
    return dialog;
}

QDialog *TestFindWindow::findDialog(const QString &text)
{
    QDialog *dialog = open(Qt::CTRL | Qt::Key_F, QStringLiteral("Keresés"));
    // insert() puts the text in at the cursor in one step, replacing a selection, and takes
    // letters such as Ω and ő that simulated keys are not a good fit for.
    if (dialog)
        box(dialog, QStringLiteral("Mit keres:"))->insert(text);
    return dialog;
}

void TestFindWindow::keysOpenDialogs_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("boxes"); // in Tab order, the first focused
    QTest::addRow("Ctrl+F") << (Qt::CTRL | Qt::Key_F) << "Keresés" << QStringList{"Mit keres:"};
    QTest::addRow("Ctrl+H") << (Qt::CTRL | Qt::Key_H) << "Csere"
                            << QStringList{"Mit keres:", "Mire cseréli:"};
    QTest::addRow("Ctrl+G") << (Qt::CTRL | Qt::Key_G) << "Ugrás sorra" << QStringList{"Sor:"};
}

void TestFindWindow::keysOpenDialogs()
{
    QFETCH(QKeyCombination, key);
    QFETCH(QString, title);
    QFETCH(QStringList, boxes);
    // The window's widgets before the dialog exists, to compare with those found afterwards.
    const QList<QWidget *> layout = m_form->findChildren<QWidget *>();
    QDialog *dialog = open(key, title);
    QVERIFY(dialog);
    QTRY_COMPARE(QApplication::focusWidget(), box(dialog, boxes[0]));
    if (boxes.size() > 1) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box(dialog, boxes[1]));
    }
    // The two options belong to find and replace; for go to row both must be absent.
    for (const QString &caption :
         {QStringLiteral("Kis- és nagybetű"), QStringLiteral("Teljes cella")})
        QCOMPARE(option(dialog, caption) != nullptr, title != QStringLiteral("Ugrás sorra"));
    // Nothing is added to the window's own layout: the dialogs are windows.
    for (QWidget *w : m_form->findChildren<QWidget *>())
        QVERIFY2(layout.contains(w) || w->window() != m_form.get(),
                 qPrintable(w->metaObject()->className()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
}

void TestFindWindow::find_data()
{
    // The search starts at cell (0, 1), "Opel Astra", and goes along a row before going down. "95"
    // therefore passes 90, 1100, 60 and 900 and stops at 950, in column 2 of row 3.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeCell");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<QPoint>("found"); // grid column and row; (0, 1) stays
    QTest::addColumn<QString>("said");
    const QString none = QStringLiteral("Nincs találat");
    QTest::addRow("next") << "lada" << false << false << false << QPoint(0, 2)
                          << "Találat: 2. sor, Autó márkája, típusa";
    QTest::addRow("a number") << "95" << false << false << false << QPoint(2, 3)
                              << "Találat: 3. sor, Súly";
    // Backward from the first cell there is nothing left, so the search goes on from the table's
    // end, where XYZ-1 is the last cell. The message says so before it says where the match is.
    QTest::addRow("previous") << "xyz" << false << false << true << QPoint(4, 3)
                              << "A keresés a tábla végéről folytatódott. Találat: 3. sor, "
                                 "Rendszám";
    QTest::addRow("match case") << "lada" << true << false << false << QPoint(0, 1) << none;
    QTest::addRow("whole cell") << "Lada" << false << true << false << QPoint(0, 2)
                                << "Találat: 2. sor, Autó márkája, típusa";
    QTest::addRow("whole cell, part only")
        << "Lad" << false << true << false << QPoint(0, 1) << none;
    QTest::addRow("no match") << "Wartburg" << false << false << false << QPoint(0, 1) << none;
    // The headings are not part of what is searched, although "Lóerő" stands in row 0.
    QTest::addRow("the heading row") << "Lóerő" << false << false << false << QPoint(0, 1) << none;
    // A letter that the table cannot store cannot be in a cell either: the answer is a plain "no
    // match" and not an error.
    QTest::addRow("outside the code page")
        << "Ω" << false << false << false << QPoint(0, 1) << none;
    QTest::addRow("empty") << "" << false << false << false << QPoint(0, 1) << none;
}

void TestFindWindow::find()
{
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeCell);
    QFETCH(bool, backward);
    QFETCH(QPoint, found);
    QFETCH(QString, said);
    QDialog *dialog = findDialog(text);
    QVERIFY(dialog);
    option(dialog, QStringLiteral("Kis- és nagybetű"))->setChecked(matchCase);
    option(dialog, QStringLiteral("Teljes cella"))->setChecked(wholeCell);
    // Return searches forward and Shift+Return backward. It goes to the focused box, so the
    // dialog's handling of the key is tested along with the search.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return,
                    backward ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(grid().currentCell(), found);
    // The selection has to shrink to the one cell found, and to stay on the starting cell where
    // nothing is found.
    QCOMPARE(grid().selectedArea(), QRect(found, QSize(1, 1)));
    QCOMPARE(message(dialog), said);
    QVERIFY(dialog->isVisible());
}

void TestFindWindow::wrapsAndGoesBack()
{
    // Three cells hold a 9: 90, 900 and 950. The fourth press has to come round to the first
    // again, and Shift+Return from there has to go round the other way.
    QDialog *dialog = findDialog(QStringLiteral("9"));
    QVERIFY(dialog);
    const auto press = [&](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, modifiers);
        return grid().currentCell();
    };
    QCOMPARE(press(), QPoint(1, 1)); // 90
    QCOMPARE(press(), QPoint(2, 2)); // 900
    QCOMPARE(press(), QPoint(2, 3)); // 950
    QCOMPARE(press(), QPoint(1, 1)); // round again
    QVERIFY(message(dialog).startsWith("A keresés a tábla elejéről folytatódott."));
    QCOMPARE(press(Qt::ShiftModifier), QPoint(2, 3)); // back round the start
    QVERIFY(message(dialog).startsWith("A keresés a tábla végéről folytatódott."));
    QCOMPARE(press(Qt::ShiftModifier), QPoint(2, 2));
    // The whole message is compared here, which shows that the note about going round is gone once
    // a search finds its match without doing so.
    QCOMPARE(message(dialog), QStringLiteral("Találat: 2. sor, Súly"));
}

void TestFindWindow::fromTheGrid()
{
    // The text is typed but not searched for: closing the dialog must keep it, as F3 in the grid
    // has no other source for what to find.
    QDialog *dialog = findDialog(QStringLiteral("a"));
    QVERIFY(dialog);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
    m_form->activateWindow();
    grid().setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), &grid());
    // "Opel Astra" is the current cell: F3 goes on after it.
    QTest::keyClick(&grid(), Qt::Key_F3);
    QCOMPARE(grid().currentCell(), QPoint(4, 1)); // ABC-123
    QTest::keyClick(&grid(), Qt::Key_F3);
    QCOMPARE(grid().currentCell(), QPoint(0, 2)); // Lada
    QTest::keyClick(&grid(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(grid().currentCell(), QPoint(4, 1));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(QApplication::focusWidget(), &grid());
}

void TestFindWindow::replace()
{
    QDialog *dialog = open(Qt::CTRL | Qt::Key_H, QStringLiteral("Csere"));
    QVERIFY(dialog);
    QTest::keyClicks(box(dialog, QStringLiteral("Mit keres:")), QStringLiteral("LADA"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Zsiguli"));
    // The current cell is no match: Enter finds one first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(grid().currentCell(), QPoint(0, 2));
    QCOMPARE(grid().Cells(0, 2), QByteArray("Lada"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(grid().Cells(0, 2), QByteArray("Zsiguli"));
    QCOMPARE(message(dialog), QStringLiteral("Nincs találat"));
    // Only the replacement is an undo step; moving to a match is not.
    QCOMPARE(grid().history().count(), 1);
}

void TestFindWindow::replaceAllIsOneUndo()
{
    const QByteArray before = dump(grid());
    QDialog *dialog = open(Qt::CTRL | Qt::Key_H, QStringLiteral("Csere"));
    QVERIFY(dialog);
    QTest::keyClicks(box(dialog, QStringLiteral("Mit keres:")), QStringLiteral("e"));
    box(dialog, QStringLiteral("Mire cseréli:"))->insert(QStringLiteral("é"));
    // Alt+M clicks the button as a click is shown, a moment later.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
    // Counted in cells, not in letters: "feher" has two to replace, but with "Opel Astra" that
    // makes 2 cells. \xE9 is é in the table's code page.
    QTRY_COMPARE(message(dialog), QStringLiteral("2 cella módosult."));
    QCOMPARE(grid().Cells(0, 1), QByteArray("Op\xE9l Astra"));
    QCOMPARE(grid().Cells(3, 2), QByteArray("f\xE9h\xE9r"));
    const QByteArray after = dump(grid());
    QCOMPARE(grid().history().count(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
    m_form->activateWindow();
    grid().setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), &grid());
    // One undo has to bring back both cells and one redo to change them again, which is what makes
    // the whole replacement a single step.
    QTest::keyClick(&grid(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(dump(grid()), before);
    QTest::keyClick(&grid(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(dump(grid()), after);
}

// After a sort, find, replace all, copy and paste see the rows in their new
// order, loaded records and rows written before it alike.
void TestFindWindow::afterSort()
{
    // Horsepower falling down the file: sorted by it, the rows turn round.
    constexpr int n = 60;
    // Where a record stands once the table is sorted. Record i has horsepower 60 - i, so record 59
    // with 1 comes to row 1 and record 0 with 60 to row 60. Before the sort, record i is on row i
    // + 1 and this does not hold.
    const auto rowOf = [](int record) { return n - record; };
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes +=
            record("Car " + QByteArray::number(i), n - i, 900, "", "P-" + QByteArray::number(i));
    writeBytes(m_dir->path("many"), bytes);
    m_form->openTable(m_dir->path("many"));
    // Records 0 and 1, on the first two rows until the sort.
    grid().setCells(3, 1, "kek");
    grid().setCells(4, 2, "W-1");
    clickHeading(grid(), 1);
    QCOMPARE(grid().Cells(0, 1), QByteArray("Car 59"));
    QCOMPARE(grid().Cells(3, rowOf(0)), QByteArray("kek"));
    QCOMPARE(grid().Cells(4, rowOf(1)), QByteArray("W-1"));
    grid().history().clear();

    // Find goes down the rows as they show.
    grid().selectCells(0, 1, 0, 1);
    QDialog *dialog = open(Qt::CTRL | Qt::Key_F, QStringLiteral("Keresés"));
    QVERIFY(dialog);
    QTest::keyClicks(box(dialog, QStringLiteral("Mit keres:")), QStringLiteral("P-5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // P-5 is also the start of P-50 to P-59. Searching down the sorted rows meets P-59 on row 1
    // and then P-58 on row 2; searching in file order would have met P-5 first.
    QCOMPARE(grid().currentCell(), QPoint(4, rowOf(59)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(grid().currentCell(), QPoint(4, rowOf(58)));
    box(dialog, QStringLiteral("Mit keres:"))->setText(QStringLiteral("kek"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(grid().currentCell(), QPoint(3, rowOf(0)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
    m_form->activateWindow();
    grid().setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), &grid());

    // Copy takes the rows shown, paste writes into them.
    grid().selectCells(0, rowOf(2), 1, rowOf(1));
    QTest::keyClick(&grid(), Qt::Key_C, Qt::ControlModifier);
    // Rows 58 and 59 hold records 2 and 1, with horsepower 60 - 2 = 58 and 60 - 1 = 59. Cells are
    // parted by tabs, and a line end follows the last row too.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Car 2\t58\r\nCar 1\t59\r\n"));
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), "piros\nzold");
    // The clipboard takes ownership of the object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    // One selected cell is enough for a paste of two lines: they fill rows 3 and 4, records 57 and
    // 56, and row 5 has to stay as it was.
    grid().selectCells(3, rowOf(57), 3, rowOf(57));
    QTest::keyClick(&grid(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(rowText(grid(), rowOf(57)), QByteArray("Car 57|3|900|piros|P-57"));
    QCOMPARE(rowText(grid(), rowOf(56)), QByteArray("Car 56|4|900|zold|P-56"));
    QCOMPARE(rowText(grid(), rowOf(55)), QByteArray("Car 55|5|900||P-55"));

    // Replace all changes the cells where they show.
    dialog = open(Qt::CTRL | Qt::Key_H, QStringLiteral("Csere"));
    QVERIFY(dialog);
    box(dialog, QStringLiteral("Mit keres:"))->setText(QStringLiteral("Car 5"));
    box(dialog, QStringLiteral("Mire cseréli:"))->setText(QStringLiteral("Auto 5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
    // "Car 5" and "Car 50" to "Car 59" make 11 cells.
    QTRY_COMPARE(message(dialog), QStringLiteral("11 cella módosult."));
    QCOMPARE(rowText(grid(), rowOf(57)), QByteArray("Auto 57|3|900|piros|P-57"));
    QCOMPARE(rowText(grid(), rowOf(5)), QByteArray("Auto 5|55|900||P-5"));
    QCOMPARE(rowText(grid(), rowOf(4)), QByteArray("Car 4|56|900||P-4"));
    QCOMPARE(rowText(grid(), rowOf(0)), QByteArray("Car 0|60|900|kek|P-0"));
    QCOMPARE(rowText(grid(), rowOf(1)), QByteArray("Car 1|59|900||W-1"));
    // The history was cleared after the sort, so the two steps are the paste and the replace all.
    QCOMPARE(grid().history().count(), 2);
}

void TestFindWindow::goToRow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row"); // 0: none, the dialog says so
    QTest::addRow("a row") << "3" << 3;
    QTest::addRow("blanks around") << " 2 " << 2;
    QTest::addRow("zero") << "0" << 0;
    QTest::addRow("negative") << "-1" << 0;
    // The grid has four rows with the headings, but the numbers the user sees run from 1 to 3, so
    // 4 is refused.
    QTest::addRow("past the last") << "4" << 0;
    QTest::addRow("text") << "harmadik" << 0;
    QTest::addRow("empty") << "" << 0;
    // Twenty nines do not fit a 64-bit integer either. The text has to be turned down as no such
    // row instead of being cut to some number that might exist.
    QTest::addRow("too large for any table") << "99999999999999999999" << 0;
}

void TestFindWindow::goToRow()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    // Starts in a column other than the first, so that the check below can tell that the jump
    // changes the row alone.
    grid().selectCells(3, 1, 3, 1);
    QDialog *dialog = open(Qt::CTRL | Qt::Key_G, QStringLiteral("Ugrás sorra"));
    QVERIFY(dialog);
    QTest::keyClicks(box(dialog, QStringLiteral("Sor:")), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    if (row > 0) {
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(grid().currentCell(), QPoint(3, row)); // the column kept
        return;
    }
    // A number that is refused leaves the dialog open to be corrected, and the current cell does
    // not move.
    QVERIFY(dialog->isVisible());
    QCOMPARE(message(dialog),
             QStringLiteral("Nincs ilyen sor: a sorok 1-től 3-ig vannak számozva."));
    QCOMPARE(grid().currentCell(), QPoint(3, 1));
}

void TestFindWindow::contextMenu()
{
    QStringList items;
    // Set up before the key is sent, because the menu runs its own event loop inside the key
    // press. The timer fires in that loop, where it can read the menu and close it; otherwise the
    // test would wait there.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction *goTo = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            items << a->text() + '|' + a->shortcut().toString();
            if (a->text() == QStringLiteral("Ugrás sorra..."))
                goTo = a;
        }
        menu->close();
        // Triggered by hand once the menu is closed, which tests that the entry is connected and
        // not just listed.
        if (goTo)
            goTo->trigger();
    });
    QTest::keyClick(&grid(), Qt::Key_Menu);
    // Separators were left out above, so the first eight are real entries that come before those
    // checked here.
    QCOMPARE(items.mid(8), QStringList({"Keresés...|Ctrl+F", "Következő találat|F3",
                                        "Csere...|Ctrl+H", "Ugrás sorra...|Ctrl+G"}));
    QTRY_VERIFY(shownDialog(QStringLiteral("Ugrás sorra")));
}

void TestFindWindow::stoppedLeavesTheTable()
{
    // Enough rows for the progress to be asked several times.
    writeBytes(m_dir->path("many"), record("Opel Astra", 90, 1100, "piros").repeated(300'000));
    m_form->openTable(m_dir->path("many"));
    grid().history().clear();
    // Without a delay the progress shows from the start of the work, so the test does not depend
    // on how long 300,000 rows take on the machine.
    m_form->findChild<FindCommands *>()->setProgressDelay(0);
    const QByteArray before = dump(grid());
    QDialog *dialog = open(Qt::CTRL | Qt::Key_H, QStringLiteral("Csere"));
    QVERIFY(dialog);
    // "Wartburg" is in no cell, so the search has the whole table to go through. "Opel" is in each
    // row, so the replace all has 300,000 changes to give up. Key_unknown stands for the run that
    // clicks the button instead of pressing a key.
    for (const auto &[text, key, said] :
         {std::tuple{"Wartburg", Qt::Key_Return, "A keresés megszakadt."},
          std::tuple{"Opel", Qt::Key_unknown, "A csere megszakadt, a tábla nem változott."}}) {
        QLineEdit *textBox = box(dialog, QStringLiteral("Mit keres:"));
        textBox->clear();
        QTest::keyClicks(textBox, QString::fromLatin1(text));
        box(dialog, QStringLiteral("Mire cseréli:"))->setText(QStringLiteral("Audi"));
        textBox->setFocus();
        bool progressShown = false;
        // A text that the dialog does not say. If the timer's function did not run, the comparison
        // with an empty message fails instead of passing by accident.
        QString saidMeanwhile = QStringLiteral("unread");
        // Search and replace run inside the key press or click below and let events through while
        // they work. The timer fires during that time, looks at the dialog and presses Esc.
        QTimer::singleShot(0, this, [&] {
            progressShown = dialog->findChild<QProgressBar *>()->isVisible();
            saidMeanwhile = message(dialog);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        if (key == Qt::Key_Return) {
            QTest::keyClick(QApplication::focusWidget(), key);
        } else {
            // Clicked, not Alt+M, whose click comes a moment later.
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (withoutMnemonic(b->text()) == QStringLiteral("Mindet cseréli"))
                    QTest::mouseClick(b, Qt::LeftButton);
        }
        QVERIFY(progressShown);
        // What the work before said is gone while this one runs.
        QCOMPARE(saidMeanwhile, QString());
        // The expected texts are UTF-8 bytes in plain char strings, so they are converted
        // explicitly.
        QCOMPARE(message(dialog), QString::fromUtf8(said));
        QVERIFY(dialog->isVisible()); // Esc stopped the work, not the dialog
        QVERIFY(!dialog->findChild<QProgressBar *>()->isVisible());
        QCOMPARE(grid().currentCell(), QPoint(0, 1));
        // A replace that is stopped must not leave a step that would undo nothing, nor changes in
        // the rows it had reached.
        QCOMPARE(grid().history().count(), 0);
    }
    QCOMPARE(dump(grid()), before);
}

void TestFindWindow::announcesTheMatch()
{
    // What a screen reader is sent to read: the cell, selected in the
    // grid's accessible table, and the dialog's line saying where it is.
    // (Qt sends no accessibility events on the offscreen platform; the
    // end-to-end case reads them through AT-SPI.)
    QDialog *dialog = findDialog(QStringLiteral("xyz"));
    QVERIFY(dialog);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&grid());
    QVERIFY(table && table->tableInterface());
    const QList<QAccessibleInterface *> selected = table->tableInterface()->selectedCells();
    QCOMPARE(selected.size(), 1);
    QAccessibleTableCellInterface *cell = selected[0]->tableCellInterface();
    // The accessible table counts data rows from 0 without the headings, so grid row 3 is its row
    // 2.
    QCOMPARE(QPoint(cell->columnIndex(), cell->rowIndex()), QPoint(4, 2));
    QCOMPARE(selected[0]->text(QAccessible::Name), QStringLiteral("XYZ-1"));
    QVERIFY(selected[0]->state().selected);
    QAccessibleInterface *said = nullptr;
    for (QLabel *l : dialog->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("Találat: 3. sor, Rendszám"))
            said = QAccessible::queryAccessibleInterface(l);
    QVERIFY(said);
    QCOMPARE(said->text(QAccessible::Name), QStringLiteral("Találat: 3. sor, Rendszám"));
}

// A full plate ends on a record's last byte: found there at the end of the
// loaded records, of those before an edited row, and of the rows a search
// looks over at once.
void TestFindWindow::findsOnTheLastByte_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("plateAt");   // the record
    QTest::addColumn<int>("editedRow"); // a data row edited after loading; -1: none
    QTest::addColumn<bool>("wholeCell");
    // Each case runs with and without the whole cell option; the suffix keeps the names of the
    // data rows apart.
    for (const bool wholeCell : {false, true}) {
        const char *how = wholeCell ? ", whole cell" : "";
        QTest::addRow("the file's last record%s", how) << 3 << 2 << -1 << wholeCell;
        // Record 3 is edited, so record 2 with the plate is the last one before it.
        QTest::addRow("before an edited row%s", how) << 5 << 2 << 3 << wholeCell;
        // Record 65,535 is the 65,536th, counted from 0. One more record follows, so the match
        // lies at the end of a slice and not at the end of the file.
        QTest::addRow("a slice's last record%s", how) << 65'537 << 65'535 << -1 << wholeCell;
    }
}

void TestFindWindow::findsOnTheLastByte()
{
    QFETCH(int, records);
    QFETCH(int, plateAt);
    QFETCH(int, editedRow);
    QFETCH(bool, wholeCell);
    QByteArray file = record("Lada", 60, 900, "feher", "AAA-000").repeated(records);
    file.replace(plateAt * TElem::Size, TElem::Size, record("Opel", 90, 1100, "piros", "ABC-123"));
    // Checks the fixture itself: seven letters fill the plate field, so the file ends with the
    // plate just when its record is the last. A change to the record layout would show here first.
    QVERIFY(file.endsWith("ABC-123") == (plateAt == records - 1));
    writeBytes(m_dir->path("plates"), file);
    m_form->openTable(m_dir->path("plates"));
    // Data rows start at 0 and grid rows at 1 below the headings, hence the + 1.
    if (editedRow >= 0)
        grid().setCells(0, editedRow + 1, "edited");
    const CellMatch match(QStringLiteral("ABC-123"), false, wholeCell);
    // Works on the search directly, without the dialog. Positions here are data rows, so the
    // expected row is plateAt itself.
    TableSearch search(grid().dataRows(), match);
    const TableSearch::Result found = search.next(QPoint(0, 0), false);
    QCOMPARE(found.outcome, TableSearch::Outcome::Found);
    QCOMPARE(found.cell, QPoint(4, plateAt));
}

// Enter on a focused button does what the button says, not the dialog's
// default (replace, in the replace dialog).
void TestFindWindow::enterOnAButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("stays");       // the dialog
    QTest::addColumn<QByteArray>("first"); // the first cell, afterwards
    // The captions keep their & here, as the test compares them with the buttons' own text.
    QTest::addRow("Bezárás") << "Bezárás" << false << QByteArray("Opel Astra");
    // "Opel" is only in the current cell, so finding the next match comes back to it and nothing
    // is written.
    QTest::addRow("Következő") << "Kö&vetkező" << true << QByteArray("Opel Astra");
    // The current cell is a match already, so this button replaces at once, without finding one
    // first: "Opel Astra" becomes "Trabant Astra".
    QTest::addRow("Csere") << "&Csere" << true << QByteArray("Trabant Astra");
}

void TestFindWindow::enterOnAButton()
{
    QFETCH(QString, button);
    QFETCH(bool, stays);
    QFETCH(QByteArray, first);
    QDialog *dialog = open(Qt::CTRL | Qt::Key_H, QStringLiteral("Csere"));
    QVERIFY(dialog);
    box(dialog, QStringLiteral("Mit keres:"))->insert(QStringLiteral("Opel"));
    box(dialog, QStringLiteral("Mire cseréli:"))->insert(QStringLiteral("Trabant"));
    QPushButton *target = nullptr;
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == button)
            target = b;
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(grid().Cells(0, 1), first);
    // Waited for, as the dialog need not be hidden yet when the key press returns.
    QTRY_COMPARE(dialog->isVisible(), stays);
    if (stays)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

// F3 and Ctrl+H do from the dialog what they do from the window.
void TestFindWindow::keysInTheDialog()
{
    QDialog *dialog = findDialog(QStringLiteral("lada"));
    QVERIFY(dialog);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QCOMPARE(grid().currentCell(), QPoint(0, 2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    // The same pointer is used on purpose: Ctrl+H turns the open find dialog into the replace
    // dialog, and no second one appears.
    QTRY_COMPARE(dialog->windowTitle(), QStringLiteral("Csere"));
    QVERIFY(box(dialog, QStringLiteral("Mire cseréli:"))->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

// A replace that would change nothing, or could not write its letters,
// writes nothing and says why.
void TestFindWindow::replacesNothing_data()
{
    QTest::addColumn<QString>("with");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("said");
    const QString refused =
        QStringLiteral("A csere szövegében olyan betű van, amelyet a tábla nem tud tárolni.");
    // The message keeps the two counts apart: one cell matched, but its text would come out the
    // same, so it is not counted as changed.
    QTest::addRow("the same text, all") << "Opel" << true << "1 találat, egy cella sem módosult.";
    QTest::addRow("outside the code page, all") << "Ωpel" << true << refused;
    // The current cell matches "Opel", so Enter would replace it at once. The refusal has to come
    // before that write.
    QTest::addRow("outside the code page") << "Ωpel" << false << refused;
}

// A replace all that makes texts Save would refuse (no integer in a number
// column) or cut (longer than the field) says how many.
void TestFindWindow::replaceAllSaysWhatSaveRefuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("said");
    // 90, 900 and 950 become x0, x00 and x50. The replacement is made all the same; the message
    // warns that these three cells cannot be saved as they are.
    QTest::addRow("numbers into texts") << "9"
                                        << "x"
                                        << "3 cella módosult. 3 cella így nem menthető: szám "
                                           "helyén szöveg áll, vagy a szöveg hosszabb a mezőnél.";
    // ABCDEF-123 has ten letters where the plate field holds seven.
    QTest::addRow("a plate too long") << "ABC"
                                      << "ABCDEF"
                                      << "1 cella módosult. 1 cella így nem menthető: szám "
                                         "helyén szöveg áll, vagy a szöveg hosszabb a mezőnél.";
    // 80, 800 and 850 are still integers, so the warning must not appear.
    QTest::addRow("numbers kept") << "9"
                                  << "8"
                                  << "3 cella módosult.";
}

void TestFindWindow::replaceAllSaysWhatSaveRefuses()
{
    QFETCH(QString, text);
    QFETCH(QString, with);
    QFETCH(QString, said);
    QDialog *dialog = open(Qt::CTRL | Qt::Key_H, QStringLiteral("Csere"));
    QVERIFY(dialog);
    box(dialog, QStringLiteral("Mit keres:"))->insert(text);
    box(dialog, QStringLiteral("Mire cseréli:"))->insert(with);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
    QTRY_COMPARE(message(dialog), said);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

void TestFindWindow::replacesNothing()
{
    QFETCH(QString, with);
    QFETCH(bool, all);
    QFETCH(QString, said);
    const QByteArray before = dump(grid());
    QDialog *dialog = open(Qt::CTRL | Qt::Key_H, QStringLiteral("Csere"));
    QVERIFY(dialog);
    box(dialog, QStringLiteral("Mit keres:"))->insert(QStringLiteral("Opel"));
    box(dialog, QStringLiteral("Mire cseréli:"))->insert(with);
    if (all)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
    else
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(message(dialog), said);
    QCOMPARE(dump(grid()), before);
    // Nor may an empty step be left in the history, which would make the next undo seem to do
    // nothing.
    QCOMPARE(grid().history().count(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

// The dialog opens beside the window, not over the rows it finds.
void TestFindWindow::besideTheWindow()
{
    QDialog *dialog = findDialog(QStringLiteral("lada"));
    QVERIFY(dialog);
    const QRect screen = m_form->screen()->availableGeometry();
    const auto text = [](QRect r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // frameGeometry() takes in the title bar and borders, which geometry() leaves out, so the two
    // windows must not touch each other even with their frames. The texts show all three
    // rectangles when the check fails.
    QVERIFY2(!dialog->frameGeometry().intersects(m_form->frameGeometry()),
             qPrintable(text(dialog->frameGeometry()) + " over " + text(m_form->frameGeometry()) +
                        " on " + text(screen)));
    QVERIFY(screen.contains(dialog->frameGeometry()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

// A long message wraps in the dialog rather than widening it for good.
void TestFindWindow::keepsItsWidth()
{
    QDialog *dialog = findDialog(QStringLiteral("Opel"));
    QVERIFY(dialog);
    // Measured before the dialog has anything to say, as the message is what could widen it.
    const int width = dialog->width();
    // The one match is the current cell, so each Enter goes once round the table and gives the
    // long message.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(message(dialog), QStringLiteral("A keresés a tábla elejéről folytatódott. Találat: 1. "
                                             "sor, Autó márkája, típusa"));
    // Lets a pending change of layout take effect first; measured at once, the width could still
    // be the old one.
    QApplication::processEvents();
    QCOMPARE(dialog->width(), width);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

QTEST_MAIN(TestFindWindow)
#include "tst_mainwindow_find.moc"
