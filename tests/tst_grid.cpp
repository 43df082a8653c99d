#include "grid/accessiblefactory.h"
#include "gridsupport.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <climits>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// Fills every cell with "c,r" so that any change shows.
void fill(TStringGrid &grid)
{
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            grid.setCells(c, r, QByteArray::number(c) + ',' + QByteArray::number(r));
}

// Data rows from 1 on, cells split at '|'.
void setRows(TStringGrid &grid, const QByteArrayList &rows)
{
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QByteArrayList cells = rows[r].split('|');
        for (qsizetype c = 0; c < cells.size(); ++c)
            grid.setCells(int(c), int(r + 1), cells[c]);
    }
}

QByteArrayList dataRows(const TStringGrid &grid)
{
    QByteArrayList rows;
    for (int r = 1; r < grid.RowCount(); ++r)
        rows << rowText(grid, r);
    return rows;
}

// Selects grid columns and rows; an empty area leaves only the current cell.
void select(TStringGrid &grid, QRect area)
{
    grid.selectionModel()->clearSelection();
    if (area.isEmpty())
        return;
    const QAbstractItemModel *model = grid.model();
    grid.selectionModel()->select(QItemSelection(model->index(area.top() - 1, area.left()),
                                                 model->index(area.bottom() - 1, area.right())),
                                  QItemSelectionModel::Select);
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
};

void TestGrid::startState()
{
    TStringGrid grid;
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
    QTest::addColumn<QList<qint64>>("counts");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<bool>("headingRow");
    QTest::addColumn<int>("firstColumnWidth");

    const QByteArray full = "0,0|1,0|2,0|3,0|4,0|0,1|1,1|2,1|3,1|4,1|0,2|1,2|2,2|3,2|4,2|";
    QTest::addRow("equal") << QList<qint64>{5}
                           << QByteArray("5x5:" + full + "0,3|1,3|2,3|3,3|4,3|0,4|1,4|2,4|3,4|4,4|")
                           << true << 64;
    QTest::addRow("shrink") << QList<qint64>{3} << QByteArray("3x5:" + full) << true << 64;
    QTest::addRow("grow") << QList<qint64>{7}
                          << QByteArray("7x5:" + full +
                                        "0,3|1,3|2,3|3,3|4,3|0,4|1,4|2,4|3,4|4,4|||||||||||")
                          << true << 64;
    QTest::addRow("shrink then grow: re-added rows empty")
        << QList<qint64>{3, 5} << QByteArray("5x5:" + full + "||||||||||") << true << 64;
    QTest::addRow("1 keeps the headings only")
        << QList<qint64>{1} << QByteArray("1x5:0,0|1,0|2,0|3,0|4,0|") << true << 64;
    QTest::addRow("0 empties the table") << QList<qint64>{0} << QByteArray("0x0:") << false << -1;
    QTest::addRow("negative empties the table")
        << QList<qint64>{-3} << QByteArray("0x0:") << false << -1;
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
        grid.setCells(0, grid.RowCount() - 1, "x");
        QCOMPARE(grid.Cells(0, grid.RowCount() - 1), QByteArray("x"));
    }
}

void TestGrid::outOfRange_data()
{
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
    if (rows < 0) {
        grid.setRowCount(0);
        grid.setRowCount(-rows);
    } else {
        grid.setRowCount(rows);
    }
    fill(grid);
    const QByteArray before = dump(grid);
    const QString message =
        QStringLiteral("Index Out of range Cell[Col=%1 Row=%2]").arg(column).arg(row);
    QCOMPARE(raisedMessage([&] { grid.Cells(column, row); }), message);
    QCOMPARE(raisedMessage([&] { grid.setCells(column, row, "new"); }), message);
    const QByteArrayView texts[] = {"a", "b", "c", "d", "e"};
    if (row >= 0 && row < grid.RowCount() && column > 0 && column < 5) {
        // A whole row that does not fit writes the columns that exist.
        QCOMPARE(raisedMessage([&] { grid.setRowCells(row, texts); }), message);
        QCOMPARE(grid.Cells(0, row), QByteArray("a"));
        return;
    }
    QCOMPARE(dump(grid), before);
}

void TestGrid::textsCutAtZeroByte()
{
    TStringGrid grid;
    grid.setCells(2, 3,
                  QByteArray("12\0"
                             "34",
                             5));
    QCOMPARE(grid.Cells(2, 3), QByteArray("12"));
    const QByteArray big(1 << 20, 'x');
    grid.setCells(0, 1, big);
    QCOMPARE(grid.Cells(0, 1), big);
    QCOMPARE(grid.Cells(1, 1), QByteArray());
    const QByteArrayView row[] = {QByteArrayView("A\0B", 3), "", "7", "", "P"};
    grid.setRowCells(4, row);
    QCOMPARE(grid.Cells(0, 4), QByteArray("A"));
    QCOMPARE(grid.Cells(2, 4), QByteArray("7"));
    QCOMPARE(grid.Cells(4, 4), QByteArray("P"));
}

void TestGrid::rowCountTooLarge()
{
    TStringGrid grid;
    fill(grid);
    const QByteArray before = dump(grid);
    for (const qint64 n : {qint64(INT_MAX), qint64(grid.maxRowCount()) + 1, qint64(1) << 40}) {
        QCOMPARE(raisedMessage([&] { grid.setRowCount(n); }), QStringLiteral("Out of memory"));
        QCOMPARE(dump(grid), before);
    }
}

void TestGrid::editorInRemovedRow()
{
    TStringGrid grid;
    grid.show();
    const QModelIndex last = grid.model()->index(3, 2);
    grid.setCurrentIndex(last);
    grid.edit(last);
    QVERIFY(grid.findChild<QLineEdit *>());
    grid.setRowCount(2);
    QCOMPARE(grid.RowCount(), 2);
    QTRY_VERIFY(!grid.findChild<QLineEdit *>() || !grid.findChild<QLineEdit *>()->isVisible());
    grid.setRowCount(0);
    QCOMPARE(grid.RowCount(), 0);
}

// What a screen reader asks the grid (the focus events that lead it there
// need a real accessibility bus: the end-to-end accessibility case).
void TestGrid::accessibleTable()
{
    installAccessibleFactory();
    TStringGrid grid;
    grid.setCells(2, 0, "S\xFAly");
    grid.setCells(2, 2, "615");
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&grid);
    QAccessibleTableInterface *cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(cells->rowCount(), 4);
    QCOMPARE(cells->columnCount(), 5);

    QAccessibleInterface *cell = cells->cellAt(1, 2);
    QVERIFY(cell && cell->tableCellInterface());
    QCOMPARE(table->child(table->indexOfChild(cell)), cell);
    QCOMPARE(cell->parent(), table);
    QCOMPARE(cell->tableCellInterface()->rowIndex(), 1);
    QCOMPARE(cell->tableCellInterface()->columnIndex(), 2);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("615"));
    QCOMPARE(cell->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name),
             QStringLiteral("Súly"));
    QCOMPARE(cell->tableCellInterface()->rowHeaderCells().value(0)->text(QAccessible::Name),
             QStringLiteral("2"));
    QVERIFY(!cell->actionInterface());                                 // nothing to do but read it
    QCOMPARE(cells->cellAt(0, 2)->text(QAccessible::Name), QString()); // empty reads empty

    // Rows removed: a cell that went reads as gone, never a stale text.
    QAccessibleInterface *removed = cells->cellAt(3, 4);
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

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"

// A TAB between cells and CR LF after each row, the cells' bytes read in
// the code page and nothing escaped.
void TestGrid::copy_data()
{
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<QRect>("area"); // grid columns and rows; empty: the current cell, 0 of 1
    QTest::addColumn<QString>("text");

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
    QTest::addRow("one column") << rows << QRect(2, 1, 1, 4)
                                << u"\u0160\u20AC\r\nc\r\n\r\n\r\n\r\n"_s;
}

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
    auto *data = new QMimeData;
    data->setData(u"text/plain"_s, text);
    QGuiApplication::clipboard()->setMimeData(data);
    select(grid, QRect(at, QSize(1, 1)));
    grid.paste();
    QCOMPARE(dataRows(grid), rows);
}
