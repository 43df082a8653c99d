// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/exceptions.h"
#include "gridstorage/gridclipboard.h"
#include "gridstorage/rowstore.h"

#include <QByteArrayList>
#include <QTest>

#include <climits>
#include <memory>
#include <vector>

namespace {

// Rows "sN-C" for row N and column C, as a loaded file's records would be.
class NumberedRows final : public RowSource
{
public:
    NumberedRows(qsizetype rows, int columns) : m_rows(rows), m_columns(columns) {}
    qsizetype rowCount() const override { return m_rows; }
    void rowTexts(qsizetype row, RowTexts &texts) const override
    {
        for (int c = 0; c < m_columns; ++c)
            texts.append("s" + QByteArray::number(row) + "-" + QByteArray::number(c));
    }

private:
    qsizetype m_rows;
    int m_columns;
};

// Every text, a row to a line, cells between bars.
QByteArrayList texts(const RowStore &store)
{
    QByteArrayList rows;
    for (int r = 0; r < store.rowCount(); ++r) {
        QByteArrayList cells;
        for (int c = 0; c < store.columnCount(); ++c)
            cells << store.text(c, r).toByteArray();
        rows << cells.join('|');
    }
    return rows;
}

// A store of `rows` x `columns` with "rR-C" in every cell.
RowStore filled(int rows, int columns)
{
    RowStore store(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            store.setText(c, r, "r" + QByteArray::number(r) + "-" + QByteArray::number(c));
    return store;
}

const gridclipboard::Require Unlimited = [](qint64) {};

} // namespace

// The grid's storage without the grid: rows of its own, rows served by a
// source, and the clipboard's text rules.
class TestGridStorage : public QObject
{
    Q_OBJECT

private slots:
    void ownRows();
    void sourceRows();
    void farRowsCostTheirPagesOnly();
    void copy_data();
    void copy();
    void paste_data();
    void paste();
    void pasteIsAllOrNothing();
};

void TestGridStorage::ownRows()
{
    RowStore store(3, 2);
    QCOMPARE(texts(store), QByteArrayList({"|", "|", "|"}));
    QVERIFY(store.setText(1, 0, QByteArrayView("ab\0cd", 5))); // kept up to the zero byte
    QVERIFY(!store.setText(1, 0, "ab"));                       // nothing changed
    QVERIFY(!store.setText(0, 2, ""));
    QCOMPARE(store.ownRowCount(), 1); // empty texts take no storage
    store.setText(0, 2, "x");
    QCOMPARE(texts(store), QByteArrayList({"|ab", "|", "x|"}));
    store.resize(2);
    store.resize(4); // rows added again are empty
    QCOMPARE(texts(store), QByteArrayList({"|ab", "|", "|", "|"}));
    QCOMPARE(store.ownRowCount(), 1);
}

void TestGridStorage::sourceRows()
{
    RowStore store(5, 2);
    store.showSource(1, std::make_shared<NumberedRows>(3, 2), 3);
    QCOMPARE(texts(store), QByteArrayList({"|", "s0-0|s0-1", "s1-0|s1-1", "s2-0|s2-1", "|"}));
    QCOMPARE(store.ownRowCount(), 0);

    // Emptied columns show empty and cost no rows of their own.
    store.clearCells(2, 4, 1, 2);
    QCOMPARE(texts(store), QByteArrayList({"|", "s0-0|s0-1", "s1-0|", "s2-0|", "|"}));
    QCOMPARE(store.ownRowCount(), 0);

    // A written row has its own texts; the rows beside it still come from
    // the source.
    store.setText(0, 2, "mine");
    QCOMPARE(texts(store), QByteArrayList({"|", "s0-0|s0-1", "mine|", "s2-0|", "|"}));
    QCOMPARE(store.ownRowCount(), 1);
    const RowStore::SourceRun run = store.sourceRun(1);
    QVERIFY(run.source);
    QCOMPARE(run.sourceRow, 0);
    QCOMPARE(run.rows, 1);
    QVERIFY(!store.sourceRun(2).source);
}

// Rows written far apart in the whole range cost the pages they are in,
// not a slot for every page between them.
void TestGridStorage::farRowsCostTheirPagesOnly()
{
    RowStore store(INT_MAX, 5);
    const qint64 empty = store.bytes();
    const int last = INT_MAX - 1;
    for (const int row : {0, INT_MAX / 2, last})
        store.setText(4, row, "row " + QByteArray::number(row));
    QVERIFY2(store.bytes() - empty < (1 << 20), QByteArray::number(store.bytes()));
    QCOMPARE(store.text(4, last), QByteArrayView("row 2147483646"));
    QCOMPARE(store.text(4, INT_MAX / 2), QByteArrayView("row 1073741823"));
    QCOMPARE(store.text(4, last - 1), QByteArrayView());
    QCOMPARE(store.ownRowCount(), 3);

    // Emptied from the end, the store gives their room back.
    store.clearCells(INT_MAX / 2, INT_MAX, 0, 5);
    QCOMPARE(store.ownRowCount(), 1);
    QCOMPARE(store.text(4, last), QByteArrayView());
    store.resize(1);
    store.resize(INT_MAX);
    QCOMPARE(store.text(4, 0), QByteArrayView("row 0"));
    QVERIFY2(store.bytes() - empty < (64 << 10), QByteArray::number(store.bytes()));
}

void TestGridStorage::copy_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("one cell") << QRect(1, 1, 1, 1) << QByteArray("r1-1\r\n");
    QTest::addRow("a block") << QRect(0, 0, 2, 2) << QByteArray("r0-0\tr0-1\r\nr1-0\tr1-1\r\n");
    QTest::addRow("the last column") << QRect(2, 0, 1, 3) << QByteArray("r0-2\r\nr1-2\r\nr2-2\r\n");
}

void TestGridStorage::copy()
{
    QFETCH(QRect, area);
    QFETCH(QByteArray, text);
    QCOMPARE(gridclipboard::copy(filled(3, 3), area, Unlimited), text);
}

void TestGridStorage::paste_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<QRect>("changed");
    QTest::addRow("one cell") << 1 << 1 << QByteArray("x") << QByteArrayList{"||", "|x|", "||"}
                              << QRect(1, 1, 1, 1);
    QTest::addRow("CR LF, LF and CR all end a row; a final one adds none")
        << 0 << 0 << QByteArray("a\r\nb\nc\r") << QByteArrayList{"a||", "b||", "c||"}
        << QRect(0, 0, 1, 3);
    QTest::addRow("cells split at TABs")
        << 0 << 2 << QByteArray("a\tb\tc") << QByteArrayList{"||", "||", "a|b|c"}
        << QRect(0, 2, 3, 1);
    QTest::addRow("what falls outside is left out")
        << 2 << 1 << QByteArray("a\tb\nc\td\ne\tf") << QByteArrayList{"||", "||a", "||c"}
        << QRect(2, 1, 1, 2);
    QTest::addRow("nothing to paste")
        << 0 << 0 << QByteArray() << QByteArrayList{"||", "||", "||"} << QRect();
}

void TestGridStorage::paste()
{
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, rows);
    QFETCH(QRect, changed);
    RowStore store(3, 3);
    const QRect got = gridclipboard::paste(store, column, row, text, Unlimited);
    QCOMPARE(texts(store), rows);
    if (changed.isEmpty())
        QVERIFY(got.isEmpty());
    else
        QVERIFY(got.contains(changed));
}

// When memory runs short part-way, the store is as it was.
void TestGridStorage::pasteIsAllOrNothing()
{
    RowStore store = filled(300, 2);
    const QByteArrayList before = texts(store);
    QByteArray text;
    for (int r = 0; r < 300; ++r)
        text += "new\tnew\r\n";
    qint64 budget = 1000;
    const gridclipboard::Require scarce = [&](qint64 bytes) {
        budget -= bytes;
        if (budget < 0)
            throw EOutOfMemory();
    };
    QVERIFY_THROWS_EXCEPTION(EOutOfMemory, gridclipboard::paste(store, 0, 0, text, scarce));
    QCOMPARE(texts(store), before);
}

QTEST_GUILESS_MAIN(TestGridStorage)
#include "tst_gridstorage.moc"
