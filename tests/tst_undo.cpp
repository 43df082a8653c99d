// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/memorybudget.h"
#include "gridstorage/rowstore.h"
#include "gridstorage/tablejournal.h"
#include "undo/tablehistory.h"

#include <QTest>

#include <climits>
#include <functional>
#include <utility>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#define HEAP_IN_USE_KNOWN 1
#endif

namespace {

// A table of one column over a bare row store, whose reverts can be made
// to lose their way back, as when memory runs out while it is kept.
class StoreTable final : public UndoableTable
{
public:
    explicit StoreTable(int count = 3) : rows(count, 1) {}

    RowStore rows;
    bool loseWayBack = false;

    void setJournal(TableJournal *journal) override { rows.setJournal(journal); }
    void revert(TableJournal &from, TableJournal &into) override
    {
        rows.setJournal(nullptr);
        while (from.hasEntries()) {
            TableJournal::Entry entry = from.takeLast();
            TableJournal::revertRows(rows, entry, into);
        }
        if (std::exchange(loseWayBack, false))
            into.breakOff();
    }
    void showChanged(QRect) override {}

    QByteArray texts() const
    {
        QByteArray all;
        for (int r = 0; r < rows.rowCount(); ++r)
            all += rows.text(0, r).toByteArray() + '|';
        return all;
    }
};

// The heap the process has in use, as the allocator counts it.
qint64 heapInUse()
{
#ifdef HEAP_IN_USE_KNOWN
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT

private slots:
    void stepNotKept();
    void wayBackNotKept_data();
    void wayBackNotKept();
    void writtenRows_data();
    void writtenRows();
    void rowsFarApart();
    void keepsNoMoreThanItLeavesFree();
    void keystrokesCountedOnce();
    void bytesAsFreed_data();
    void bytesAsFreed();
    void undoneEmptyRowsFreePages();
};

// A change whose step cannot be kept goes ahead; the history, which no
// longer leads back from it, is emptied.
void TestUndo::stepNotKept()
{
    StoreTable table;
    TableHistory history(table);
    history.record([&] { table.rows.setText(0, 0, "a"); });
    QCOMPARE(history.count(), 1);
    history.record([&] {
        table.rows.setText(0, 1, "b");
        table.rows.journal()->breakOff();
    });
    QCOMPARE(table.texts(), QByteArray("a|b||"));
    QCOMPARE(history.count(), 0);
    QVERIFY(!history.canUndo());
}

// An undo or redo that is done but cannot keep what would take it back:
// the steps on its other side go, the rest still lead where they did.
void TestUndo::wayBackNotKept_data()
{
    QTest::addColumn<bool>("undoing");
    QTest::addColumn<QByteArray>("texts");
    QTest::addColumn<int>("steps"); // left
    QTest::addColumn<int>("index"); // left

    QTest::addRow("undo") << true << QByteArray("a|||") << 1 << 1;
    QTest::addRow("redo") << false << QByteArray("a|b||") << 1 << 0;
}

void TestUndo::wayBackNotKept()
{
    QFETCH(bool, undoing);
    QFETCH(QByteArray, texts);
    QFETCH(int, steps);
    QFETCH(int, index);

    StoreTable table;
    TableHistory history(table);
    for (int r = 0; r < 3; ++r)
        history.record([&] { table.rows.setText(0, r, QByteArray(1, char('a' + r))); });
    history.undo();
    if (!undoing)
        history.undo();
    table.loseWayBack = true;
    undoing ? history.undo() : history.redo();
    QCOMPARE(table.texts(), texts);
    QCOMPARE(history.count(), steps);
    QCOMPARE(history.index(), index);
    // What is left still leads where it did.
    undoing ? history.undo() : history.redo();
    QCOMPARE(table.texts(), undoing ? QByteArray("|||") : QByteArray("a|b|c|"));
}

// Rows written in one step, empty ones and rows with texts mixed: undo
// brings back each row's texts, redo the step's, in any order written.
void TestUndo::writtenRows_data()
{
    QTest::addColumn<QByteArray>("before"); // one text a row, '|' after each
    QTest::addColumn<QList<int>>("order");  // the rows written, in turn

    const QByteArray empty("||||||||");
    const QByteArray mixed("a|||d||||i||");
    QTest::addRow("empty rows, in order") << empty << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::addRow("empty rows, backwards") << empty << QList<int>{7, 6, 5, 4, 3, 2, 1, 0};
    QTest::addRow("empty rows, some twice") << empty << QList<int>{0, 1, 2, 1, 2, 3, 0, 4};
    QTest::addRow("empty rows with a gap") << empty << QList<int>{0, 1, 2, 5, 6, 7, 3};
    QTest::addRow("mixed, in order") << mixed << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    QTest::addRow("mixed, each twice") << mixed << QList<int>{1, 1, 2, 2, 3, 4, 4, 5, 3, 7};
    QTest::addRow("a single empty row") << mixed << QList<int>{4};

    // Long runs of empty rows, kept as runs, between rows with texts, and
    // rows far apart.
    QByteArray spaced;
    QList<int> all;
    for (int r = 0; r < 2000; ++r) {
        spaced += (r % 700 == 0 ? "t" : "") + QByteArray("|");
        all << r;
    }
    QTest::addRow("long runs, in order") << spaced << all;
    QTest::addRow("long runs, then back") << spaced << all + QList<int>{1999, 1000, 0, 1};
    QTest::addRow("far apart") << QByteArray(300'001, '|')
                               << QList<int>{0, 1, 130, 20'000, 20'001, 300'000, 5};

    // Where a LEB128 number takes a byte more: texts of 128 and 16,384
    // bytes, rows kept 65 rows apart.
    QByteArray lengths;
    for (const int n : {127, 128, 16'383, 16'384, 16'385})
        lengths += QByteArray(n, 'x') + '|';
    QTest::addRow("texts at a length's byte more") << lengths << QList<int>{0, 1, 2, 3, 4};
    QByteArray everyOther;
    for (int r = 0; r < 400; ++r)
        everyOther += (r % 2 ? "t" : "") + QByteArray("|");
    QTest::addRow("rows 64 to 66 apart") << everyOther << QList<int>{0, 65, 130, 194, 260, 261};
}

void TestUndo::writtenRows()
{
    QFETCH(QByteArray, before);
    QFETCH(QList<int>, order);

    StoreTable table(int(before.count('|')));
    const QList<QByteArray> texts = before.split('|');
    for (int r = 0; r < table.rows.rowCount(); ++r)
        table.rows.setText(0, r, texts[r]);
    TableHistory history(table);
    // Written texts as long as those before, and of those lengths too.
    const auto written = [&](qsizetype i) {
        const int length = int(texts[order[(i + 1) % order.size()]].size());
        return length > 100 ? QByteArray(length, char('a' + i)) : "w" + QByteArray::number(i);
    };
    history.record([&] {
        for (qsizetype i = 0; i < order.size(); ++i)
            table.rows.setText(0, order[i], written(i));
    });
    const QByteArray after = table.texts();
    QCOMPARE_NE(after, before);
    for (int pass = 0; pass < 2; ++pass) {
        history.undo();
        QCOMPARE(table.texts(), before);
        history.redo();
        QCOMPARE(table.texts(), after);
    }
}

// Rows kept by one step more than 2^30 rows apart, empty and with texts,
// come back as they were.
void TestUndo::rowsFarApart()
{
    const int rows = INT_MAX - 1;
    const QList<int> far{0, 1, (1 << 30) + 2, (1 << 30) + 3, rows - 2, rows - 1};
    StoreTable table(rows);
    table.rows.setText(0, far[1], "before");
    table.rows.setText(0, far[3], "before too");
    TableHistory history(table);
    history.record([&] {
        for (const int row : far)
            table.rows.setText(0, row, "w" + QByteArray::number(row));
    });
    const auto texts = [&] {
        QByteArrayList list;
        for (const int row : far)
            list << table.rows.text(0, row).toByteArray();
        return list.join('|');
    };
    const QByteArray after = texts();
    for (int pass = 0; pass < 2; ++pass) {
        history.undo();
        QCOMPARE(texts(), QByteArray("|before||before too||"));
        QCOMPARE(table.rows.ownRowCount(), 2);
        history.redo();
        QCOMPARE(texts(), after);
    }
}

// Large enough that every step is looked at.
constexpr qint64 StepBytes = TableHistory::CheckStep * 3 / 2;

// With memory short, the history keeps no more than it leaves free, counted
// here as a budget that gets back all the history gives up: at most half
// of what is over the reserve. It still keeps what fits, and when steps
// have gone and memory is shorter still, it keeps to what is left then.
void TestUndo::keepsNoMoreThanItLeavesFree()
{
    qint64 limit = memorybudget::Reserve + 40 * StepBytes;
    StoreTable table(1);
    const TableHistory *counted = nullptr;
    TableHistory history(table, nullptr, [&] { return limit - (counted ? counted->bytes() : 0); });
    counted = &history;
    const auto most = [&] { return (limit - memorybudget::Reserve) / 2 + StepBytes; };
    const auto write = [&](int i) {
        history.record(
            [&] { table.rows.setText(0, 0, QByteArray(StepBytes, char('a' + i % 26))); });
    };
    for (int i = 0; i < 60; ++i) {
        write(i);
        QVERIFY2(history.bytes() <= most(), qPrintable(QString::number(i)));
    }
    QVERIFY(history.count() >= 15);

    while (history.canUndo())
        history.undo();
    history.record([&] { table.rows.setText(0, 0, "small"); });
    QCOMPARE(history.count(), 1);
    limit = memorybudget::Reserve + 10 * StepBytes;
    for (int i = 0; i < 30; ++i) {
        write(i);
        QVERIFY2(history.bytes() <= most(), qPrintable(QString::number(i)));
    }
    QVERIFY(history.count() >= 3);
}

// One cell's keystrokes are one step keeping the text from before the
// first: that is what the history counts, not a text a keystroke.
void TestUndo::keystrokesCountedOnce()
{
    StoreTable table(1);
    const QByteArray before(StepBytes, 'o');
    table.rows.setText(0, 0, before);
    TableHistory history(table);
    for (int i = 1; i <= 10; ++i)
        history.recordEdit(1, QPoint(0, 0),
                           [&] { table.rows.setText(0, 0, QByteArray(StepBytes + i, 'k')); });
    QCOMPARE(history.count(), 1);
    QVERIFY2(history.bytes() < 2 * StepBytes, qPrintable(QString::number(history.bytes())));
    history.undo();
    QCOMPARE(table.rows.text(0, 0), before);
}

// What the history says it keeps is what the heap gets back when it goes,
// within a tenth: the memory budget's decisions rest on it.
void TestUndo::bytesAsFreed_data()
{
    using Work = std::function<void(StoreTable &, TableHistory &)>;
    QTest::addColumn<int>("rows");
    QTest::addColumn<Work>("filled"); // before the history
    QTest::addColumn<Work>("work");
    const Work nothing = [](StoreTable &, TableHistory &) {};
    const Work everyRow = [](StoreTable &table, TableHistory &) {
        for (int r = 0; r < table.rows.rowCount(); ++r)
            table.rows.setText(0, r, "old text " + QByteArray::number(r));
    };
    const Work writeAll = [](StoreTable &table, TableHistory &history) {
        history.record([&] {
            for (int r = 0; r < table.rows.rowCount(); ++r)
                table.rows.setText(0, r, "new");
        });
    };
    QTest::addRow("texts into empty rows") << 200'000 << nothing << writeAll;
    QTest::addRow("the same, undone")
        << 200'000 << nothing << Work([=](StoreTable &table, TableHistory &history) {
               writeAll(table, history);
               history.undo();
           });
    QTest::addRow("texts over texts") << 200'000 << everyRow << writeAll;
    QTest::addRow("rows 65 apart")
        << 2'000'000 << nothing << Work([](StoreTable &table, TableHistory &history) {
               history.record([&] {
                   for (int r = 0; r < table.rows.rowCount(); r += 65)
                       table.rows.setText(0, r, "x");
               });
           });
    QTest::addRow("rows with texts removed")
        << 200'000 << everyRow << Work([](StoreTable &table, TableHistory &history) {
               history.record([&] { table.rows.resize(10); });
           });
    QTest::addRow("one row a step")
        << 100'000 << everyRow << Work([](StoreTable &table, TableHistory &history) {
               for (int i = 0; i < TableHistory::CountLimit; ++i)
                   history.record([&] { table.rows.setText(0, i * 997, "step"); });
           });
}

void TestUndo::bytesAsFreed()
{
    using Work = std::function<void(StoreTable &, TableHistory &)>;
    QFETCH(int, rows);
    QFETCH(Work, filled);
    QFETCH(Work, work);
    if (heapInUse() < 0)
        QSKIP("The allocator does not say what it has in use here");
    StoreTable table(rows);
    TableHistory history(table, nullptr, [] { return qint64(1) << 50; });
    filled(table, history);
    work(table, history);
    const qint64 claimed = history.bytes();
    const qint64 before = heapInUse();
    history.clear();
    const qint64 freed = before - heapInUse();
    // The allocator keeps a few small blocks freed for reuse, uncounted.
    const qint64 cached = 4096;
    QVERIFY2(claimed > 0 && std::abs(claimed - freed) <= freed / 10 + cached,
             qPrintable(QStringLiteral("claimed %1, freed %2").arg(claimed).arg(freed)));
}

// Undoing texts written into empty rows gives back the pages that held
// them, not only the texts.
void TestUndo::undoneEmptyRowsFreePages()
{
    if (heapInUse() < 0)
        QSKIP("The allocator does not say what it has in use here");
    const int rows = 1'000'000;
    StoreTable table(rows);
    TableHistory history(table, nullptr, [] { return qint64(1) << 50; });
    const qint64 empty = table.rows.bytes();
    const qint64 before = heapInUse();
    history.record([&] {
        for (int r = 0; r < rows; ++r)
            table.rows.setText(0, r, "p");
    });
    history.undo();
    history.clear();
    QCOMPARE(table.rows.ownRowCount(), 0);
    QVERIFY2(table.rows.bytes() - empty < 1024, qPrintable(QString::number(table.rows.bytes())));
    QVERIFY2(heapInUse() - before < rows / 10,
             qPrintable(QStringLiteral("%1 bytes left").arg(heapInUse() - before)));
}

QTEST_GUILESS_MAIN(TestUndo)
#include "tst_undo.moc"
