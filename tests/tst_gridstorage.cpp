// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/codepage.h"
#include "base/exceptions.h"
#include "gridstorage/gridclipboard.h"
#include "gridstorage/leb128.h"
#include "gridstorage/rowsort.h"
#include "gridstorage/rowstore.h"
#include "gridstorage/tablejournal.h"

#include <QByteArrayList>
#include <QCollator>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

namespace {

// Allocations through operator new fail from the armed one on: -1, none.
thread_local long failingAllocation = -1;

void *allocate(std::size_t size)
{
    if (failingAllocation == 0)
        throw std::bad_alloc();
    if (failingAllocation > 0)
        --failingAllocation;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void *operator new(std::size_t size)
{
    return allocate(size);
}
void *operator new[](std::size_t size)
{
    return allocate(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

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

// Two columns of `rows` rows: a source's rows 100 .. 399, some of them
// with a column emptied, and rows of its own among them and around them
// on both sides of page edges.
RowStore mixed(int rows)
{
    RowStore store(rows, 2);
    store.showSource(100, std::make_shared<NumberedRows>(300, 2), 300);
    for (const int row : {0, 5, 150, 255, 256, 300, 399, 511, 512, 599})
        store.setText(1, row, "own" + QByteArray::number(row));
    store.clearCells(120, 130, 0, 1);
    return store;
}

// Reverts `from` on the store, last entry first, as undo does.
void revertAll(RowStore &store, TableJournal &from, TableJournal &into)
{
    while (from.hasEntries()) {
        TableJournal::Entry entry = from.takeLast();
        TableJournal::revertRows(store, entry, into);
    }
}

// Reverts the journal and the revert: the store shows `before`, then
// `after` again, and `journal` reverts it once more.
bool undoneAndRedone(RowStore &store, TableJournal &journal, const QByteArrayList &before,
                     const QByteArrayList &after)
{
    TableJournal redo;
    revertAll(store, journal, redo);
    if (texts(store) != before)
        return false;
    journal = TableJournal();
    revertAll(store, redo, journal);
    return texts(store) == after;
}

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
    void insertAndRemove_data();
    void insertAndRemove();
    void insertIntoLoadedRowsCopiesNothing();
    void permute_data();
    void permute();
    void permutedLoadedRowsCostTheirNumbers();
    void hungarianOrder();
    void allocationFailures_data();
    void allocationFailures();
    void numberOrder();
    void numberKeys_data();
    void numberKeys();
    void copy_data();
    void copy();
    void paste_data();
    void paste();
    void pasteIsAllOrNothing();
    void leb128Bounded_data();
    void leb128Bounded();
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

void TestGridStorage::insertAndRemove_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count"); // inserted; negative: rows first .. first - count - 1 removed

    QTest::addRow("one at the top") << 0 << 1;
    QTest::addRow("at a source's first row") << 100 << 3;
    QTest::addRow("inside a source, pages long") << 150 << 300;
    QTest::addRow("a page's worth at a page") << 256 << 256;
    QTest::addRow("at the bottom") << 600 << 2;
    QTest::addRow("top row removed") << 0 << -1;
    QTest::addRow("the source's rows removed") << 100 << -300;
    QTest::addRow("inside a page") << 200 << -60;
    QTest::addRow("across pages and the source's end") << 250 << -270;
    QTest::addRow("whole pages") << 256 << -256;
    QTest::addRow("every row") << 0 << -600;
}

// Rows inserted or removed anywhere among own rows and a source's: the
// rows below move, and the journal takes it back and forth.
void TestGridStorage::insertAndRemove()
{
    QFETCH(int, first);
    QFETCH(int, count);
    RowStore store = mixed(600);
    const QByteArrayList before = texts(store);
    QByteArrayList expected = before;
    if (count > 0)
        for (int i = 0; i < count; ++i)
            expected.insert(first, "|");
    else
        expected.remove(first, -count);

    TableJournal journal;
    store.setJournal(&journal);
    count > 0 ? store.insertRows(first, count) : store.removeRows(first, first - count);
    store.setJournal(nullptr);
    QCOMPARE(texts(store), expected);
    QCOMPARE(store.rowCount(), expected.size());
    // Nothing is kept twice or lost: every row written still has its texts
    // and no more rows have their own.
    QVERIFY(store.ownRowCount() <= 10);

    QVERIFY(undoneAndRedone(store, journal, before, expected));
    TableJournal redo;
    revertAll(store, journal, redo);
    QCOMPARE(texts(store), before);
    QCOMPARE(store.ownRowCount(), 10);
}

// A row inserted above millions of loaded rows and deleted again moves no
// row and makes none its own.
void TestGridStorage::insertIntoLoadedRowsCopiesNothing()
{
    const int rows = 10'000'000;
    RowStore store(rows, 5);
    store.showSource(0, std::make_shared<NumberedRows>(rows, 5), rows);
    const qint64 bytes = store.bytes();
    store.insertRows(0, 1);
    QCOMPARE(store.rowCount(), rows + 1);
    QCOMPARE(store.text(0, 0), QByteArrayView());
    QCOMPARE(store.text(0, rows), QByteArrayView("s9999999-0"));
    QCOMPARE(store.ownRowCount(), 0);
    QVERIFY(store.insertBytes(0) < 1024);
    store.removeRows(0, 1);
    QCOMPARE(store.text(0, 0), QByteArrayView("s0-0"));
    QCOMPARE(store.ownRowCount(), 0);
    QVERIFY2(store.bytes() - bytes < 1024, QByteArray::number(store.bytes() - bytes));
}

void TestGridStorage::permute_data()
{
    QTest::addColumn<int>("kind");
    QTest::addRow("reversed") << 0;
    QTest::addRow("rotated, long runs kept") << 1;
    QTest::addRow("shuffled") << 2;
}

// Rows in another order, twice over, so that a permuted source is
// permuted again; the journal takes it back and forth.
void TestGridStorage::permute()
{
    QFETCH(int, kind);
    RowStore store = mixed(700);
    const QByteArrayList before = texts(store);
    const int n = 600; // the rows after hold nothing
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    QRandomGenerator random(kind);
    if (kind == 0)
        std::reverse(order.begin(), order.end());
    else if (kind == 1)
        std::rotate(order.begin(), order.begin() + 250, order.end());
    else
        std::shuffle(order.begin(), order.end(), random);
    QByteArrayList expected = before;
    const auto apply = [&](const std::vector<int> &o) {
        const QByteArrayList was = expected;
        for (int i = 0; i < int(o.size()); ++i)
            expected[i] = was[o[size_t(i)]];
    };
    TableJournal journal;
    store.setJournal(&journal);
    store.permute(order);
    apply(order);
    QCOMPARE(texts(store), expected);
    std::shuffle(order.begin(), order.end(), random);
    store.permute(order);
    store.setJournal(nullptr);
    apply(order);
    QCOMPARE(texts(store), expected);
    QCOMPARE(store.ownRowCount(), 10);

    QVERIFY(undoneAndRedone(store, journal, before, expected));
    // Written and emptied after, and moved again.
    store.setText(0, 7, "late");
    store.clearCells(200, 260, 1, 2);
    store.insertRows(3, 2);
    expected = texts(store);
    order.resize(n + 2);
    std::iota(order.rbegin(), order.rend(), 0);
    store.permute(order);
    const QByteArrayList shown = texts(store);
    for (int i = 0; i < n + 2; ++i)
        QCOMPARE(shown[i], expected[n + 1 - i]);
}

// Loaded rows sorted keep their records where they are: a number a row.
void TestGridStorage::permutedLoadedRowsCostTheirNumbers()
{
    const int rows = 1'000'000;
    RowStore store(rows, 5);
    store.showSource(0, std::make_shared<NumberedRows>(rows, 5), rows);
    const qint64 loaded = store.bytes();
    std::vector<int> order(rows);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), QRandomGenerator(1));
    TableJournal journal;
    store.setJournal(&journal);
    store.permute(order);
    store.setJournal(nullptr);
    QCOMPARE(store.text(0, 0), QByteArrayView("s" + QByteArray::number(order[0]) + "-0"));
    QCOMPARE(store.ownRowCount(), 0);
    QVERIFY2(store.bytes() - loaded <= 8 * qint64(rows), QByteArray::number(store.bytes()));
    QVERIFY2(journal.bytes() <= 4 * qint64(rows) + 1024, QByteArray::number(journal.bytes()));
    // Back in order, the rows come from their source again, not through
    // numbers.
    TableJournal redo;
    revertAll(store, journal, redo);
    QCOMPARE(store.text(0, rows - 1), QByteArrayView("s999999-0"));
    QVERIFY2(store.bytes() - loaded < 1024, QByteArray::number(store.bytes() - loaded));
}

// Words of every Hungarian letter, digraph and accent, in mixed case, put
// in the order QCollator itself gives them for the Hungarian locale.
void TestGridStorage::hungarianOrder()
{
    const QCollator collator{QLocale(QLocale::Hungarian, QLocale::Hungary)};
    // The locale's data is there (Qt built with ICU): cs comes after cu.
    QVERIFY(collator.compare(QStringLiteral("cukor"), QStringLiteral("csak")) < 0);
    QVERIFY(collator.compare(QStringLiteral("zab"), QStringLiteral("zsák")) < 0);
    const QStringList words = {
        "zsák", "Zab",    "zab",  "ZAB",   "cukor", "csak", "Csak",   "cica", "dzsungel", "dzéta",
        "dió",  "dal",    "gyár", "gomba", "Gyula", "lyuk", "láb",    "lom",  "nyúl",     "nap",
        "Nyár", "szél",   "sas",  "Szabó", "tyúk",  "tó",   "Tyukod", "alma", "Alma",     "álom",
        "Álom", "ablak",  "eper", "él",    "Éva",   "íz",   "ing",    "Imre", "óra",      "ok",
        "Ottó", "ökör",   "Ödön", "őz",    "Őrs",   "út",   "ujj",    "Ugor", "ütő",      "Üveg",
        "űr",   "Űrhajó", "x",    "w",     "q",     "y",    "",       "bab",  "Bab",      "zab",
        "ccs",  "ddzs",   "ggy",  "lly",   "nny",   "ssz",  "tty",    "zzs",  "cs",       "c",
        "dz",   "dzs",    "d",    "gy",    "g",     "ly",   "l",      "ny",   "n",        "sz",
        "s",    "ty",     "t",    "zs",    "z",     "",     "Cukor"};
    RowStore store(int(words.size()) + 3, 2);
    for (int i = 0; i < words.size(); ++i) {
        store.setText(0, i, codepage::fromUnicode(words[i]));
        store.setText(1, i, QByteArray::number(i)); // rows of an empty word hold texts
    }
    for (const bool descending : {false, true}) {
        const std::optional<std::vector<int>> order = rowsort::order(store, 0, descending, nullptr);
        QVERIFY(order);
        std::vector<int> expected(words.size());
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            // Empty words last, either way.
            if (words[a].isEmpty() || words[b].isEmpty())
                return !words[a].isEmpty() && words[b].isEmpty();
            const int c = collator.compare(words[a], words[b]);
            return descending ? c > 0 : c < 0;
        });
        QCOMPARE(*order, expected);
    }
    // Stopped part-way, it gives no order; told how far it is before.
    qint64 told = 0;
    const auto stop = [&](qint64 done, qint64 total) {
        told = done;
        return done < total / 4;
    };
    RowStore many(200'000, 1);
    for (int r = 0; r < many.rowCount(); r += 3)
        many.setText(0, r, "x");
    QVERIFY(!rowsort::order(many, 0, false, nullptr, stop));
    QCOMPARE(told, 2 << 16);
}

void TestGridStorage::allocationFailures_data()
{
    using Change = std::function<void(RowStore &)>;
    QTest::addColumn<Change>("change");
    QTest::addRow("insert") << Change([](RowStore &s) { s.insertRows(150, 300); });
    QTest::addRow("remove") << Change([](RowStore &s) { s.removeRows(250, 520); });
    QTest::addRow("permute") << Change([](RowStore &s) {
        std::vector<int> order(600);
        std::iota(order.rbegin(), order.rend(), 0);
        s.permute(order);
    });
    QTest::addRow("sort") << Change([](RowStore &s) {
        if (const auto order = rowsort::order(s, 1, true, nullptr))
            s.permute(*order);
    });
}

// Each allocation a change makes failed in turn: the change throws and
// leaves the store and its journal as they were, or goes ahead with a
// journal that says it could not keep it.
void TestGridStorage::allocationFailures()
{
    using Change = std::function<void(RowStore &)>;
    QFETCH(Change, change);
    for (long failing = 0;; ++failing) {
        RowStore store = mixed(700);
        const QByteArrayList before = texts(store);
        TableJournal journal;
        store.setJournal(&journal);
        bool failed = false;
        failingAllocation = failing;
        try {
            change(store);
        } catch (const std::bad_alloc &) {
            failed = true;
        }
        failingAllocation = -1;
        store.setJournal(nullptr);
        if (!failed && journal.isBroken())
            continue; // the change made without its record, which the history drops
        if (!failed) {
            QVERIFY(failing > 0);
            TableJournal redo;
            revertAll(store, journal, redo);
            QCOMPARE(texts(store), before);
            break;
        }
        QVERIFY2(!journal.hasEntries() && !journal.isBroken(), QByteArray::number(failing));
        QCOMPARE(texts(store), before);
    }
}

void TestGridStorage::numberOrder()
{
    const QByteArrayList cells = {"12", "abc", "", "-3", "007", "$10", "x", "7", "Abc", "12"};
    RowStore store(int(cells.size()), 1);
    for (int i = 0; i < cells.size(); ++i)
        store.setText(0, i, cells[i]);
    const auto sorted = [&](bool descending) {
        const auto number = [](QByteArrayView text, std::int32_t &value) {
            bool ok = false;
            value = text.startsWith('$') ? text.sliced(1).toInt(&ok, 16) : text.toInt(&ok);
            return ok;
        };
        QByteArrayList out;
        const std::optional<std::vector<int>> order = rowsort::order(store, 0, descending, number);
        for (const int row : *order)
            out << cells[row];
        return out;
    };
    // Integers by value, equal ones in their order, then the other texts.
    QCOMPARE(sorted(false),
             QByteArrayList({"-3", "007", "7", "12", "12", "$10", "abc", "Abc", "x", ""}));
    QCOMPARE(sorted(true),
             QByteArrayList({"x", "Abc", "abc", "$10", "12", "12", "007", "7", "-3", ""}));
}

void TestGridStorage::numberKeys_data()
{
    QTest::addColumn<std::vector<std::int32_t>>("values");
    const int n = 5000;
    std::vector<std::int32_t> top, equal, falling, negative, spread, middle;
    QRandomGenerator random(7);
    for (int i = 0; i < n; ++i) {
        top.push_back(std::int32_t(std::uint32_t(random.bounded(4)) << 22)); // digits 0, 1 alike
        equal.push_back(42);
        falling.push_back(n - i);
        negative.push_back(-std::int32_t(random.bounded(3000)));
        spread.push_back(std::int32_t(random.generate()));
        middle.push_back(std::int32_t(random.bounded(8) << 11 | 5)); // only digit 1 differs
    }
    negative.push_back(INT_MIN);
    negative.push_back(INT_MAX);
    QTest::addRow("top digit only") << top;
    QTest::addRow("all equal") << equal;
    QTest::addRow("descending") << falling;
    QTest::addRow("negatives") << negative;
    QTest::addRow("every bit") << spread;
    QTest::addRow("middle digit only") << middle;
}

// Integer keys as the sort's digits see them, against a stable sort of
// the values, either way.
void TestGridStorage::numberKeys()
{
    QFETCH(std::vector<std::int32_t>, values);
    RowStore store(int(values.size()), 1);
    for (size_t i = 0; i < values.size(); ++i)
        store.setText(0, int(i), QByteArray::number(values[i]));
    const auto number = [](QByteArrayView text, std::int32_t &value) {
        bool ok = false;
        value = text.toInt(&ok);
        return ok;
    };
    for (const bool descending : {false, true}) {
        std::vector<int> expected(values.size());
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            return descending ? values[size_t(a)] > values[size_t(b)]
                              : values[size_t(a)] < values[size_t(b)];
        });
        const std::optional<std::vector<int>> order = rowsort::order(store, 0, descending, number);
        QVERIFY(order);
        QVERIFY(*order == expected);
    }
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

// Numbers read back whole up to the buffer's end, and none from a buffer
// that ends inside one or holds more than a size_t.
void TestGridStorage::leb128Bounded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qulonglong>("value"); // when read
    QTest::addColumn<bool>("read");
    for (const size_t value : {size_t(0), size_t(127), size_t(128), size_t(16'383), size_t(16'384),
                               size_t(1) << 32, SIZE_MAX}) {
        QByteArray bytes(int(leb128::MaxSize), 0);
        bytes.truncate(int(leb128::write(bytes.data(), value) - bytes.data()));
        QTest::addRow("%zu", value) << bytes << qulonglong(value) << true;
        QTest::addRow("%zu cut", value) << bytes.chopped(1) << qulonglong(0) << false;
    }
    QTest::addRow("eleven bytes") << QByteArray(10, '\x80') + '\x01' << qulonglong(0) << false;
    QTest::addRow("past 64 bits") << QByteArray(9, '\xff') + '\x02' << qulonglong(0) << false;
}

void TestGridStorage::leb128Bounded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qulonglong, value);
    QFETCH(bool, read);
    const char *end = bytes.constData() + bytes.size();
    size_t got = 0;
    const char *next = leb128::read(bytes.constData(), end, got);
    QCOMPARE(next != nullptr, read);
    if (read) {
        QCOMPARE(next, end);
        QCOMPARE(qulonglong(got), value);
    }
}

QTEST_GUILESS_MAIN(TestGridStorage)
#include "tst_gridstorage.moc"
