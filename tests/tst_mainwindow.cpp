// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/codepage.h"
#include "filedialogdriver.h"
#include "filefixtures.h"
#include "gridsupport.h"
#include "mainwindow/tform1.h"
#include "testreporter.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace testsupport;

// One step of a key script: a key with modifiers, or text typed.
struct Key
{
    // Zero means no key press, so press() goes straight to the text. If both are set, the key is
    // sent before the text.
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;
};
// Lets a whole key script be one column of test data. The macro specialises a Qt template, so it
// has to stay outside any namespace and below the full definition of Key.
Q_DECLARE_METATYPE(QList<Key>)

namespace {

// Leaves the key at 0, which is how press() tells typed text from a key.
Key typed(const QString &text)
{
    return {0, Qt::NoModifier, text};
}
Key key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    return {k, m, {}};
}

// Keys go to whatever has the focus, as they would for a user.
void press(const QList<Key> &keys)
{
    // The focus widget is looked up again for every event, because a key such as Tab, or the start
    // of an edit, can move the focus in mid-script. By default a failed QVERIFY here returns from
    // press() alone: the calling test is marked as failed but goes on.
    for (const Key &k : keys) {
        if (k.key) {
            QVERIFY(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(k.key), k.modifiers);
        }
        // A character at a time, as a keyboard sends them: one outside the
        // Basic Multilingual Plane is one event of two UTF-16 units.
        for (qsizetype i = 0; i < k.text.size();) {
            QVERIFY(QApplication::focusWidget());
            const QChar c = k.text.at(i);
            // Only a high surrogate followed by a low one counts as a pair; a lone surrogate goes
            // out as one unit. For "a", U+1F600, "b" the index i takes the values 0, 1 and 3,
            // giving three events for four units.
            const qsizetype units =
                c.isHighSurrogate() && i + 1 < k.text.size() && k.text.at(i + 1).isLowSurrogate()
                    ? 2
                    : 1;
            // Qt's codes for the letter keys equal the ASCII capitals, so "x" is sent as
            // Qt::Key_X. Digits, signs and accented letters have no code worked out here: their
            // text alone says what was typed.
            const Qt::Key code = c.isLetter() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode())
                                                                   : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), code,
                                k.text.mid(i, units), Qt::NoModifier);
            i += units;
        }
    }
}

} // namespace

// QTest runs the private slots in the order they are declared. A slot named like a test with _data
// added fills that test's table, and init() and cleanup() surround each row of it, so no row sees
// the grid another one left.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_form.reset(); }

    void startState();
    void editing_data();
    void editing();
    void headingRowIsNotEdited();
    void tabOrder();
    void widthFixedGridFollowsHeight();
    void clipboard();
    void pasteClippedAtEdges();
    void dialogsRemember();
    void standardKeys_data();
    void standardKeys();
    void typingAfterFocusComesBack_data();
    void typingAfterFocusComesBack();

private:
    // Not const, which is why current() reaches the grid through m_form instead.
    TStringGrid &grid() { return *m_form->StringGrid1; }
    void setCurrent(int column, int row)
    {
        // Grid rows count the headings as row 0, while the model holds only the rows below them:
        // grid cell (2, 3) is model index row 2, column 2. The row passed in must be at least 1.
        // The model takes the row first, the tests the column first.
        grid().setCurrentIndex(grid().model()->index(row - 1, column));
    }
    QPoint current() const
    {
        // With no current cell the index is invalid and this gives (-1, 0), which equals no data
        // cell.
        const QModelIndex i = m_form->StringGrid1->currentIndex();
        return {i.column(), i.row() + 1};
    }

    // Declared before m_form, so it is destroyed after the form that was built with it.
    TestReporter m_reporter;
    std::unique_ptr<TForm1> m_form;
};

void TestMainWindow::init()
{
    m_form = std::make_unique<TForm1>(m_reporter);
    m_form->show();
    // Until a window is active QApplication::focusWidget() is null, and press() would fail at its
    // first key.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestMainWindow::startState()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Példaprogram"));
    QCOMPARE(m_form->size(), QSize(370, 193));
    QCOMPARE(QApplication::focusWidget(), m_form->StringGrid1);
    // The heading row is counted: 5 means the headings and four rows of data.
    QCOMPARE(grid().RowCount(), 5);
    QCOMPARE(grid().headings(),
             QStringList({"Autó márkája, típusa", "Lóerő", "Súly", "Szín", "Rendszám"}));
    const int widths[] = {152, 41, 43, 55, 74};
    for (int c = 0; c < 5; ++c)
        QCOMPARE(grid().columnWidth(c), widths[c]);
    QCOMPARE(current(), QPoint(0, 1));
    QVERIFY(!grid().showGrid());
    QCOMPARE(m_form->Button1->text(), QStringLiteral("Megnyitás"));
    QCOMPARE(m_form->Label2->text(), QStringLiteral("Sorok száma:"));
    // The label must be wide enough for its text in whatever font the test runs with, so its width
    // is compared with its size hint and not with a number.
    QVERIFY(m_form->Label2->width() >= m_form->Label2->sizeHint().width());
}

void TestMainWindow::editing_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<QByteArray>("text"); // the start cell's text afterwards
    QTest::addColumn<QPoint>("end");      // the current cell afterwards

    // Columns count from 0 and rows from 1, so this is the first cell below the headings. Each
    // start cell holds "old" before the keys are sent.
    const QPoint a(0, 1);
    QTest::addRow("typing replaces") << a << QList<Key>{typed("xy")} << QByteArray("xy") << a;
    QTest::addRow("Backspace empties")
        << a << QList<Key>{key(Qt::Key_Backspace)} << QByteArray("") << a;
    QTest::addRow("Backspace then typing")
        << a << QList<Key>{key(Qt::Key_Backspace), typed("q")} << QByteArray("q") << a;
    QTest::addRow("Enter selects all")
        << a << QList<Key>{key(Qt::Key_Return), typed("z")} << QByteArray("z") << a;
    // The old text is kept here, unlike with Enter, which selects it so that the first letter
    // replaces it.
    QTest::addRow("F2 puts the caret at the end")
        << a << QList<Key>{key(Qt::Key_F2), typed("z")} << QByteArray("oldz") << a;
    QTest::addRow("Enter moves right")
        << a << QList<Key>{typed("a"), key(Qt::Key_Return)} << QByteArray("a") << QPoint(1, 1);
    QTest::addRow("Shift+Enter moves left")
        << QPoint(2, 2) << QList<Key>{typed("b"), key(Qt::Key_Return, Qt::ShiftModifier)}
        << QByteArray("b") << QPoint(1, 2);
    QTest::addRow("Enter in the last column stays")
        << QPoint(4, 4) << QList<Key>{typed("c"), key(Qt::Key_Return)} << QByteArray("c")
        << QPoint(4, 4);
    QTest::addRow("Shift+Enter in the first column stays")
        << QPoint(0, 3) << QList<Key>{typed("d"), key(Qt::Key_Return, Qt::ShiftModifier)}
        << QByteArray("d") << QPoint(0, 3);
    // Enter acts in two ways: it ends an edit and moves right, or opens the cell if none is being
    // edited. So "e" goes into (0, 1), the first Enter moves to (1, 1), the second opens it, "f"
    // goes there and the third moves on to (2, 1).
    QTest::addRow("Enter twice edits the next cell")
        << a
        << QList<Key>{typed("e"), key(Qt::Key_Return), key(Qt::Key_Return), typed("f"),
                      key(Qt::Key_Return)}
        << QByteArray("e") << QPoint(2, 1);
    QTest::addRow("Esc puts the text back")
        << a << QList<Key>{typed("xyz"), key(Qt::Key_Escape)} << QByteArray("old") << a;
    // Down, Right and Up lead through (0, 2) and (1, 2) to (1, 1). The last Up changes nothing, as
    // the headings can't be the current cell.
    QTest::addRow("arrow keys select")
        << a << QList<Key>{key(Qt::Key_Down), key(Qt::Key_Right), key(Qt::Key_Up), key(Qt::Key_Up)}
        << QByteArray("old") << QPoint(1, 1);
    QTest::addRow("accented letters kept")
        << a << QList<Key>{typed("őű")} << QByteArray("\xF5\xFB") << a;
    // The Chinese letter has no byte in the code page and is stored as "?", while the euro sign
    // has one, 0x80.
    QTest::addRow("letters outside the code page become ?")
        << a << QList<Key>{typed("a中€")} << QByteArray("a?\x80") << a;
    // Two UTF-16 units, one character: one "?".
    QTest::addRow("a character outside the BMP becomes one ?")
        << a << QList<Key>{typed(QStringLiteral("a\U0001F600b"))} << QByteArray("a?b") << a;
    // Here the pair is the very first event, so it must start the edit and arrive whole.
    QTest::addRow("typing starts with a character outside the BMP")
        << a << QList<Key>{typed(QStringLiteral("\U0001F697"))} << QByteArray("?") << a;
}

void TestMainWindow::editing()
{
    QFETCH(QPoint, start);
    QFETCH(QList<Key>, keys);
    QFETCH(QByteArray, text);
    QFETCH(QPoint, end);

    grid().setCells(start.x(), start.y(), "old");
    setCurrent(start.x(), start.y());
    press(keys);
    // Stored at once: no need to end the edit first.
    QCOMPARE(grid().Cells(start.x(), start.y()), text);
    QCOMPARE(current(), end);
    // An editor still open belongs to the current cell, which may no longer be the start cell. It
    // must show what was stored, converted back: after the Chinese letter it shows "?" and not the
    // letter typed.
    if (auto *editor = grid().findChild<QLineEdit *>(); editor && editor->isVisible())
        QCOMPARE(editor->text(), codepage::toUnicode(grid().Cells(current().x(), current().y())));
    // Ending the edit by moving the focus keeps the text too.
    m_form->Edit1->setFocus();
    QCOMPARE(grid().Cells(start.x(), start.y()), text);
    // Enter in the last column must not add a row.
    QCOMPARE(grid().RowCount(), 5);
}

void TestMainWindow::headingRowIsNotEdited()
{
    setCurrent(0, 1);
    QTest::mouseClick(grid().horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    QTest::mouseDClick(grid().horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    press({typed("x")});
    // Cells are bytes in the code page, so the accented letters of the heading are single bytes
    // here.
    QCOMPARE(grid().Cells(0, 0), QByteArray("Aut\xF3 m\xE1rk\xE1ja, t\xEDpusa"));
    QCOMPARE(current().y(), 1);
}

void TestMainWindow::tabOrder()
{
    // The form starts with the focus in the grid, so the first Tab must reach Button1 and the
    // sixth comes back to the grid, closing the circle.
    const QList<QWidget *> order = {m_form->Button1, m_form->Button2, m_form->Button3,
                                    m_form->Edit1,   m_form->Button4, m_form->StringGrid1};
    for (QWidget *next : order) {
        press({key(Qt::Key_Tab)});
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Tab while editing leaves the grid too.
    press({typed("x"), key(Qt::Key_Tab)});
    // Tab doesn't go on to the next cell: it ends the edit, keeps "x" and leaves for the first
    // button.
    QCOMPARE(QApplication::focusWidget(), m_form->Button1);
    QCOMPARE(grid().Cells(0, 1), QByteArray("x"));
}

void TestMainWindow::widthFixedGridFollowsHeight()
{
    m_form->resize(600, 400);
    // The window system may apply a new size later, so the height is waited for before the rest is
    // compared.
    QTRY_COMPARE(m_form->height(), 400);
    QCOMPARE(m_form->width(), 370);
    // The grid keeps 80 pixels free above it and 3 below, 83 in all: 317 high in a form of 400,
    // and 67 in one of 150.
    QCOMPARE(grid().geometry(), QRect(0, 80, 370, 400 - 83));
    m_form->resize(100, 150);
    QTRY_COMPARE(m_form->height(), 150);
    QCOMPARE(m_form->width(), 370);
    QCOMPARE(grid().geometry(), QRect(0, 80, 370, 150 - 83));
    m_form->showMaximized();
    QTRY_VERIFY(m_form->isMaximized());
    QCOMPARE(m_form->width(), 370);
}

void TestMainWindow::clipboard()
{
    grid().setCells(0, 1, "a");
    grid().setCells(1, 1, "b\xF5");
    grid().setCells(0, 2, "c");
    setCurrent(0, 1);
    // Shift with the arrows extends the selection from (0, 1) to (1, 2), a block of two by two
    // whose last cell is empty.
    QTest::keyClick(&grid(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid(), Qt::Key_Right, Qt::ShiftModifier);
    press({key(Qt::Key_C, Qt::ControlModifier)});
    // Tabs part the cells and CR LF ends every row, the last one too. The empty cell still gets
    // its tab, so the block keeps its shape when pasted.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\tbő\r\nc\t\r\n"));
    QCOMPARE(grid().Cells(0, 1), QByteArray("a"));

    press({key(Qt::Key_X, Qt::ControlModifier)});
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\tbő\r\nc\t\r\n"));
    // Five empty cells joined by four bars.
    QCOMPARE(rowText(grid(), 1), QByteArray("||||"));
    QCOMPARE(rowText(grid(), 2), QByteArray("||||"));

    setCurrent(2, 3);
    press({key(Qt::Key_V, Qt::ControlModifier)});
    // The block lands with its top left corner on the current cell, and the letter from the
    // clipboard becomes the byte 0xF5 again.
    QCOMPARE(rowText(grid(), 3), QByteArray("||a|b\xF5|"));
    QCOMPARE(rowText(grid(), 4), QByteArray("||c||"));
}

void TestMainWindow::pasteClippedAtEdges()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("1\t2\t3\n4\t5\t6\r\n7\t8\t9\r\n"));
    // Only columns 3 and 4 and rows 3 and 4 lie at or beyond this cell, so four of the nine values
    // fit. The 3, the 6 and the whole third line are dropped, and the grid doesn't grow. The
    // clipboard text mixes LF and CR LF, and both end a row.
    setCurrent(3, 3);
    press({key(Qt::Key_V, Qt::ControlModifier)});
    QCOMPARE(rowText(grid(), 3), QByteArray("|||1|2"));
    QCOMPARE(rowText(grid(), 4), QByteArray("|||4|5"));
    QCOMPARE(grid().RowCount(), 5);
    QCOMPARE(grid().ColCount(), 5);
    // Zero bytes cut a pasted cell as any other text.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("ab\0cd\tx", 7));
    setCurrent(0, 1);
    press({key(Qt::Key_V, Qt::ControlModifier)});
    // The text after the zero byte, "cd", is lost, but the tab behind it still counts, so "x"
    // reaches the next cell.
    QCOMPARE(rowText(grid(), 1), QByteArray("ab|x|||"));
}

void TestMainWindow::dialogsRemember()
{
    const TestFolder dir;
    // Kept to show at the end that browsing in other folders has not moved the working directory.
    const QString cwd = QDir::currentPath();
    const QString first = dir.path("first");
    writeBytes(first, {});
    QDir(dir.path()).mkdir("sub");
    const QString second = dir.path("sub/second");
    writeBytes(second, {});

    SeenDialog seen;
    // The answer has to be set up before Execute(), which returns only once the dialog has been
    // answered.
    answerNextFileDialog(first, &seen);
    QVERIFY(m_form->OpenDialog1->Execute());
    QCOMPARE(m_form->OpenDialog1->FileName(), first);
    QCOMPARE(seen.title, QStringLiteral("Open existing file"));
    QCOMPARE(seen.filters, QStringList{"All File Types(*.*)"});
    QVERIFY(seen.fileSystemFilters.isEmpty()); // names without a dot are listed too
    QVERIFY(seen.nameBox.isEmpty());

    answerNextFileDialog(second, &seen);
    QVERIFY(m_form->OpenDialog1->Execute());
    // The dialog opens in the folder of the last file chosen, with that file's full path in the
    // name box.
    QCOMPARE(seen.folder, dir.path());
    QCOMPARE(seen.nameBox, first);

    // An empty answer cancels the dialog. Execute() then returns false and the file name is
    // cleared, though the dialog still opened with the second file in its box.
    answerNextFileDialog({}, &seen);
    QVERIFY(!m_form->OpenDialog1->Execute());
    QCOMPARE(seen.folder, dir.path("sub"));
    QCOMPARE(seen.nameBox, second);
    QVERIFY(m_form->OpenDialog1->FileName().isEmpty());

    answerNextFileDialog({}, &seen);
    QVERIFY(!m_form->OpenDialog1->Execute());
    // The folder outlives the cancel and the name doesn't: the next dialog opens in "sub" with an
    // empty box.
    QCOMPARE(seen.folder, dir.path("sub"));
    QVERIFY(seen.nameBox.isEmpty());

    // The save dialog remembers on its own; a new name needs no existence.
    answerNextFileDialog(dir.path("new"), &seen);
    QVERIFY(m_form->SaveDialog1->Execute());
    QCOMPARE(seen.title, QStringLiteral("Save file as"));
    QVERIFY(seen.folder != dir.path("sub"));
    QCOMPARE(m_form->SaveDialog1->FileName(), dir.path("new"));
    QCOMPARE(QDir::currentPath(), cwd);
}

void TestMainWindow::standardKeys_data()
{
    QTest::addColumn<QString>("focus"); // where the key is pressed
    QTest::addColumn<int>("letter");    // with Ctrl
    QTest::addColumn<QString>("dialog");

    // Four places and two keys make eight rows. "grid" has no branch in standardKeys(), since the
    // focus is there from the start.
    for (const QString focus : {"grid", "cell editor", "row-count box", "Exit button"}) {
        QTest::addRow("Ctrl+O in the %s", qPrintable(focus))
            << focus << int(Qt::Key_O) << QStringLiteral("Open existing file");
        QTest::addRow("Ctrl+S in the %s", qPrintable(focus))
            << focus << int(Qt::Key_S) << QStringLiteral("Save file as");
    }
}

void TestMainWindow::standardKeys()
{
    QFETCH(QString, focus);
    QFETCH(int, letter);
    QFETCH(QString, dialog);

    if (focus == "cell editor")
        press({typed("x")});
    else if (focus == "row-count box")
        m_form->Edit1->setFocus();
    else if (focus == "Exit button")
        m_form->Button3->setFocus();
    SeenDialog seen;
    // The dialog is cancelled, so no file is read or written and the grid can be compared
    // afterwards.
    answerNextFileDialog({}, &seen);
    press({key(Qt::Key(letter), Qt::ControlModifier)});
    QCOMPARE(seen.title, dialog);
    // Neither key may set off the Exit button when that has the focus.
    QVERIFY(m_form->isVisible());
    // Nothing else changes: the text typed so far stays in its cell.
    QCOMPARE(grid().Cells(0, 1), QByteArray(focus == "cell editor" ? "x" : ""));
}

// After the model is reset, a cell clicked, the view scrolled far away with
// the wheel and the focus gone and back, typing writes into the cell
// clicked: the view has nowhere else to put its current cell.
void TestMainWindow::typingAfterFocusComesBack_data()
{
    QTest::addColumn<QStringList>("counts"); // row counts set in turn; "undo": Ctrl+Z
    QTest::addColumn<QString>("away");       // how the focus goes and comes back

    const QStringList regrown{"0", "100000"};
    const QStringList undone{"100000", "0", "undo"};
    for (const QString away : {"Tab and Shift+Tab", "another window"}) {
        QTest::addRow("row count 0 then 100000, %s", qPrintable(away)) << regrown << away;
        QTest::addRow("a row count of 0 undone, %s", qPrintable(away)) << undone << away;
    }
}

void TestMainWindow::typingAfterFocusComesBack()
{
    QFETCH(QStringList, counts);
    QFETCH(QString, away);

    m_form->resize(370, 600); // a page of rows a turn of the wheel
    for (const QString &count : counts) {
        if (count == "undo") {
            // Setting the count leaves the focus where it was, and Ctrl+Z must reach the grid to
            // undo the change of rows.
            grid().setFocus();
            press({key(Qt::Key_Z, Qt::ControlModifier)});
            continue;
        }
        m_form->Edit1->setText(count);
        m_form->Button4->click();
    }
    // Both scripts end here: one grows the grid from 0, the other gets the 100000 rows back by
    // undoing the 0.
    QCOMPARE(grid().RowCount(), 100000);
    const int row = 3;
    const int headingRows = grid().RowCount() - grid().dataRowCount();
    // dataCellRect() counts from the first row below the headings: with one heading row, grid row
    // 3 is data row 2.
    const QRect cell = grid().dataCellRect(0, row - headingRows);
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(grid().currentCell(), QPoint(0, row));

    // Far enough that the rows the view holds are others.
    QWidget *viewport = grid().viewport();
    const QPoint at = viewport->rect().center();
    // The number of turns is limited, so a view that doesn't scroll ends in a failed check and not
    // in an endless loop.
    for (int i = 0; i < 20000 && grid().topRow() < 40000; ++i) {
        // Qt counts 120 for one notch of a common wheel, so each event is ten notches, and the
        // minus sign scrolls down.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, QPoint(0, -1200), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    QVERIFY(grid().topRow() >= 40000);

    if (away == "Tab and Shift+Tab") {
        press({key(Qt::Key_Tab)});
        QCOMPARE(QApplication::focusWidget(), m_form->Button1);
        press({key(Qt::Key_Backtab)});
    } else {
        // This window lives until the end of the block, so the form is active again before it is
        // destroyed.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    QCOMPARE(QApplication::focusWidget(), m_form->StringGrid1);
    QCOMPARE(grid().currentCell(), QPoint(0, row));
    // Noted before typing, which may scroll the view back to the edited cell. This is the row the
    // text would land in if the view had taken its first visible row as the current one, so it
    // must stay empty.
    const int top = grid().topRow();
    press({typed("Q"), key(Qt::Key_Return)});
    QCOMPARE(grid().Cells(0, row), QByteArray("Q"));
    QCOMPARE(grid().Cells(0, top), QByteArray());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
