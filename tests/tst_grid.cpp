// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/memorybudget.h"
#include "grid/accessiblefactory.h"
#include "gridsupport.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <new>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// A grid whose view runs out of memory laying itself out again after a
// change, as Qt's header can when it measures its sections then. Only the
// grid's own call fails, not one from Qt's signals, which an exception
// must not pass through.
class LayoutFailingGrid : public TStringGrid
{
public:
    bool failing = false;

protected:
    void updateGeometries() override
    {
        if (failing && !sender())
            throw std::bad_alloc();
        TStringGrid::updateGeometries();
    }
};

// Fills every cell with "c,r" so that any change shows.
void fill(TStringGrid &grid)
{
    // Row 0 is filled too, so the headings take part in every comparison. A table without rows
    // gets no writes, which lets outOfRange() call this on an emptied grid.
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            grid.setCells(c, r, QByteArray::number(c) + ',' + QByteArray::number(r));
}

// Data rows from 1 on, cells split at '|'.
void setRows(TStringGrid &grid, const QByteArrayList &rows)
{
    // The rows must fit the grid, since setCells() raises for a cell outside it. "||c||" splits
    // into five cells and so also writes the empty ones; a text with fewer separators would leave
    // the remaining columns as they were.
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QByteArrayList cells = rows[r].split('|');
        for (qsizetype c = 0; c < cells.size(); ++c)
            grid.setCells(int(c), int(r + 1), cells[c]);
    }
}

// Leaves the headings out: a grid of the starting size gives four entries, which is why the
// expected lists in paste_data() have four.
QByteArrayList dataRows(const TStringGrid &grid)
{
    QByteArrayList rows;
    for (int r = 1; r < grid.RowCount(); ++r)
        rows << rowText(grid, r);
    return rows;
}

// Selects grid columns and rows; an empty area leaves the current cell
// standing for the selection, as at start.
void select(TStringGrid &grid, QRect area)
{
    if (!area.isEmpty())
        grid.selectCells(area.left(), area.top(), area.right(), area.bottom());
}

// Far past what Qt's own views hold: 300 M rows (empty rows cost nothing,
// so the table fits wherever a few megabytes do).
constexpr int FarRows = 300'000'001;

bool farRowsFit()
{
    return memorybudget::availableBytes() > qint64(64) << 20;
}

// A grid as the window shows it, with a page of rows or so.
void showGrid(TStringGrid &grid, int rows)
{
    grid.resize(370, 300);
    grid.setRowCount(rows);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTRY_VERIFY(grid.verticalScrollBar()->isVisible());
}

// Drags the scroll bar's thumb with the mouse to its far end.
void dragThumbToEnd(QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, bar);
    const QPoint past(thumb.center().x(), bar->height() + 40);
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
    for (int y = thumb.center().y(); y < past.y(); y += 10)
        QTest::mouseMove(bar, QPoint(past.x(), y));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, past);
}

// Where the grid shows a cell, in viewport coordinates (grid rows).
QPoint cellCentre(const TStringGrid &grid, int column, int row)
{
    return grid.dataCellRect(column, row - 1).center();
}

// The cell is inside the viewport, and the view shows it where it says.
bool shown(const TStringGrid &grid, QPoint cell)
{
    const QRect r = grid.dataCellRect(cell.x(), cell.y() - 1);
    return grid.viewport()->rect().contains(r) &&
           grid.dataCellAt(r.center()) == QPoint(cell.x(), cell.y() - 1);
}

// Whether the grid has the cell at a viewport point selected.
bool selectedAt(const TStringGrid &grid, QPoint pos)
{
    const QPoint cell = grid.dataCellAt(pos);
    return grid.isDataCellSelected(cell.x(), cell.y());
}

// How far PgDn and PgUp move on a table the view holds whole.
QPoint pageSteps()
{
    TStringGrid grid;
    showGrid(grid, 1000);
    QTest::keyClick(&grid, Qt::Key_PageDown);
    const int down = grid.currentCell().y() - 1;
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_PageUp);
    return QPoint(down, 999 - grid.currentCell().y());
}

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void startState();
    void setRowCount_data();
    void setRowCount();
    void outOfRange_data();
    void outOfRange();
    void textsCutAtZeroByte();
    void rowCountTooLarge();
    void editorInRemovedRow();
    void accessibleTable();
    void copy_data();
    void copy();
    void paste_data();
    void paste();
    void scrollsAsWholeTable_data();
    void scrollsAsWholeTable();
    void viewLowerThanARow();
    void dragSelectionScrolls_data();
    void dragSelectionScrolls();
    void farRowsScrollBar();
    void farRowsKeys_data();
    void farRowsKeys();
    void farRowsSelection();
    void farRowsEdit();
    void farRowsAccessible();
    void lastRowsOfWholeRange();
    void undoAtLargestRowCount_data();
    void undoAtLargestRowCount();
    void accessibleAtLargestRowCount_data() { undoAtLargestRowCount_data(); }
    void accessibleAtLargestRowCount();
    void ctrlSpaceKeepsFarSelection();
    void escAfterEditStepDropped();
    void accessibleSelection();
    void layoutOutOfMemory_data();
    void layoutOutOfMemory();
};

void TestGrid::startState()
{
    TStringGrid grid;
    // The count includes the heading row, so five rows mean four data rows.
    QCOMPARE(grid.RowCount(), 5);
    QCOMPARE(grid.ColCount(), 5);
    QCOMPARE(grid.currentIndex().row(), 0); // grid row 1: the first data row
    QCOMPARE(grid.currentIndex().column(), 0);
    QVERIFY(!grid.horizontalHeader()->isHidden());
    for (int c = 0; c < 5; ++c)
        QCOMPARE(grid.Cells(c, 1), QByteArray());
}

// Each case is a series of row counts set one after another on a filled
// grid; the result lists the shape and every cell.
void TestGrid::setRowCount_data()
{
    // The counts are 64-bit because that is what setRowCount() is given, negative values included.
    QTest::addColumn<QList<qint64>>("counts");
    // The shape is rows x columns, then every cell row by row with a '|' after it, so an empty
    // cell is a lone '|'.
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<bool>("headingRow");
    // -1 leaves the width unchecked, for a table that has no column to measure.
    QTest::addColumn<int>("firstColumnWidth");

    // Grid rows 0 to 2 as fill() writes them, the part shared by the cases that never go below
    // three rows.
    const QByteArray full = "0,0|1,0|2,0|3,0|4,0|0,1|1,1|2,1|3,1|4,1|0,2|1,2|2,2|3,2|4,2|";
    QTest::addRow("equal") << QList<qint64>{5}
                           << QByteArray("5x5:" + full + "0,3|1,3|2,3|3,3|4,3|0,4|1,4|2,4|3,4|4,4|")
                           << true << 64;
    QTest::addRow("shrink") << QList<qint64>{3} << QByteArray("3x5:" + full) << true << 64;
    // Two rows of five cells are added, so ten bare '|' follow the one that ends "4,4".
    QTest::addRow("grow") << QList<qint64>{7}
                          << QByteArray("7x5:" + full +
                                        "0,3|1,3|2,3|3,3|4,3|0,4|1,4|2,4|3,4|4,4|||||||||||")
                          << true << 64;
    // Rows 3 and 4 are dropped and come back as 2 * 5 = 10 empty cells: their old texts must not
    // return.
    QTest::addRow("shrink then grow: re-added rows empty")
        << QList<qint64>{3, 5} << QByteArray("5x5:" + full + "||||||||||") << true << 64;
    QTest::addRow("1 keeps the headings only")
        << QList<qint64>{1} << QByteArray("1x5:0,0|1,0|2,0|3,0|4,0|") << true << 64;
    // Zero takes the columns away with the rows, unlike 1, which keeps the heading row and all
    // five columns.
    QTest::addRow("0 empties the table") << QList<qint64>{0} << QByteArray("0x0:") << false << -1;
    QTest::addRow("negative empties the table")
        << QList<qint64>{-3} << QByteArray("0x0:") << false << -1;
    // The five columns do not come back after 0: three rows of a single empty column, with the
    // heading row still hidden.
    QTest::addRow("regrow after 0: one column")
        << QList<qint64>{0, 3} << QByteArray("3x1:|||") << false << 64;
    QTest::addRow("regrow after 0, then 1")
        << QList<qint64>{0, 3, 1} << QByteArray("1x1:|") << false << 64;
    QTest::addRow("regrow after 0, then 0 again")
        << QList<qint64>{0, 2, 0, 2} << QByteArray("2x1:||") << false << 64;
}

void TestGrid::setRowCount()
{
    QFETCH(QList<qint64>, counts);
    QFETCH(QByteArray, result);
    QFETCH(bool, headingRow);
    QFETCH(int, firstColumnWidth);

    TStringGrid grid;
    // Attached before the first change so that it follows every signal the model sends while rows
    // and columns come and go. In QtTest mode a broken model rule fails the running test.
    QAbstractItemModelTester tester(grid.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(grid);
    for (const qint64 n : counts)
        grid.setRowCount(n);
    QCOMPARE(dump(grid), result);
    QCOMPARE(!grid.horizontalHeader()->isHidden(), headingRow);
    if (firstColumnWidth > 0)
        QCOMPARE(grid.columnWidth(0), firstColumnWidth);
    // A regrown table is written and read like any other.
    if (grid.RowCount() > 0) {
        // The last row is row 0 in the cases that end with a count of 1, so this also covers
        // writing to the only row left.
        grid.setCells(0, grid.RowCount() - 1, "x");
        QCOMPARE(grid.Cells(0, grid.RowCount() - 1), QByteArray("x"));
    }
}

void TestGrid::outOfRange_data()
{
    // A negative number is a code for outOfRange(): empty the grid first, then grow it to that
    // many rows. -3 gives three rows of one column, where column 1 is already past the end.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addRow("column past the end") << 5 << 5 << 1;
    QTest::addRow("negative column") << 5 << -1 << 1;
    QTest::addRow("row past the end") << 5 << 0 << 5;
    QTest::addRow("negative row") << 5 << 0 << -1;
    QTest::addRow("emptied table") << 0 << 0 << 0;
    QTest::addRow("second column of a regrown table") << -3 << 1 << 1;
}

void TestGrid::outOfRange()
{
    QFETCH(int, rows);
    QFETCH(int, column);
    QFETCH(int, row);

    TStringGrid grid;
    // Going through 0 is what loses the columns; setting the count directly would keep all five.
    if (rows < 0) {
        grid.setRowCount(0);
        grid.setRowCount(-rows);
    } else {
        grid.setRowCount(rows);
    }
    fill(grid);
    const QByteArray before = dump(grid);
    // The message names the column first, then the row: column 5 of row 1 gives "Index Out of
    // range Cell[Col=5 Row=1]".
    const QString message =
        QStringLiteral("Index Out of range Cell[Col=%1 Row=%2]").arg(column).arg(row);
    QCOMPARE(raisedMessage([&] { grid.Cells(column, row); }), message);
    QCOMPARE(raisedMessage([&] { grid.setCells(column, row, "new"); }), message);
    const QByteArrayView texts[] = {"a", "b", "c", "d", "e"};
    // Among the cases only the regrown table gets in here: its row exists, but just the first of
    // the five texts has a column. Column 1 is the first that fails, so the message is the same as
    // for the single cell.
    if (row >= 0 && row < grid.RowCount() && column > 0 && column < 5) {
        // A whole row that does not fit writes the columns that exist.
        QCOMPARE(raisedMessage([&] { grid.setRowCells(row, texts); }), message);
        QCOMPARE(grid.Cells(0, row), QByteArray("a"));
        return;
    }
    // A refused write must leave every cell alone, so the position has to be checked before
    // anything is stored.
    QCOMPARE(dump(grid), before);
}

void TestGrid::textsCutAtZeroByte()
{
    TStringGrid grid;
    // The literal is split because "\034" would be read as one octal escape. The length of 5
    // counts the zero byte and the two digits after it, which a plain literal would lose.
    grid.setCells(2, 3,
                  QByteArray("12\0"
                             "34",
                             5));
    QCOMPARE(grid.Cells(2, 3), QByteArray("12"));
    // A text of 1,048,576 bytes comes back whole, and the cell beside it stays empty.
    const QByteArray big(1 << 20, 'x');
    grid.setCells(0, 1, big);
    QCOMPARE(grid.Cells(0, 1), big);
    QCOMPARE(grid.Cells(1, 1), QByteArray());
    // The explicit length keeps the zero byte and the B in the view, so that the cut is made by
    // the grid and not by the conversion from the literal.
    const QByteArrayView row[] = {QByteArrayView("A\0B", 3), "", "7", "", "P"};
    grid.setRowCells(4, row);
    QCOMPARE(grid.Cells(0, 4), QByteArray("A"));
    QCOMPARE(grid.Cells(2, 4), QByteArray("7"));
    QCOMPARE(grid.Cells(4, 4), QByteArray("P"));
}

// Every row count the format allows is taken; one more is "Out of memory",
// with nothing changed.
void TestGrid::rowCountTooLarge()
{
    TStringGrid grid;
    fill(grid);
    const QByteArray before = dump(grid);
    for (const qint64 n : {qint64(grid.maxRowCount()) + 1, qint64(1) << 40}) {
        QCOMPARE(raisedMessage([&] { grid.setRowCount(n); }), QStringLiteral("Out of memory"));
        QCOMPARE(dump(grid), before);
    }
}

void TestGrid::editorInRemovedRow()
{
    TStringGrid grid;
    grid.show();
    // Model row 3 is grid row 4, the last one, so the shrink below removes the row under the open
    // editor.
    const QModelIndex last = grid.model()->index(3, 2);
    grid.setCurrentIndex(last);
    grid.edit(last);
    QVERIFY(grid.findChild<QLineEdit *>());
    grid.setRowCount(2);
    QCOMPARE(grid.RowCount(), 2);
    // The view lets go of an editor through the event loop, so the test waits; an editor that is
    // hidden but not yet deleted is accepted.
    QTRY_VERIFY(!grid.findChild<QLineEdit *>() || !grid.findChild<QLineEdit *>()->isVisible());
    grid.setRowCount(0);
    QCOMPARE(grid.RowCount(), 0);
}

// What a screen reader asks the grid (the focus events that lead it there
// need a real accessibility bus: the end-to-end accessibility case).
void TestGrid::accessibleTable()
{
    // Must come before the first query for the grid: Qt keeps the interface it made for an object,
    // and a factory installed later would not be asked.
    installAccessibleFactory();
    TStringGrid grid;
    // Row 0 holds the heading; its byte 0xFA has to reach the reader as the letter ú, through the
    // code page.
    grid.setCells(2, 0, "S\xFAly");
    grid.setCells(2, 2, "615");
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&grid);
    QAccessibleTableInterface *cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(table->role(), QAccessible::Table);
    // The heading row is not counted among the table's rows: 5 - 1 = 4.
    QCOMPARE(cells->rowCount(), 4);
    QCOMPARE(cells->columnCount(), 5);

    // Table row 1 is grid row 2, where "615" was written.
    QAccessibleInterface *cell = cells->cellAt(1, 2);
    QVERIFY(cell && cell->tableCellInterface());
    // The child number and the cell must lead to each other, since a reader may walk the table by
    // either.
    QCOMPARE(table->child(table->indexOfChild(cell)), cell);
    QCOMPARE(cell->parent(), table);
    QCOMPARE(cell->tableCellInterface()->rowIndex(), 1);
    QCOMPARE(cell->tableCellInterface()->columnIndex(), 2);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("615"));
    QCOMPARE(cell->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name),
             QStringLiteral("Súly"));
    // The row header speaks the grid's row number, 2, and not the table's zero-based 1.
    QCOMPARE(cell->tableCellInterface()->rowHeaderCells().value(0)->text(QAccessible::Name),
             QStringLiteral("2"));
    QVERIFY(!cell->actionInterface());                                 // nothing to do but read it
    QCOMPARE(cells->cellAt(0, 2)->text(QAccessible::Name), QString()); // empty reads empty

    // Rows removed: a cell that went reads as gone, never a stale text.
    QAccessibleInterface *removed = cells->cellAt(3, 4);
    // The id is taken while the cell exists. After the removal the pointer may be dangling, so the
    // cell is looked up by id again; finding nothing is as good as finding an invalid one.
    const QAccessible::Id id = QAccessible::uniqueId(removed);
    grid.setRowCount(3);
    QCOMPARE(cells->rowCount(), 2);
    QVERIFY(!cells->cellAt(3, 4)->isValid());
    if (QAccessibleInterface *still = QAccessible::accessibleInterface(id))
        QVERIFY(!still->isValid());
    QCOMPARE(cells->cellAt(1, 2)->text(QAccessible::Name), QStringLiteral("615"));
    grid.setRowCount(0);
    QCOMPARE(table->childCount(), 0);
    QVERIFY(!cells->cellAt(0, 0)->isValid());
}

// The selection as a screen reader reads it: rows and columns selected
// whole, as well as cells (the events that tell it of changes need a real
// accessibility bus: the end-to-end accessibility case).
void TestGrid::accessibleSelection()
{
    installAccessibleFactory();
    TStringGrid grid;
    showGrid(grid, 3000);
    QAccessibleTableInterface *table =
        QAccessible::queryAccessibleInterface(&grid)->tableInterface();
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    // As many counted as listed, the first rows of the range.
    QCOMPARE(table->selectedRowCount(), table->selectedRows().size());
    QCOMPARE(table->selectedRows().value(1023), 1023);
    QCOMPARE(table->selectedCellCount(), table->selectedCells().size());
    QVERIFY(table->isRowSelected(2998));
    QCOMPARE(table->selectedColumnCount(), 5);
    QCOMPARE(table->selectedColumns(), QList<int>({0, 1, 2, 3, 4}));
    QVERIFY(table->isColumnSelected(4));

    // Part of some rows, all of a column.
    grid.selectCells(1, 1, 2, 2999);
    QCOMPARE(table->selectedRowCount(), 0);
    QVERIFY(!table->isRowSelected(0));
    QCOMPARE(table->selectedColumns(), QList<int>({1, 2}));
    QVERIFY(!table->isColumnSelected(0));
    // A cell.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 3));
    QCOMPARE(table->selectedRowCount(), 0);
    QCOMPARE(table->selectedColumnCount(), 0);
    QCOMPARE(table->selectedCellCount(), 1);
}

// Out of memory while the view is laid out again after an undo, a redo or
// a new row count: the error is said, the table and its history stay as
// they were, and the next try works.
void TestGrid::layoutOutOfMemory_data()
{
    using Action = std::function<void(TStringGrid &)>;
    QTest::addColumn<Action>("before");
    QTest::addColumn<Action>("action");
    const Action nothing = [](TStringGrid &) {};
    const Action undo = [](TStringGrid &grid) { grid.undo(); };
    const Action redo = [](TStringGrid &grid) { grid.redo(); };
    QTest::addRow("undo of a text")
        << Action([](TStringGrid &grid) { grid.setCells(1, 2, "x"); }) << undo;
    QTest::addRow("undo of more rows")
        << Action([](TStringGrid &grid) { grid.setRowCount(40); }) << undo;
    QTest::addRow("undo of no rows")
        << Action([](TStringGrid &grid) { grid.setRowCount(0); }) << undo;
    QTest::addRow("redo of fewer rows") << Action([](TStringGrid &grid) {
        grid.setRowCount(2);
        grid.undo();
    }) << redo;
    QTest::addRow("more rows") << nothing
                               << Action([](TStringGrid &grid) { grid.setRowCount(40); });
    QTest::addRow("no rows") << nothing << Action([](TStringGrid &grid) { grid.setRowCount(0); });
}

void TestGrid::layoutOutOfMemory()
{
    using Action = std::function<void(TStringGrid &)>;
    QFETCH(Action, before);
    QFETCH(Action, action);
    LayoutFailingGrid grid;
    showGrid(grid, 30);
    fill(grid);
    grid.selectCells(2, 3, 2, 3);
    before(grid);
    const QByteArray table = dump(grid);
    const int steps = grid.history().count();
    const int index = grid.history().index();
    const QPoint current = grid.currentCell();

    grid.failing = true;
    QCOMPARE(raisedMessage([&] { action(grid); }), u"Out of memory"_s);
    grid.failing = false;
    QCOMPARE(dump(grid), table);
    QCOMPARE(grid.history().count(), steps);
    QCOMPARE(grid.history().index(), index);
    QCOMPARE(grid.currentCell(), current);

    QCOMPARE(raisedMessage([&] { action(grid); }), QString());
    QVERIFY(dump(grid) != table);
}

// Expands to a main() that creates the application object first, which the widgets and the
// clipboard need.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"

// A TAB between cells and CR LF after each row, the cells' bytes read in
// the code page and nothing escaped.
void TestGrid::copy_data()
{
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<QRect>("area"); // grid columns and rows; empty: the current cell, 0 of 1
    QTest::addColumn<QString>("text");

    // Fills grid rows 1 to 3 of the six that copy() sets up. The third line holds a TAB, a CR LF
    // and an LF inside its cells; bytes 0x81 and 0x98 come out as the characters U+0081 and
    // U+0098.
    const QByteArrayList rows = {"a|b\xF5|\x8A\x80|\x81\x98|z", "||c||", "|\t|\r\n|x\ny|"};
    QTest::addRow("current cell") << rows << QRect() << u"a\r\n"_s;
    QTest::addRow("one cell") << rows << QRect(4, 1, 1, 1) << u"z\r\n"_s;
    QTest::addRow("empty cell") << rows << QRect(0, 2, 1, 1) << u"\r\n"_s;
    QTest::addRow("block with empty cells")
        << rows << QRect(1, 1, 3, 2) << u"b\u0151\t\u0160\u20AC\t\u0081\u0098\r\n\tc\t\r\n"_s;
    QTest::addRow("whole rows") << rows << QRect(0, 1, 5, 2)
                                << u"a\tb\u0151\t\u0160\u20AC\t\u0081\u0098\tz\r\n\t\tc\t\t\r\n"_s;
    QTest::addRow("separators inside cells")
        << rows << QRect(0, 3, 5, 1) << u"\t\t\t\r\n\tx\ny\t\r\n"_s;
    // Row 3 of this column is itself a CR LF and row 4 is empty, so three line breaks follow the
    // one after "c".
    QTest::addRow("one column") << rows << QRect(2, 1, 1, 4)
                                << u"\u0160\u20AC\r\nc\r\n\r\n\r\n\r\n"_s;
}

// The paste back runs only when the text has one TAB between neighbouring cells and one LF a row.
// The whole rows have 4 * 2 = 8 TABs and 2 LFs and go on; the cells with separators give 5 TABs
// where 4 are due, and the test ends there.
void TestGrid::copy()
{
    QFETCH(QByteArrayList, rows);
    QFETCH(QRect, area);
    QFETCH(QString, text);

    TStringGrid grid;
    grid.setRowCount(6);
    setRows(grid, rows);
    select(grid, area);
    grid.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);

    // Pasted back elsewhere, the same cells (unless they hold separators).
    if (text.count('\t') != qsizetype(area.width() - 1) * area.height() ||
        text.count('\n') != area.height())
        return;
    const QRect block = area.isEmpty() ? QRect(0, 1, 1, 1) : area;
    TStringGrid other;
    // One row more than the block, for the headings, so the block just fits.
    other.setRowCount(block.height() + 1);
    select(other, QRect(0, 1, 1, 1));
    other.paste();
    for (int r = block.top(); r <= block.bottom(); ++r)
        for (int c = block.left(); c <= block.right(); ++c)
            QCOMPARE(other.Cells(c - block.left(), r - block.top() + 1), grid.Cells(c, r));
}

// Rows split at CR LF, LF or CR, cells at TABs, written from the top left
// selected cell on; what falls outside the grid is left out.
void TestGrid::paste_data()
{
    QTest::addColumn<QByteArray>("text"); // UTF-8, as another program offers it
    QTest::addColumn<QPoint>("at");       // grid column and row
    QTest::addColumn<QByteArrayList>("rows");

    const auto utf8 = [](const char16_t *text) { return QStringView(text).toUtf8(); };
    const QPoint topLeft(0, 1);
    const QByteArray o = "o|o|o|o|o";
    QTest::addRow("rows and cells")
        << "1\t2\r\n3\t4\r\n"_ba << QPoint(1, 2) << QByteArrayList{o, "o|1|2|o|o", "o|3|4|o|o", o};
    QTest::addRow("LF, CR and CR LF")
        << "a\nb\rc\r\nd"_ba << topLeft
        << QByteArrayList{"a|o|o|o|o", "b|o|o|o|o", "c|o|o|o|o", "d|o|o|o|o"};
    QTest::addRow("CR CR LF: an empty row between")
        << "a\r\r\nb"_ba << topLeft << QByteArrayList{"a|o|o|o|o", "|o|o|o|o", "b|o|o|o|o", o};
    QTest::addRow("empty line empties a cell")
        << "a\n\nb"_ba << topLeft << QByteArrayList{"a|o|o|o|o", "|o|o|o|o", "b|o|o|o|o", o};
    QTest::addRow("a final break adds no row")
        << "x\n"_ba << topLeft << QByteArrayList{"x|o|o|o|o", o, o, o};
    QTest::addRow("a second final break does")
        << "x\n\n"_ba << topLeft << QByteArrayList{"x|o|o|o|o", "|o|o|o|o", o, o};
    QTest::addRow("a final CR") << "x\r"_ba << topLeft << QByteArrayList{"x|o|o|o|o", o, o, o};
    QTest::addRow("a trailing TAB empties the next cell")
        << "a\t"_ba << QPoint(2, 1) << QByteArrayList{"o|o|a||o", o, o, o};
    QTest::addRow("clipped at the edges") << "1\t2\t3\n4\t5\t6\r\n7\t8\t9\r\n"_ba << QPoint(3, 3)
                                          << QByteArrayList{o, o, "o|o|o|1|2", "o|o|o|4|5"};
    QTest::addRow("the code page") << utf8(u"\u0151\u20AC\u017D\t\u0081") << topLeft
                                   << QByteArrayList{"\xF5\x80\x8E|\x81|o|o|o", o, o, o};
    QTest::addRow("outside the code page: one ? a character")
        << utf8(u"\u5B57\U0001F600x\tA\u0300") << topLeft
        << QByteArrayList{"??x|A?|o|o|o", o, o, o};
    QTest::addRow("not UTF-8: one ? a byte")
        << "a\xC3\tb\xE2\x82\tc\xFF\xF0\x9F\x98\r\xED\xA0\x80"_ba << topLeft
        << QByteArrayList{"a?|b??|c????|o|o", "???|o|o|o|o", o, o};
    QTest::addRow("a byte order mark: dropped at the start, else a character")
        << utf8(u"\uFEFF\uFEFFa\t\uFEFF") << topLeft << QByteArrayList{"?a|?|o|o|o", o, o, o};
    QTest::addRow("zero bytes cut a cell")
        << "ab\0cd\tx"_ba << topLeft << QByteArrayList{"ab|x|o|o|o", o, o, o};
    QTest::addRow("empty text") << QByteArray() << topLeft << QByteArrayList{o, o, o, o};
    // Wider than the table, onto cells that hold the same texts already:
    // nothing changes, and nothing past the last column is looked at.
    QTest::addRow("the same texts, wider than the table")
        << "o\to\to\to\to\tx\ty\r\no\to\to\to\to\to\r\n"_ba << topLeft
        << QByteArrayList{o, o, o, o};
    QTest::addRow("the same texts from the last column on")
        << "o\tx\r\no\r\n"_ba << QPoint(4, 1) << QByteArrayList{o, o, o, o};
}

void TestGrid::paste()
{
    QFETCH(QByteArray, text);
    QFETCH(QPoint, at);
    QFETCH(QByteArrayList, rows);

    TStringGrid grid;
    setRows(grid, QByteArrayList(4, "o|o|o|o|o"));
    // Set as raw bytes, since setText() could not carry malformed UTF-8. The clipboard takes
    // ownership of the object.
    auto *data = new QMimeData;
    data->setData(u"text/plain"_s, text);
    QGuiApplication::clipboard()->setMimeData(data);
    select(grid, QRect(at, QSize(1, 1)));
    grid.paste();
    QCOMPARE(dataRows(grid), rows);
}

// Past the rows Qt's view holds at a time, the grid scrolls as a table Qt
// holds whole: smoothly, a pixel a step, while the table's pixels fit in
// the scroll bar; a row a step past that, or when set so.
void TestGrid::scrollsAsWholeTable_data()
{
    QTest::addColumn<int>("mode"); // QAbstractItemView::ScrollMode
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("perPixel");
    QTest::addRow("per pixel") << int(QAbstractItemView::ScrollPerPixel) << 100'001 << true;
    QTest::addRow("per pixel, more pixels than an int holds")
        << int(QAbstractItemView::ScrollPerPixel) << FarRows << false;
    QTest::addRow("per row") << int(QAbstractItemView::ScrollPerItem) << 100'001 << false;
}

void TestGrid::scrollsAsWholeTable()
{
    QFETCH(int, mode);
    QFETCH(int, rows);
    QFETCH(bool, perPixel);
    if (rows == FarRows && !farRowsFit())
        QSKIP("Not even a few megabytes of memory to spare");

    TStringGrid whole, grid;
    for (TStringGrid *g : {&whole, &grid})
        g->setVerticalScrollMode(QAbstractItemView::ScrollMode(mode));
    showGrid(whole, 1001);
    showGrid(grid, rows);
    QScrollBar *bar = grid.verticalScrollBar();
    QScrollBar *wholeBar = whole.verticalScrollBar();
    const int height = grid.rowHeight(0);
    const int dataRows = rows - 1;
    const int viewHeight = grid.viewport()->height();
    if (perPixel) {
        QCOMPARE(bar->maximum(), wholeBar->maximum() + (dataRows - 1000) * height);
        QCOMPARE(bar->singleStep(), wholeBar->singleStep());
        QCOMPARE(bar->pageStep(), wholeBar->pageStep());
    } else {
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), viewHeight / height);
        QCOMPARE(bar->maximum(), dataRows - bar->pageStep());
    }

    // Where a bar value puts the rows, on both grids where both scroll alike.
    const int value = perPixel ? 5 * height + 3 : 5;
    const qint64 offset = perPixel ? value : qint64(value) * height;
    QList<TStringGrid *> alike{&grid};
    if (QAbstractItemView::ScrollMode(mode) == QAbstractItemView::ScrollPerItem || perPixel)
        alike << &whole;
    for (TStringGrid *g : alike) {
        g->verticalScrollBar()->setValue(value);
        for (int row = 4; row < 9; ++row) {
            const QRect cell = g->dataCellRect(1, row);
            QCOMPARE(cell.top(), row * height - offset);
            if (g->viewport()->rect().contains(cell.center()))
                QCOMPARE(g->dataCellAt(cell.center()), QPoint(1, row));
        }
    }

    // At the end the last row is shown whole, flush with the bottom when
    // scrolled per pixel.
    grid.setCells(2, rows - 1, "last");
    dragThumbToEnd(bar);
    QCOMPARE(bar->value(), bar->maximum());
    const QRect last = grid.dataCellRect(2, dataRows - 1);
    QVERIFY(shown(grid, QPoint(2, rows - 1)));
    QCOMPARE(grid.indexAt(last.center()).data().toString(), u"last"_s);
    if (perPixel)
        QCOMPARE(last.top() + height, viewHeight);
    else
        QVERIFY(last.top() + 2 * height > viewHeight);
}

// A window made so low that not even one row fits: the keys still take
// the view to the current cell, however far.
void TestGrid::viewLowerThanARow()
{
    for (const auto mode : {QAbstractItemView::ScrollPerPixel, QAbstractItemView::ScrollPerItem}) {
        TStringGrid grid;
        grid.setVerticalScrollMode(mode);
        showGrid(grid, 100'001);
        grid.resize(370, grid.horizontalHeader()->height() + grid.rowHeight(0) / 2);
        QTRY_VERIFY(grid.viewport()->height() < grid.rowHeight(0));
        for (const QKeyCombination key :
             {QKeyCombination(Qt::ControlModifier, Qt::Key_End), QKeyCombination(Qt::Key_Up),
              QKeyCombination(Qt::Key_PageUp), QKeyCombination(Qt::Key_Right),
              QKeyCombination(Qt::ControlModifier, Qt::Key_Home)}) {
            QTest::keyClick(&grid, key.key(), key.keyboardModifiers());
            const QPoint cell = grid.currentCell();
            QCOMPARE(grid.topRow(), cell.y());
            QCOMPARE(
                grid.dataCellAt(QPoint(grid.dataCellRect(cell.x(), cell.y() - 1).center().x(), 0)),
                cell - QPoint(0, 1));
        }
    }
}

// A selection dragged to the viewport's bottom edge scrolls on while the
// mouse stays there, as in Qt's views, the selection growing with it;
// back inside, the scrolling stops.
void TestGrid::dragSelectionScrolls_data()
{
    QTest::addColumn<int>("mode"); // QAbstractItemView::ScrollMode
    QTest::addRow("per pixel") << int(QAbstractItemView::ScrollPerPixel);
    QTest::addRow("per row") << int(QAbstractItemView::ScrollPerItem);
}

void TestGrid::dragSelectionScrolls()
{
    QFETCH(int, mode);
    TStringGrid grid;
    grid.setVerticalScrollMode(QAbstractItemView::ScrollMode(mode));
    showGrid(grid, 100'001);
    QWidget *viewport = grid.viewport();
    const QPoint start = cellCentre(grid, 1, 2);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QTest::mouseMove(viewport, QPoint(start.x(), viewport->height() - 4));
    QTRY_VERIFY(grid.topRow() > 20);
    QTest::mouseMove(viewport, start);
    const int top = grid.topRow();
    QTest::qWait(200);
    QCOMPARE(grid.topRow(), top);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start);
    const int row = grid.dataCellAt(start).y() + 1;
    QVERIFY(row > 20);
    QCOMPARE(grid.selectedArea(), QRect(QPoint(1, 2), QPoint(1, row)));
}

void TestGrid::farRowsScrollBar()
{
    if (!farRowsFit())
        QSKIP("Not even a few megabytes of memory to spare");
    TStringGrid grid;
    showGrid(grid, FarRows);
    grid.setCells(4, FarRows - 1, "last");
    dragThumbToEnd(grid.verticalScrollBar());
    QCOMPARE(grid.verticalScrollBar()->value(), grid.verticalScrollBar()->maximum());
    QVERIFY(shown(grid, QPoint(4, FarRows - 1)));
    QCOMPARE(grid.indexAt(cellCentre(grid, 4, FarRows - 1)).data().toString(), u"last"_s);
    // Nothing below it: the last row is the last one the viewport holds whole.
    const QPoint below = cellCentre(grid, 4, FarRows - 1) + QPoint(0, grid.rowHeight(0));
    QVERIFY(!grid.viewport()->rect().contains(below) || !grid.indexAt(below).isValid());
    QCOMPARE(grid.topRow() + grid.verticalScrollBar()->pageStep(), FarRows);
}

// Keys from the first data row's first cell; the row where they end is
// counted from the first or the last row, in PgDn (+) or PgUp (-) steps
// and rows, as on a table the view holds whole.
void TestGrid::farRowsKeys_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<bool>("fromEnd");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("column");

    const QKeyCombination end(Qt::ControlModifier, Qt::Key_End);
    const QKeyCombination home(Qt::ControlModifier, Qt::Key_Home);
    const QKeyCombination down(Qt::Key_Down), up(Qt::Key_Up), left(Qt::Key_Left),
        right(Qt::Key_Right), pageDown(Qt::Key_PageDown), pageUp(Qt::Key_PageUp);
    using Keys = QList<QKeyCombination>;
    QTest::addRow("Ctrl+End") << Keys{end} << true << 0 << 0 << 4;
    QTest::addRow("Ctrl+End, Ctrl+Home") << Keys{end, home} << false << 0 << 0 << 0;
    QTest::addRow("arrows") << Keys{down, right, down, right, left} << false << 0 << 2 << 1;
    QTest::addRow("arrows at the end") << Keys{end, up, left, down} << true << 0 << 0 << 3;
    QTest::addRow("past the last row") << Keys{end, down, right} << true << 0 << 0 << 4;
    QTest::addRow("past the first row") << Keys{up, left} << false << 0 << 0 << 0;
    QTest::addRow("Home and End") << Keys{end, QKeyCombination(Qt::Key_Home)} << true << 0 << 0
                                  << 0;
    QTest::addRow("PgDn") << Keys{pageDown, pageDown} << false << 2 << 0 << 0;
    QTest::addRow("PgDn, PgUp") << Keys{pageDown, pageDown, pageUp} << false << 1 << 0 << 0;
    QTest::addRow("PgUp at the end") << Keys{end, pageUp, pageUp} << true << -2 << 0 << 4;
    QTest::addRow("PgDn at the end")
        << Keys{end, pageUp, pageDown, pageDown} << true << 0 << 0 << 4;
}

void TestGrid::farRowsKeys()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(bool, fromEnd);
    QFETCH(int, pages);
    QFETCH(int, rows);
    QFETCH(int, column);
    if (!farRowsFit())
        QSKIP("Not even a few megabytes of memory to spare");
    const QPoint steps = pageSteps();
    QVERIFY(steps.x() > 1 && steps.y() > 1);

    TStringGrid grid;
    grid.setCells(0, 0, "heading");
    showGrid(grid, FarRows);
    for (const QKeyCombination key : keys) {
        QTest::keyClick(&grid, key.key(), key.keyboardModifiers());
        QVERIFY(shown(grid, grid.currentCell()));
    }
    const int row = (fromEnd ? FarRows - 1 : 1) + (pages > 0 ? pages * steps.x() : 0) +
                    (pages < 0 ? pages * steps.y() : 0) + rows;
    QCOMPARE(grid.currentCell(), QPoint(column, row));
    // Plain keys select the cell they reach; with Ctrl they move the current
    // cell alone, as in Qt's tables.
    const bool control = std::any_of(keys.begin(), keys.end(), [](QKeyCombination key) {
        return key.keyboardModifiers() & Qt::ControlModifier;
    });
    if (!control)
        QCOMPARE(grid.selectedArea(), QRect(column, row, 1, 1));
    // The view's own current index is the same cell, and the heading row
    // stays on top.
    QCOMPARE(grid.dataCellAt(grid.visualRect(grid.currentIndex()).center()),
             QPoint(column, row - 1));
    QVERIFY(grid.horizontalHeader()->isVisible());
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), u"heading"_s);
}

void TestGrid::farRowsSelection()
{
    if (!farRowsFit())
        QSKIP("Not even a few megabytes of memory to spare");
    TStringGrid grid;
    showGrid(grid, FarRows);
    const int last = FarRows - 1;

    // A click near the top, a shift-click at the very end.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 2));
    dragThumbToEnd(grid.verticalScrollBar());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      cellCentre(grid, 3, last));
    QCOMPARE(grid.selectedArea(), QRect(QPoint(1, 2), QPoint(3, last)));
    QCOMPARE(grid.currentCell(), QPoint(3, last));
    // Scrolled back to the top, the same range shows selected there.
    grid.verticalScrollBar()->setValue(0);
    QCOMPARE(grid.selectedArea(), QRect(QPoint(1, 2), QPoint(3, last)));
    QVERIFY(selectedAt(grid, cellCentre(grid, 2, 5)));
    QVERIFY(!selectedAt(grid, cellCentre(grid, 0, 5)));
    // And painted so: a selected cell and one that is not look different.
    const QImage shownCells = grid.viewport()->grab().toImage();
    const auto corner = [&](int column) {
        return shownCells.pixelColor(grid.dataCellRect(column, 4).topLeft() + QPoint(2, 2));
    };
    QCOMPARE_NE(corner(2), corner(0));
    QCOMPARE(corner(2), corner(3));
    QCOMPARE(corner(0), corner(4));
    QTest::keyClick(&grid, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(grid.selectedArea(), QRect(QPoint(1, 2), QPoint(2, last)));
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(grid.selectedArea(), QRect(QPoint(0, 1), QPoint(4, last)));

    // Ctrl+C of a block at the end.
    grid.setCells(0, last - 2, "x");
    grid.setCells(1, last, "y");
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 0, last - 2));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      cellCentre(grid, 1, last));
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"x\t\r\n\t\r\n\ty\r\n"_s);

    // And of one larger than the rows the view holds at a time.
    const int far = 40'000;
    grid.setCells(0, 1, "top");
    grid.setCells(0, far, "bottom");
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    grid.verticalScrollBar()->setValue(far - 1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(grid, 0, far));
    QCOMPARE(grid.selectedArea(), QRect(0, 1, 1, far));
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    const QString text = QGuiApplication::clipboard()->text();
    QCOMPARE(text.count(u"\r\n"_s), far);
    QVERIFY(text.startsWith(u"top\r\n\r\n"_s));
    QVERIFY(text.endsWith(u"\r\n\r\nbottom\r\n"_s));
    QCOMPARE(grid.Cells(0, far), QByteArray("bottom"));
}

// Typed into the last row, as the user would, and read back.
void TestGrid::farRowsEdit()
{
    if (!farRowsFit())
        QSKIP("Not even a few megabytes of memory to spare");
    TStringGrid grid;
    showGrid(grid, FarRows);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&grid, 'L');
    QLineEdit *editor = grid.findChild<QLineEdit *>();
    QVERIFY(editor && editor->isVisible());
    QTest::keyClicks(editor, "ada");
    QVERIFY(grid.viewport()->rect().contains(editor->geometry()));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(grid.Cells(4, FarRows - 1), QByteArray("Lada"));
    QCOMPARE(grid.Cells(4, FarRows - 2), QByteArray());
    // Scrolled far away and back, the text is still where it was typed.
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid.indexAt(cellCentre(grid, 4, FarRows - 1)).data().toString(), u"Lada"_s);
}

// What the accessible table says of a far cell; its focus events name the
// cell, whichever rows the view holds (the end-to-end accessibility case
// follows them over AT-SPI).
void TestGrid::farRowsAccessible()
{
    if (!farRowsFit())
        QSKIP("Not even a few megabytes of memory to spare");
    installAccessibleFactory();
    TStringGrid grid;
    showGrid(grid, FarRows);
    grid.setCells(4, FarRows - 1, "far");
    QAccessibleTableInterface *table =
        QAccessible::queryAccessibleInterface(&grid)->tableInterface();
    QCOMPARE(table->rowCount(), FarRows - 1);
    QAccessibleInterface *cell = table->cellAt(FarRows - 2, 4);
    QCOMPARE(cell->text(QAccessible::Name), u"far"_s);
    QCOMPARE(cell->tableCellInterface()->rowIndex(), FarRows - 2);
    QCOMPARE(cell->tableCellInterface()->rowHeaderCells().value(0)->text(QAccessible::Name),
             QString::number(FarRows - 1));
    QAccessibleInterface *whole = QAccessible::queryAccessibleInterface(&grid);
    QCOMPARE(whole->child(whole->indexOfChild(cell)), cell);
    QVERIFY(cell->state().offscreen);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(!cell->state().offscreen);
    QVERIFY(grid.viewport()->rect().contains(
        cell->rect().translated(-grid.viewport()->mapToGlobal(QPoint(0, 0)))));
}

// The very last rows the format allows: written, cut in part, and cut whole.
void TestGrid::lastRowsOfWholeRange()
{
    TStringGrid grid;
    grid.setRowCount(INT_MAX);
    const int last = INT_MAX - 1;
    for (const int row : {last - 300, last - 1, last})
        grid.setRowCells(row, std::array<QByteArrayView, 5>{"a", "b", "c", "d", "e"});
    grid.selectCells(0, last - 1, 1, last);
    grid.cut();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"a\tb\r\na\tb\r\n"_s);
    QCOMPARE(rowText(grid, last), QByteArray("||c|d|e"));
    QCOMPARE(rowText(grid, last - 1), QByteArray("||c|d|e"));
    QCOMPARE(rowText(grid, last - 300), QByteArray("a|b|c|d|e"));
    grid.selectCells(0, last - 300, 4, qint64(last) + 10); // cut to the grid
    grid.cut();
    for (const int row : {last - 300, last - 1, last})
        QCOMPARE(rowText(grid, row), QByteArray("||||"));
    QCOMPARE(grid.RowCount(), INT_MAX);
}

// The most rows a grid holds, with its heading row and without.
void TestGrid::undoAtLargestRowCount_data()
{
    QTest::addColumn<bool>("headingRow");
    QTest::addRow("heading row") << true;
    QTest::addRow("no heading row") << false;
}

void TestGrid::undoAtLargestRowCount()
{
    QFETCH(bool, headingRow);
    TStringGrid grid;
    if (!headingRow)
        grid.setRowCount(0);
    grid.setRowCount(INT_MAX);
    const int last = INT_MAX - 1;
    grid.setCells(0, last, "x");
    for (int pass = 0; pass < 2; ++pass) {
        QCOMPARE(raisedMessage([&] { grid.undo(); }), QString());
        QCOMPARE(grid.Cells(0, last), QByteArray());
        QCOMPARE(raisedMessage([&] { grid.redo(); }), QString());
        QCOMPARE(grid.Cells(0, last), QByteArray("x"));
    }
    // And the row count itself.
    QCOMPARE(raisedMessage([&] {
                 grid.undo();
                 grid.undo();
             }),
             QString());
    QCOMPARE(grid.RowCount(), headingRow ? 5 : 0);
    QCOMPARE(raisedMessage([&] { grid.redo(); }), QString());
    QCOMPARE(grid.RowCount(), INT_MAX);
}

// A screen reader reads the whole table: as many children as an int counts.
void TestGrid::accessibleAtLargestRowCount()
{
    QFETCH(bool, headingRow);
    installAccessibleFactory();
    TStringGrid grid;
    if (!headingRow)
        grid.setRowCount(0);
    grid.setRowCount(INT_MAX);
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&grid);
    QCOMPARE(table->tableInterface()->rowCount(), headingRow ? INT_MAX - 1 : INT_MAX);
    QCOMPARE(table->childCount(), INT_MAX);
    QAccessibleInterface *cell = table->tableInterface()->cellAt(1000, 0);
    QCOMPARE(table->child(table->indexOfChild(cell)), cell);
}

// Ctrl+Space, which Qt's views take for selecting the current cell, leaves
// a selection larger than the rows the view holds as it is: Copy copies
// all of it.
void TestGrid::ctrlSpaceKeepsFarSelection()
{
    TStringGrid grid;
    showGrid(grid, 100'001);
    const int far = 50'000;
    grid.setCells(1, far, "far");
    grid.selectCells(1, 1, 1, far);
    QTest::keyClick(&grid, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(grid.selectedArea(), QRect(1, 1, 1, far));
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    const QString text = QGuiApplication::clipboard()->text();
    QCOMPARE(text.count(u"\r\n"_s), far);
    QVERIFY(text.endsWith(u"far\r\n"_s));
}

// The history gives up an edit's step while the editor is open, as it does
// when memory runs short for work that giving it up lets fit: Esc still
// puts back the text from before the edit, not what was typed when the
// step went.
void TestGrid::escAfterEditStepDropped()
{
    TStringGrid grid;
    showGrid(grid, 1000);
    grid.setCells(0, 1, "old");
    QTest::keyClick(&grid, 'a');
    QLineEdit *editor = grid.findChild<QLineEdit *>();
    QVERIFY(editor && editor->isVisible());
    QTest::keyClicks(editor, "b");
    while (memorybudget::reclaim()) {
    }
    QCOMPARE(grid.history().count(), 0);
    QTest::keyClicks(editor, "c");
    QCOMPARE(grid.Cells(0, 1), QByteArray("abc"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(grid.Cells(0, 1), QByteArray("old"));
    QCOMPARE(grid.history().count(), 0); // the edit changed nothing
}
