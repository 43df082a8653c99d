// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "filefixtures.h"
#include "gridsupport.h"
#include "mainwindow/tform1.h"
#include "recordfixtures.h"
#include "testreporter.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {

// Everything a step may change: the cells and shape, the headings and
// column widths, and what Save writes (or the error it raises).
struct TableState
{
    QByteArray cells;
    QStringList headings;
    QString widths;
    QByteArray saved;

    // Compares member by member, so a field added here is checked by each QCOMPARE of two states
    // without further work.
    bool operator==(const TableState &) const = default;
};

// QCOMPARE finds this by its argument's type and prints both states with it when they differ. The
// saved bytes go out in hex, since a file's content need not be printable. The caller frees the
// result with delete[].
char *toString(const TableState &s)
{
    return QTest::toString(s.cells + " / " + s.headings.join(',').toUtf8() + " / " +
                           s.widths.toUtf8() + " / " + s.saved.toHex());
}

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // The form goes before init() replaces the folder whose files it opened.
    void cleanup() { m_form.reset(); }

    void undoThenRedo_data();
    void undoThenRedo();
    void contextMenu();
    void showsChangedCells();
    void rowsInsertedAndDeleted();
    void sortedByHeading();
    void sortStopped_data();
    void sortStopped();
    void countLimit();
    void undoInsideEditor();

private:
    TStringGrid &grid() { return *m_form->StringGrid1; }
    QString path(const char *name) const { return m_dir->path(QString::fromLatin1(name)); }
    TableState state();
    // Keys go to whatever has the focus, as they would for a user.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    void type(const QByteArray &text)
    {
        // The focus is looked up again for each character, because the first one may open an
        // editor that then takes the rest.
        for (const char c : text)
            QTest::keyClick(QApplication::focusWidget(), c);
    }
    // Edits the cell at `column`, `row` by typing `text` and Enter.
    void edit(int column, int row, const QByteArray &text)
    {
        grid().selectCells(column, row, column, row);
        type(text);
        press(Qt::Key_Return);
    }
    // Takes text rather than a number, so that "abc" can be entered too. The count includes the
    // heading row: "1" leaves the headings alone and "6" gives five data rows. The focus returns
    // to the grid so that the next key reaches it.
    void rowCount(const char *text)
    {
        m_form->Edit1->setText(QString::fromLatin1(text));
        m_form->Button4Click();
        grid().setFocus();
    }
    // The qualified name is needed, as the bare one would find this member instead of the
    // fixture's function.
    void clickHeading(int column) { testsupport::clickHeading(grid(), column); }
    // The bytes are set as they are, with no conversion from QString. The clipboard takes
    // ownership of the mime data, so nothing is deleted here.
    void clipboard(const QByteArray &text)
    {
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("text/plain"), text);
        QGuiApplication::clipboard()->setMimeData(mime);
    }
    QString selection() const;

    // Declared before the form, so the folder is still there while the form is destroyed.
    std::unique_ptr<TestFolder> m_dir;
    TestReporter m_reporter;
    std::unique_ptr<TForm1> m_form;
};

// Runs before each test and each data row, so all of them start from the same three records: four
// grid rows with the headings, and columns 0 to 4.
void TestUndo::init()
{
    m_dir = std::make_unique<TestFolder>();
    // The makes are out of order, so that sorting by column 0 really moves rows, and one plate and
    // one colour are empty.
    writeBytes(path("three"), record("Opel Astra", 90, 1100, "piros", "ABC-123") +
                                  record("Lada", 60, 900, "feher", "") +
                                  record("Skoda", 70, 950, "", "XYZ-1"));
    writeBytes(path("five"), record("Trabant", 26, 615).repeated(5));
    writeBytes(path("empty"), {});
    m_form = std::make_unique<TForm1>(m_reporter);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->openTable(path("three"));
    grid().setFocus();
}

// Reads the grid first and then saves it to a scratch file, which each call overwrites. The file
// is read back only when nothing was raised; after an error it could still hold what an earlier
// call wrote, so the message stands in for it.
TableState TestUndo::state()
{
    const int steps = grid().history().index();
    TableState s{dump(grid()), grid().headings(), grid().columnWidths(), {}};
    const QString message = raisedMessage([&] { m_form->saveTable(path("saved")); });
    s.saved = message.isEmpty() ? readBytes(path("saved")) : message.toUtf8();
    // Save changes no text and is no step.
    if (grid().history().index() != steps)
        qFatal("Save made a step");
    return s;
}

// The selected cells as "column,row column,row" in the grid's rows.
QString TestUndo::selection() const
{
    // Both corners are inclusive, so a single cell in column 1, row 2 reads "1,2 1,2". Row 0 is
    // the heading row.
    const QRect area = m_form->StringGrid1->selectedArea();
    return QStringLiteral("%1,%2 %3,%4")
        .arg(area.left())
        .arg(area.top())
        .arg(area.right())
        .arg(area.bottom());
}

// Each row is an action on the table from init(), with the number of history steps it must make.
// Where steps is 0, no undo is pressed, and the action must have left the table as it was. Where
// there are several, the selection expected is that of the last undo, which takes back the
// action's first step.
void TestUndo::undoThenRedo_data()
{
    using Action = std::function<void(TestUndo &)>;
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("message");  // what the action raises
    QTest::addColumn<QString>("selected"); // after the undo (empty: not checked)

    // Three keys typed into one cell make a single step, not three.
    QTest::addRow("one cell's keystrokes")
        << Action([](TestUndo &t) { t.edit(1, 2, "777"); }) << 1 << ""
        << "1,2 1,2";
    QTest::addRow("an edit ended with Esc") << Action([](TestUndo &t) {
        t.grid().selectCells(0, 1, 0, 1);
        t.type("x");
        t.press(Qt::Key_Escape);
    }) << 0 << ""
                                            << "";
    // Saving between the edits must neither add a step nor cut off the earlier one. Undone in
    // reverse, the edit of 0,1 comes last and is the one left selected.
    QTest::addRow("two cells, then Save between") << Action([](TestUndo &t) {
        t.edit(0, 1, "Volga");
        t.m_form->saveTable(t.path("between"));
        t.edit(2, 3, "1");
    }) << 2 << ""
                                                  << "0,1 0,1";
    QTest::addRow("cut a block") << Action([](TestUndo &t) {
        t.grid().selectCells(1, 1, 2, 2);
        t.press(Qt::Key_X, Qt::ControlModifier);
    }) << 1 << ""
                                 << "1,1 2,2";
    // Ctrl+A leaves out the heading row, so the cut reaches from 0,1 to 4,3.
    QTest::addRow("cut everything") << Action([](TestUndo &t) {
        t.press(Qt::Key_A, Qt::ControlModifier);
        t.press(Qt::Key_X, Qt::ControlModifier);
    }) << 1 << ""
                                    << "0,1 4,3";
    // The line break after the last row adds no third row: the changed block is 2 by 2, from 3,2
    // to 4,3.
    QTest::addRow("paste") << Action([](TestUndo &t) {
        t.clipboard("a\tb\r\nc\td\r\n");
        t.grid().selectCells(3, 2, 3, 2);
        t.press(Qt::Key_V, Qt::ControlModifier);
    }) << 1 << ""
                           << "3,2 4,3";
    // Column 4 and row 3 are the last ones, so the block reaches past both edges. After the undo,
    // just the cell it started from is selected.
    QTest::addRow("paste past the edges") << Action([](TestUndo &t) {
        t.clipboard("a\tb\tc\r\nd\r\ne\r\n");
        t.grid().selectCells(4, 3, 4, 3);
        t.press(Qt::Key_V, Qt::ControlModifier);
    }) << 1 << ""
                                          << "4,3 4,3";
    // The paste is undone first and the cut second, so the selection ends on row 1, where the
    // cells were cut, and not on row 3.
    QTest::addRow("cut, then paste it back elsewhere") << Action([](TestUndo &t) {
        t.grid().selectCells(0, 1, 4, 1);
        t.press(Qt::Key_X, Qt::ControlModifier);
        t.grid().selectCells(0, 3, 0, 3);
        t.press(Qt::Key_V, Qt::ControlModifier);
    }) << 2 << ""
                                                       << "0,1 4,1";
    QTest::addRow("row count grows") << Action([](TestUndo &t) { t.rowCount("10"); }) << 1 << ""
                                     << "";
    // A count of 2 keeps the headings and row 1. The undo brings back rows 2 and 3 and selects
    // them over all columns.
    QTest::addRow("row count shrinks") << Action([](TestUndo &t) { t.rowCount("2"); }) << 1 << ""
                                       << "0,2 4,3";
    QTest::addRow("row count 1") << Action([](TestUndo &t) { t.rowCount("1"); }) << 1 << ""
                                 << "0,1 4,3";
    // Here the heading row goes too, yet the selection after the undo is the same as for a count
    // of 1: the data rows alone.
    QTest::addRow("row count 0") << Action([](TestUndo &t) { t.rowCount("0"); }) << 1 << ""
                                 << "0,1 4,3";
    QTest::addRow("row count 0, then 3") << Action([](TestUndo &t) {
        t.rowCount("0");
        t.rowCount("3");
    }) << 2 << ""
                                         << "";
    // The cell is written while the table is at its smallest, so the undo must pass through each
    // size in turn to find row 2 where it was.
    QTest::addRow("shrink, edit, grow") << Action([](TestUndo &t) {
        t.rowCount("3");
        t.edit(0, 2, "new");
        t.rowCount("6");
    }) << 3 << ""
                                        << "";
    QTest::addRow("a row inserted, Ctrl++") << Action([](TestUndo &t) {
        t.grid().selectCells(2, 2, 2, 2);
        t.press(Qt::Key_Plus, Qt::ControlModifier);
    }) << 1 << ""
                                            << "0,2 4,2";
    // Two selected rows insert two. Shift and the keypad flag are held as well, since a plus sign
    // may arrive with either.
    QTest::addRow("rows inserted at the top, keypad +") << Action([](TestUndo &t) {
        t.grid().selectCells(0, 1, 0, 2);
        t.press(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
    }) << 1 << ""
                                                        << "0,1 4,2";
    // The selection covers columns 1 to 3, but whole rows are deleted, so the undo selects from
    // column 0 to column 4.
    QTest::addRow("rows deleted, Ctrl+-") << Action([](TestUndo &t) {
        t.grid().selectCells(1, 1, 3, 2);
        t.press(Qt::Key_Minus, Qt::ControlModifier);
    }) << 1 << ""
                                          << "0,1 4,2";
    QTest::addRow("every row deleted, keypad -") << Action([](TestUndo &t) {
        t.press(Qt::Key_A, Qt::ControlModifier);
        t.press(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    }) << 1 << ""
                                                 << "0,1 4,3";
    // The delete moves the written row up from 3 to 1. Undoing it first puts that row back at 3,
    // where the edit and then the insert can be undone.
    QTest::addRow("insert, write there, delete below") << Action([](TestUndo &t) {
        t.grid().selectCells(0, 3, 0, 3);
        t.press(Qt::Key_Plus, Qt::ControlModifier);
        t.edit(0, 3, "Wartburg");
        t.grid().selectCells(0, 1, 0, 2);
        t.press(Qt::Key_Minus, Qt::ControlModifier);
    }) << 3 << ""
                                                       << "0,3 4,3";
    QTest::addRow("sorted by make") << Action([](TestUndo &t) { t.clickHeading(0); }) << 1 << ""
                                    << "";
    // The second click on the same heading is a step of its own, so one undo returns to the first
    // order and two to the loaded one.
    QTest::addRow("sorted by horsepower, then the other way") << Action([](TestUndo &t) {
        t.clickHeading(1);
        t.clickHeading(1);
    }) << 2 << ""
                                                              << "";
    QTest::addRow("inserted, written, sorted") << Action([](TestUndo &t) {
        t.grid().selectCells(0, 2, 0, 2);
        t.press(Qt::Key_Plus, Qt::ControlModifier);
        t.edit(0, 2, "Barkas");
        t.clickHeading(0);
    }) << 3 << ""
                                               << "";
    // A count that is not a number is refused before anything changes, so it leaves no step
    // behind.
    QTest::addRow("row count abc")
        << Action([](TestUndo &t) { t.rowCount("abc"); }) << 0 << "\"abc\" is an invalid integer"
        << "";
    QTest::addRow("open over the table")
        << Action([](TestUndo &t) { t.m_form->openTable(t.path("five")); }) << 1 << ""
        << "";
    // The table opened into has headings but no records, and the undo must lead back to that and
    // then to the three records.
    QTest::addRow("headings only, then open") << Action([](TestUndo &t) {
        t.rowCount("1");
        t.m_form->openTable(t.path("five"));
    }) << 2 << ""
                                              << "";
    QTest::addRow("open an empty file")
        << Action([](TestUndo &t) { t.m_form->openTable(t.path("empty")); }) << 1 << ""
        << "";
    // The error comes before the table is touched, hence no step, unlike the failing open further
    // down.
    QTest::addRow("open a missing file")
        << Action([](TestUndo &t) { t.m_form->openTable(t.path("missing")); }) << 0
        << "File not found"
        << "";
    // This open raises and is a step all the same: two for the row counts and one for it make 3.
    // What it had changed before the error must come back with the undo.
    QTest::addRow("open failing after the row count was set") << Action([](TestUndo &t) {
        t.rowCount("0");
        t.rowCount("3");
        t.m_form->openTable(t.path("five"));
    }) << 3 << "Index Out of range Cell[Col=1 Row=1]"
                                                              << "";
}

void TestUndo::undoThenRedo()
{
    using Action = std::function<void(TestUndo &)>;
    QFETCH(Action, action);
    QFETCH(int, steps);
    QFETCH(QString, message);
    QFETCH(QString, selected);

    const TableState before = state();
    const int start = grid().history().index();
    // For the rows that raise nothing, the message expected is empty.
    QCOMPARE(raisedMessage([&] { action(*this); }), message);
    // An action may leave the focus elsewhere, and the undo keys below go to whatever has it.
    grid().setFocus();
    const TableState after = state();
    QCOMPARE(grid().history().index() - start, steps);
    // Twice over, so that each way is also taken from what the other made.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < steps; ++i)
            press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(state(), before);
        // The selection is no part of TableState, so it is compared on its own.
        if (round == 0 && !selected.isEmpty())
            QCOMPARE(selection(), selected);
        // Uses both keys for redo in turn: with three steps Ctrl+Y, Ctrl+Shift+Z, Ctrl+Y. They
        // must be interchangeable in the middle of a series.
        for (int i = 0; i < steps; ++i)
            i % 2 ? press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)
                  : press(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(state(), after);
    }
    QCOMPARE(m_reporter.messages, QStringList());
    // An action that made steps must also show in the history's size in bytes; for one that made
    // none, nothing is asked.
    QVERIFY(grid().history().bytes() > 0 || steps == 0);
}

// The grid's context menu: each command with its key, greyed out when it
// cannot act, and acting when chosen.
void TestUndo::contextMenu()
{
    QMenu *shown = nullptr;
    QStringList items;
    // Opens the menu, notes its items as they stand, triggers the one named by `choose` and closes
    // it. An empty `choose` just lists the items and opens the menu by key instead of by mouse.
    const auto open = [&](const char *choose) {
        shown = nullptr;
        items.clear();
        // Queued before the menu is opened, since opening it may not return until it is closed;
        // the timer then fires while the menu is up. `choose` is captured by value because it is a
        // parameter of open(), while the other captures live as long as the test.
        QTimer::singleShot(0, this, [&, choose] {
            shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(shown);
            for (QAction *a : shown->actions()) {
                if (a->isSeparator())
                    continue;
                // Gives, for example, "Kivágás|Ctrl+X|on". Each item is noted before it is
                // triggered, so the list shows the menu as the user found it, not as the command
                // left it.
                items << a->text() + '|' + a->shortcut().toString() + '|' +
                             (a->isEnabled() ? "on" : "off");
                // trigger() does nothing on a disabled action, so a command that is wrongly greyed
                // out fails the check of the cells after it.
                if (a->text() == QString::fromUtf8(choose))
                    a->trigger();
            }
            shown->close();
        });
        if (!*choose) {
            // The menu key, as a keyboard user opens it.
            QTest::keyClick(&grid(), Qt::Key_Menu);
            return;
        }
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                grid().viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(grid().viewport(), &event);
    };
    // Loading the table in init() may have left steps, and the clipboard may hold text from
    // before. Both are emptied so that undo, redo and paste start greyed out.
    grid().history().clear();
    QGuiApplication::clipboard()->clear();
    open("");
    QCOMPARE(items, QStringList({"Visszavonás|Ctrl+Z|off", "Mégis|Ctrl+Y|off", "Kivágás|Ctrl+X|on",
                                 "Másolás|Ctrl+C|on", "Beillesztés|Ctrl+V|off",
                                 "Sorok beszúrása|Ctrl++|on", "Sorok törlése|Ctrl+-|on",
                                 "Az összes kijelölése|Ctrl+A|on", "Keresés...|Ctrl+F|on",
                                 "Következő találat|F3|on", "Csere...|Ctrl+H|on",
                                 "Ugrás sorra...|Ctrl+G|on"}));
    grid().selectCells(0, 1, 0, 1);
    open("Kivágás");
    QCOMPARE(grid().Cells(0, 1), QByteArray());
    open("Visszavonás");
    QCOMPARE(grid().Cells(0, 1), QByteArray("Opel Astra"));
    QCOMPARE(items.value(0), QStringLiteral("Visszavonás|Ctrl+Z|on"));
    QCOMPARE(items.value(4), QStringLiteral("Beillesztés|Ctrl+V|on"));
    open("Mégis");
    // The cut is the one step since the history was cleared. With it undone there is nothing
    // further to undo, and redo becomes available.
    QCOMPARE(items.mid(0, 2), QStringList({"Visszavonás|Ctrl+Z|off", "Mégis|Ctrl+Y|on"}));
    QCOMPARE(grid().Cells(0, 1), QByteArray());
    // Row 1 lost its make to the cut. A row inserted above it moves it to row 2, so the make there
    // is empty as well, and Lada goes from row 2 to row 3.
    open("Sorok beszúrása");
    QCOMPARE(grid().Cells(0, 2), QByteArray());
    QCOMPARE(grid().Cells(0, 3), QByteArray("Lada"));
    open("Sorok törlése");
    QCOMPARE(grid().Cells(0, 2), QByteArray("Lada"));
    QCOMPARE(grid().RowCount(), 4);
    // With the heading row alone a row can still be inserted, but there is none to delete. With no
    // rows at all, further down, neither is possible.
    rowCount("1");
    open("");
    QCOMPARE(items.mid(5, 2),
             QStringList({"Sorok beszúrása|Ctrl++|on", "Sorok törlése|Ctrl+-|off"}));
    rowCount("0");
    open("");
    // The first two items are skipped: undo and redo depend on the steps made so far, not on the
    // rows.
    QCOMPARE(items.mid(2),
             QStringList({"Kivágás|Ctrl+X|off", "Másolás|Ctrl+C|off", "Beillesztés|Ctrl+V|off",
                          "Sorok beszúrása|Ctrl++|off", "Sorok törlése|Ctrl+-|off",
                          "Az összes kijelölése|Ctrl+A|off", "Keresés...|Ctrl+F|off",
                          "Következő találat|F3|off", "Csere...|Ctrl+H|off",
                          "Ugrás sorra...|Ctrl+G|off"}));
    QCOMPARE(m_reporter.messages, QStringList());
}

// Rows inserted above the selected ones and the selected rows deleted,
// by key and from the menu: the heading row stays, the rows below move.
void TestUndo::rowsInsertedAndDeleted()
{
    const auto rows = [&] {
        QByteArrayList all;
        for (int r = 0; r < grid().RowCount(); ++r)
            all << rowText(grid(), r);
        return all;
    };
    const QByteArrayList loaded = rows();
    // Five empty cells with a separator between them.
    const QByteArray empty = "||||";
    grid().selectCells(3, 2, 3, 2);
    press(Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(rows(), QByteArrayList({loaded[0], loaded[1], empty, loaded[2], loaded[3]}));
    QCOMPARE(selection(), QStringLiteral("0,2 4,2"));
    // The whole new row is selected, but the current cell keeps its column.
    QCOMPARE(grid().currentCell(), QPoint(3, 2));

    // As many as are selected, above them.
    grid().selectCells(0, 3, 0, 4);
    press(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(rows(),
             QByteArrayList({loaded[0], loaded[1], empty, empty, empty, loaded[2], loaded[3]}));
    QCOMPARE(selection(), QStringLiteral("0,3 4,4"));

    // Rows 1 to 4 are the first loaded record and the three empty rows, so one delete takes both
    // kinds together.
    grid().selectCells(2, 1, 2, 4);
    press(Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(rows(), QByteArrayList({loaded[0], loaded[2], loaded[3]}));
    QCOMPARE(grid().currentCell(), QPoint(2, 1));
    QCOMPARE(selection(), QStringLiteral("2,1 2,1"));
    QCOMPARE(grid().RowCount(), 3);

    // The last row deleted: the current cell goes to the last row left.
    grid().selectCells(0, 2, 0, 2);
    press(Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(grid().currentCell(), QPoint(0, 1));
    // Every data row: the heading row stays, and a row can be inserted
    // again.
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(rows(), QByteArrayList({loaded[0]}));
    press(Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(rows(), QByteArrayList({loaded[0], empty}));
    QCOMPARE(grid().currentCell(), QPoint(0, 1));
    // Six steps were made: two inserts, a delete of four rows, a delete of the last row, a delete
    // of all and one more insert.
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rows(), loaded);
    // The row count box is the user's: the grid's count does not write it.
    QCOMPARE(m_form->Edit1->text(), QString());
    QCOMPARE(m_reporter.messages, QStringList());
}

// A click on a heading sorts the data rows by its column, a second one the
// other way; the header's arrow shows it until the rows change otherwise.
void TestUndo::sortedByHeading()
{
    // Starts at row 1 to leave out the headings, which a sort must not move.
    const auto column = [&](int c) {
        QByteArrayList texts;
        for (int r = 1; r < grid().RowCount(); ++r)
            texts << grid().Cells(c, r);
        return texts;
    };
    const auto arrow = [&] {
        const QHeaderView *header = grid().horizontalHeader();
        if (!header->isSortIndicatorShown())
            return QStringLiteral("none");
        return QString::number(header->sortIndicatorSection()) +
               (header->sortIndicatorOrder() == Qt::AscendingOrder ? " up" : " down");
    };
    // An empty row and a row of an empty make go last.
    rowCount("6");
    grid().setCells(1, 5, "75");
    QCOMPARE(arrow(), QStringLiteral("none"));
    clickHeading(0);
    QCOMPARE(column(0), QByteArrayList({"Lada", "Opel Astra", "Skoda", "", ""}));
    QCOMPARE(column(1), QByteArrayList({"60", "90", "70", "", "75"}));
    QCOMPARE(arrow(), QStringLiteral("0 up"));
    clickHeading(0);
    // The filled makes are reversed, but the empty ones stay at the end and in the same order
    // among themselves, the blank row before the one with 75.
    QCOMPARE(column(0), QByteArrayList({"Skoda", "Opel Astra", "Lada", "", ""}));
    QCOMPARE(column(1), QByteArrayList({"70", "90", "60", "", "75"}));
    QCOMPARE(arrow(), QStringLiteral("0 down"));
    // By value, not as texts.
    grid().setCells(1, 1, "100");
    QCOMPARE(arrow(), QStringLiteral("none"));
    clickHeading(1);
    QCOMPARE(column(1), QByteArrayList({"60", "75", "90", "100", ""}));
    QCOMPARE(arrow(), QStringLiteral("1 up"));
    // The undo brings back the order from before this sort and also its arrow, which was already
    // gone by then.
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(column(1), QByteArrayList({"100", "90", "60", "", "75"}));
    QCOMPARE(arrow(), QStringLiteral("none"));
    // Saved in its new order, loaded records and written rows alike.
    m_form->openTable(path("three"));
    // Row 2 is Lada at this point, so the written colour must move to row 1 with its record, and
    // be found there again after the save and reopen.
    grid().setCells(3, 2, "zold");
    clickHeading(0);
    const QByteArrayList sorted = column(3);
    QCOMPARE(column(0), QByteArrayList({"Lada", "Opel Astra", "Skoda"}));
    m_form->saveTable(path("sorted"));
    m_form->openTable(path("sorted"));
    QCOMPARE(column(0), QByteArrayList({"Lada", "Opel Astra", "Skoda"}));
    QCOMPARE(column(3), sorted);
    QCOMPARE(m_reporter.messages, QStringList());
}

void TestUndo::sortStopped_data()
{
    QTest::addColumn<bool>("escape"); // or the dialog's button
    QTest::newRow("Esc") << true;
    QTest::newRow("Mégse") << false;
}

// A long sort shows its progress in a dialog, which stops it: the table,
// the header's arrow and the history are as before.
void TestUndo::sortStopped()
{
    QFETCH(bool, escape);
    // An edit and a finished sort come first, so that there are steps, an arrow and a row order
    // which a stopped sort could disturb.
    grid().setCells(3, 2, "zold");
    clickHeading(0);
    const TableState before = state();
    const int count = grid().history().count();
    const int index = grid().history().index();
    // The dialog at the sort's first look at its progress.
    grid().setSortProgressAfter(0);
    QString seen;
    QTimer stopper;
    // The sort runs inside clickHeading(), so the dialog can be handled from a timer alone. It
    // fires again and again until the dialog is visible, and is stopped before it acts so that it
    // does not act twice.
    stopper.setInterval(0);
    connect(&stopper, &QTimer::timeout, this, [&] {
        auto *dialog = m_form->findChild<QProgressDialog *>();
        if (!dialog || !dialog->isVisible())
            return;
        stopper.stop();
        auto *button = dialog->findChild<QPushButton *>();
        seen = dialog->labelText() + '|' + (button ? button->text() : QString());
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            button->click();
    });
    stopper.start();
    clickHeading(1);
    // Stays empty if the dialog never came up, so this also proves that the sort was stopped and
    // did not just finish.
    QCOMPARE(seen, QStringLiteral("Rendezés...|Mégse"));
    QCOMPARE(grid().sortColumn(), 0);
    QCOMPARE(grid().sortOrder(), Qt::AscendingOrder);
    const QHeaderView *header = grid().horizontalHeader();
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(grid().history().count(), count);
    QCOMPARE(grid().history().index(), index);
    QCOMPARE(state(), before);
    // The dialog may be deleted or merely hidden once it is done, and possibly later, so either
    // counts and the check is repeated for a while.
    QTRY_VERIFY(!m_form->findChild<QProgressDialog *>() ||
                !m_form->findChild<QProgressDialog *>()->isVisible());
    // The steps before it undo as they did.
    // The window manager gives the window back its activation; the
    // offscreen platform has none.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    grid().setFocus();
    // The latest step is the sort by make, not the stopped one. Undoing it puts the first loaded
    // record back in row 1.
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(grid().Cells(0, 1), QByteArray("Opel Astra"));
    QCOMPARE(m_reporter.messages, QStringList());
}

// After an undo and a redo the cells they changed are selected and
// scrolled into view, wherever the user had scrolled to.
void TestUndo::showsChangedCells()
{
    // Enough rows that 1500 and 1800 lie far outside the view when the grid is scrolled to the
    // top.
    rowCount("2000");
    grid().setFocus();
    edit(1, 1500, "x");
    clipboard("a\tb\r\nc\td\r\n");
    grid().selectCells(2, 1800, 2, 1800);
    press(Qt::Key_V, Qt::ControlModifier);
    // The model does not count the heading row, so grid row 1800 is its row 1799. The cell must
    // lie wholly inside the viewport to count as shown.
    const auto shown = [&](int column, int row) {
        const QModelIndex index = grid().model()->index(row - 1, column);
        return grid().viewport()->rect().contains(grid().visualRect(index));
    };
    for (const Qt::Key key : {Qt::Key_Z, Qt::Key_Y}) {
        grid().scrollToTop();
        // Makes sure the cell is out of view first; otherwise the check after the key would prove
        // nothing.
        QVERIFY(!shown(2, 1800));
        press(key, Qt::ControlModifier);
        QCOMPARE(selection(), QStringLiteral("2,1800 3,1801"));
        QVERIFY(shown(2, 1800));
    }
    // The loop ended with a redo, so the paste is undone once more here, and the next undo reaches
    // the edit in row 1500.
    press(Qt::Key_Z, Qt::ControlModifier);
    grid().scrollToTop();
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(selection(), QStringLiteral("1,1500 1,1500"));
    QVERIFY(shown(1, 1500));
    QCOMPARE(m_reporter.messages, QStringList());
}

// Past the count limit the oldest steps go, and the rest still lead back.
void TestUndo::countLimit()
{
    grid().history().clear();
    // Five writes more than the history holds, so exactly the five oldest, "0" to "4", lose their
    // step.
    const int writes = TableHistory::CountLimit + 5;
    for (int i = 0; i < writes; ++i)
        grid().setCells(0, 1, QByteArray::number(i));
    QCOMPARE(grid().history().count(), TableHistory::CountLimit);
    // Edits that end as they began, typed and then Esc, cost no step.
    const QByteArray before = grid().Cells(1, 2);
    for (int i = 0; i < 3; ++i) {
        grid().selectCells(1, 2, 1, 2);
        type("q");
        press(Qt::Key_Escape);
    }
    QCOMPARE(grid().Cells(1, 2), before);
    // A full history keeps its count even when a step is added, so the value reached by the undos
    // below is what shows that these edits cost nothing: each extra step would have pushed out one
    // more old write.
    QCOMPARE(grid().history().count(), TableHistory::CountLimit);
    // Five presses more than there are steps, and those must do nothing.
    for (int i = 0; i < writes; ++i)
        press(Qt::Key_Z, Qt::ControlModifier);
    // This comes to 4, the last write whose step was dropped. The redo below then writes 5, the
    // oldest one still kept.
    QCOMPARE(grid().Cells(0, 1), QByteArray::number(writes - TableHistory::CountLimit - 1));
    QVERIFY(!grid().history().canUndo());
    press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(grid().Cells(0, 1), QByteArray::number(writes - TableHistory::CountLimit));
}

// Inside an open cell editor Ctrl+Z is the editor's own: it takes back the
// typing and leaves the table's steps alone.
void TestUndo::undoInsideEditor()
{
    // A step in another cell, which a Ctrl+Z that got past the editor to the table would take
    // back. It is checked again at the end.
    grid().setCells(1, 1, "5");
    const int steps = grid().history().index();
    grid().selectCells(0, 1, 0, 1);
    // F2 edits the text already there instead of replacing it, so the typed letters are added at
    // its end.
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    type("xy");
    // The table's cell follows the typing while the editor is still open, not just once Enter is
    // pressed.
    QCOMPARE(grid().Cells(0, 1), QByteArray("Opel Astraxy"));
    press(Qt::Key_Z, Qt::ControlModifier);
    // The editor must still be open after the undo. One Ctrl+Z takes back both letters, as a line
    // edit joins characters typed in a row.
    QCOMPARE(QApplication::focusWidget(), editor);
    QCOMPARE(editor->text(), QStringLiteral("Opel Astra"));
    press(Qt::Key_Return);
    QCOMPARE(grid().Cells(0, 1), QByteArray("Opel Astra"));
    QCOMPARE(grid().Cells(1, 1), QByteArray("5"));
    // An edit that ends as it began is no step.
    QCOMPARE(grid().history().index(), steps);
    QCOMPARE(m_reporter.messages, QStringList());
}

QTEST_MAIN(TestUndo)
#include "tst_mainwindow_undo.moc"
