// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/codepage.h"
#include "find/tablesearch.h"

#include <QRandomGenerator>
#include <QTest>

#include <climits>
#include <memory>
#include <vector>

namespace {

// Rows as a loaded file would give them, each "a|b|c|d|e".
class ListedRows final : public RowSource
{
public:
    explicit ListedRows(QStringList rows) : m_rows(std::move(rows)) {}
    qsizetype rowCount() const override { return m_rows.size(); }
    // Row numbers count from the source's own first row, not the store's: fixture() shows this
    // source from store row 3, so its row 0, the Lada, is found at store row 3. Cells are appended
    // in column order, already encoded in the code page, and the row is split again at each call.
    void rowTexts(qsizetype row, RowTexts &texts) const override
    {
        for (const QString &cell : m_rows[row].split('|'))
            texts.append(codepage::fromUnicode(cell));
    }

private:
    QStringList m_rows;
};

// Writes one row through setText(), the way an edit does, with the position in the split giving
// the column. Empty parts are kept by split(), so "a|||x|" gives five cells with "x" in column 3.
// A text with fewer parts than the store has columns leaves the columns after them as they were.
void setRow(RowStore &store, int row, const QString &texts)
{
    const QStringList cells = texts.split('|');
    for (int c = 0; c < cells.size(); ++c)
        store.setText(c, row, codepage::fromUnicode(cells[c]));
}

// Rows count from 0, so a store that has this row needs LastRow + 1 rows. The expected cells in
// next_data() and everyRow() use it too.
constexpr int LastRow = 2'999'999;

// Edited rows, rows shown from a source, one of them edited since and one
// with a column emptied, empty rows, and rows far apart: pages and chunks
// of the storage between them hold nothing.
RowStore fixture()
{
    // The expected cells and column masks of next_data() and everyRow() are worked out from these
    // texts by hand. A changed row, or a new one with a "1" or a "90" in it, means checking both
    // tables again.
    RowStore store(LastRow + 1, 5);
    setRow(store, 0, QStringLiteral("Škoda Octavia|75|1100|piros|ABC-123"));
    setRow(store, 1, QStringLiteral("Opel Astra|90|1200|FEHÉR|XYZ-999"));
    // Four source rows take store rows 3 to 6: Lada 3, Trabant 4, Dacia 5, Renault 6. Row 2 is
    // left empty.
    store.showSource(3,
                     std::make_shared<ListedRows>(
                         QStringList{QStringLiteral("Lada Niva|76|1150|zöld|LAD-001"),
                                     QStringLiteral("Trabant 601|26|615|kék|TRA-601"),
                                     QStringLiteral("Dacia Logan|90|1100|ŐSZI|DAC-111"),
                                     QStringLiteral("Renault Clio|-5|980|kék|REN-005")}),
                     4);
    // Comes after showSource(), so that it is an edit lying over loaded row 4. All five cells are
    // written, which is why a search for "Trabant" must find nothing.
    setRow(store, 4, QStringLiteral("Suzuki Swift|101|870|sárga|SUZ-101"));
    // Both ranges leave out their end: rows 6 to 7 and columns 4 to 5 mean the one cell at row 6,
    // column 4.
    store.clearCells(6, 7, 4, 5); // the Renault's plate
    setRow(store, 7, QStringLiteral("Mi?|1|2|x|y"));
    setRow(store, 1'500'000, QStringLiteral("Ford Fiesta|60|900|ezüst|FOR-060"));
    setRow(store, LastRow, QStringLiteral("Volvo|200|1900|árnyék|END-999"));
    return store;
}

} // namespace

// The search over the grid's storage, without a window.
class TestFind : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, except those ending in _data, which it calls first
    // to fill the table for the slot of the same name without the ending. The names of a pair must
    // therefore change together.
    void foldsTheCodePagesLetters_data();
    void foldsTheCodePagesLetters();
    void likelyAtIsWhereBothEndsAre();
    void next_data();
    void next();
    void emptyRowsAreNotWalked();
    void backwardAtChunkEdges_data();
    void backwardAtChunkEdges();
    void stops();
    void everyRow();
    void replaced_data();
    void replaced();
};

void TestFind::foldsTheCodePagesLetters_data()
{
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    QTest::addRow("a acute") << QStringLiteral("Á") << QStringLiteral("á");
    QTest::addRow("o double acute") << QStringLiteral("Ő") << QStringLiteral("ő");
    QTest::addRow("u double acute") << QStringLiteral("Ű") << QStringLiteral("ű");
    QTest::addRow("o diaeresis") << QStringLiteral("Ö") << QStringLiteral("ö");
    QTest::addRow("s caron") << QStringLiteral("Š") << QStringLiteral("š");
    QTest::addRow("z acute") << QStringLiteral("Ź") << QStringLiteral("ź");
    QTest::addRow("l stroke") << QStringLiteral("Ł") << QStringLiteral("ł");
    QTest::addRow("ascii") << QStringLiteral("Q") << QStringLiteral("q");
    QTest::addRow("digit stays") << QStringLiteral("7") << QStringLiteral("7");
    QTest::addRow("sharp s stays") << QStringLiteral("ß") << QStringLiteral("ß");
    QTest::addRow("o acute is not o") << QStringLiteral("Ó") << QStringLiteral("ó");
}

// The fold table is indexed by a byte of the code page and gives the byte of the lower case
// letter. Upper case must lead to lower case, and lower case to itself, so that comparing two
// folded bytes ignores case and nothing else.
void TestFind::foldsTheCodePagesLetters()
{
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    const auto &fold = CellMatch::foldTable();
    // Takes the first encoded byte, which is the whole letter for the single letters used here.
    // The cast matters because char may be signed: an accented letter above 127 would otherwise be
    // a negative index into the table.
    const auto byte = [](const QString &s) {
        return static_cast<unsigned char>(codepage::fromUnicode(s)[0]);
    };
    QCOMPARE(fold[byte(upper)], byte(lower));
    QCOMPARE(fold[byte(lower)], byte(lower));
    // Folding drops the case but keeps the accent: a search for "o" must not stop at "ó".
    QVERIFY(fold[byte(QStringLiteral("o"))] != byte(QStringLiteral("ó")));
}

void TestFind::likelyAtIsWhereBothEndsAre()
{
    // The quick look over many bytes, sixteen at a time, against a plain
    // one: the first place where the text's first and last bytes are, in
    // either case without matchCase. Buffers of every length around the
    // vector's width, from letters that fold, their other cases and others.
    const QByteArray letters = codepage::fromUnicode(QStringLiteral("aAáÁőŐbx-"));
    const auto &fold = CellMatch::foldTable();
    // The fixed seed gives the same texts and buffers at each run, so a failing round can be
    // repeated.
    QRandomGenerator random(3434);
    for (int round = 0; round < 4000; ++round) {
        // Makes n random bytes out of the few letters above. With so small a set, chance matches
        // of both ends are frequent, and so are near misses that differ only in case or accent.
        const auto pick = [&](int n) {
            QByteArray bytes(n, Qt::Uninitialized);
            for (char &b : bytes)
                b = letters[random.bounded(int(letters.size()))];
            return bytes;
        };
        // The upper bound of bounded() is left out: texts have 1 to 19 bytes and buffers 0 to 69.
        // That covers an empty buffer, a text longer than the buffer, and a text of one byte,
        // whose first and last byte are the same one.
        const QByteArray text = pick(random.bounded(1, 20));
        const QByteArray bytes = pick(random.bounded(0, 70));
        const bool matchCase = random.bounded(2) == 0;
        const CellMatch match(codepage::toUnicode(text), matchCase, false);
        const auto same = [&](char a, char b) {
            const auto byte = [](char c) { return static_cast<unsigned char>(c); };
            return matchCase ? a == b : fold[byte(a)] == fold[byte(b)];
        };
        // The plain search to compare with. Only the two ends count: for the text "axb" the buffer
        // "a-b" is a hit at 0 although the middle differs, so likelyAt() gives a candidate and not
        // a proven match. The loop condition keeps the last byte inside the buffer, and a text
        // longer than it leaves -1.
        qsizetype expected = -1;
        for (qsizetype i = 0; expected < 0 && i + text.size() <= bytes.size(); ++i)
            if (same(bytes[i], text.front()) && same(bytes[i + text.size() - 1], text.back()))
                expected = i;
        // A null pointer means no such place and is turned into -1; otherwise the distance from
        // the start of the buffer is the index.
        const char *at = match.likelyAt(bytes);
        QCOMPARE(at ? at - bytes.constData() : -1, expected);
    }
}

void TestFind::next_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeCell");
    QTest::addColumn<bool>("backward");
    // Cells are points with x as the column and y as the row, so QPoint(3, 1) is column 3 of row
    // 1. A start of (-1, -1) stands for no current cell.
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("found"); // (-1, -1): none
    QTest::addColumn<bool>("wrapped");

    const QPoint none(-1, -1);
    const QPoint start(0, 0);
    QTest::addRow("edited row") << "Opel" << false << false << false << start << QPoint(0, 1)
                                << false;
    QTest::addRow("any case") << "oPEL" << false << false << false << start << QPoint(0, 1)
                              << false;
    QTest::addRow("match case") << "oPEL" << true << false << false << start << none << false;
    QTest::addRow("accented, any case")
        << "fehér" << false << false << false << start << QPoint(3, 1) << false;
    QTest::addRow("accented, match case")
        << "fehér" << true << false << false << start << none << false;
    // The cell holds "ŐSZI", so this needs both the folding of Ő and a match on part of a cell
    // that comes from the source.
    QTest::addRow("double acute in a loaded row")
        << "ősz" << false << false << false << start << QPoint(3, 5) << false;
    QTest::addRow("loaded row") << "Niva" << false << false << false << start << QPoint(0, 3)
                                << false;
    QTest::addRow("loaded number")
        << "1150" << false << false << false << start << QPoint(2, 3) << false;
    QTest::addRow("negative number")
        << "-5" << false << true << false << start << QPoint(1, 6) << false;
    QTest::addRow("loaded row edited since")
        << "Trabant" << false << false << false << start << none << false;
    QTest::addRow("edit over a loaded row")
        << "swift" << false << false << false << start << QPoint(0, 4) << false;
    QTest::addRow("loaded column emptied")
        << "REN-005" << false << false << false << start << none << false;
    // The search begins after the start cell and goes along the row before it goes down: from
    // column 0 of row 1 the "90" in column 1 is next. The case below starts on that "90" and must
    // pass it, reaching the Dacia's in row 5.
    QTest::addRow("same row, next column")
        << "90" << false << false << false << QPoint(0, 1) << QPoint(1, 1) << false;
    QTest::addRow("next row") << "90" << false << false << false << QPoint(1, 1) << QPoint(1, 5)
                              << false;
    QTest::addRow("whole cell") << "90" << false << true << false << start << QPoint(1, 1) << false;
    QTest::addRow("whole cell, part only")
        << "Opel" << false << true << false << start << none << false;
    QTest::addRow("whole cell, any case")
        << "opel astra" << false << true << false << start << QPoint(0, 1) << false;
    QTest::addRow("far row") << "fiesta" << false << false << false << start << QPoint(0, 1'500'000)
                             << false;
    QTest::addRow("last row") << "árnyék" << false << false << false << QPoint(0, 1'500'000)
                              << QPoint(3, LastRow) << false;
    QTest::addRow("wraps") << "Škoda" << false << false << false << QPoint(0, 1) << QPoint(0, 0)
                           << true;
    // The start cell is looked at too, but only after all others, so a lone match under the cursor
    // is found again and reported as wrapped.
    QTest::addRow("the current cell last")
        << "Škoda" << false << false << false << start << start << true;
    QTest::addRow("wraps past the last row")
        << "piros" << false << false << false << QPoint(0, LastRow) << QPoint(3, 0) << true;
    QTest::addRow("backward") << "90" << false << false << true << QPoint(1, 5) << QPoint(1, 1)
                              << false;
    // Backward goes through the columns from right to left: from column 4 of row 1, "FEHÉR" has no
    // "1" and "1200" in column 2 does.
    QTest::addRow("backward, same row")
        << "1" << false << false << true << QPoint(4, 1) << QPoint(2, 1) << false;
    QTest::addRow("backward over empty rows")
        << "Ford" << false << false << true << QPoint(0, LastRow) << QPoint(0, 1'500'000) << false;
    QTest::addRow("backward wraps")
        << "END" << false << false << true << start << QPoint(4, LastRow) << true;
    QTest::addRow("backward, the current cell last")
        << "Volvo" << false << false << true << QPoint(0, LastRow) << QPoint(0, LastRow) << true;
    // With no current cell the first cell is itself the first one looked at, so the result is the
    // same cell as in "the current cell last" but not wrapped. Backward, the search begins at the
    // last cell in the same way.
    QTest::addRow("from no cell") << "Škoda" << false << false << false << none << start << false;
    QTest::addRow("backward from no cell")
        << "y" << false << false << true << none << QPoint(3, LastRow) << false;
    QTest::addRow("no such text") << "Wartburg" << false << false << false << start << none
                                  << false;
    QTest::addRow("the headings are no cells")
        << "Lóerő" << false << false << false << start << none << false;
    QTest::addRow("question mark")
        << "Mi?" << false << true << false << start << QPoint(0, 7) << false;
    // A character that the code page lacks must not be searched for as the "?" that may replace
    // it, or this would find the "Mi?" of row 7. The case above shows that a "?" really typed does
    // find that cell.
    QTest::addRow("outside the code page, where the cell has ?")
        << "MiΩ" << false << false << false << start << none << false;
    // This character takes two UTF-16 units in a QString, so it also covers a surrogate pair in
    // the searched text.
    QTest::addRow("outside the Basic Multilingual Plane")
        << "Mi\U0001F697" << false << false << false << start << none << false;
    QTest::addRow("empty text") << "" << false << false << false << start << none << false;
    QTest::addRow("10,000 characters")
        << QString(10'000, QLatin1Char('a')) << false << false << false << start << none << false;
}

void TestFind::next()
{
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeCell);
    QFETCH(bool, backward);
    QFETCH(QPoint, from);
    QFETCH(QPoint, found);
    QFETCH(bool, wrapped);
    // Built once and shared by all the cases of the table, which works because the store is const
    // and no case can change what the next one sees.
    static const RowStore store = fixture();
    const CellMatch match(text, matchCase, wholeCell);
    TableSearch search(store, match);
    const TableSearch::Result result = search.next(from, backward);
    // The expected outcome is read from the expected cell, a negative column meaning none. The
    // cell and the wrapped flag are compared in that case as well, so a search without a match
    // must give (-1, -1) and not wrapped.
    QCOMPARE(result.outcome,
             found.x() < 0 ? TableSearch::Outcome::NotFound : TableSearch::Outcome::Found);
    QCOMPARE(result.cell, found);
    QCOMPARE(result.wrapped, wrapped);
}

void TestFind::emptyRowsAreNotWalked()
{
    // The most rows a grid has, two of them written.
    RowStore store(INT_MAX - 1, 5);
    setRow(store, 7, QStringLiteral("a|||x|"));
    setRow(store, INT_MAX - 2, QStringLiteral("b|||x|"));
    const CellMatch match(QStringLiteral("x"), false, false);
    // Counts the progress calls of all four searches below together, so the limit at the end is
    // for their sum.
    int calls = 0;
    // The callback's result says whether to go on. The count is above zero after the increment, so
    // this one lets each search run to its end.
    TableSearch search(store, match, [&](qint64, qint64) { return ++calls > 0; });
    const TableSearch::Result forward = search.next(QPoint(3, 7), false);
    QCOMPARE(forward.cell, QPoint(3, INT_MAX - 2));
    QVERIFY(!forward.wrapped);
    // Starts on the last written row, so the match in row 7 can only be reached by going round
    // past the end of the store.
    const TableSearch::Result wrapping = search.next(forward.cell, false);
    QCOMPARE(wrapping.cell, QPoint(3, 7));
    QVERIFY(wrapping.wrapped);
    // Rows 0 to 6 are empty and the cells left of column 3 in row 7 have no "x", so the search
    // goes round to the end of the store and finds the match there.
    const TableSearch::Result backward = search.next(QPoint(3, 7), true);
    QCOMPARE(backward.cell, QPoint(3, INT_MAX - 2));
    QVERIFY(backward.wrapped);
    QCOMPARE(search.next(QPoint(0, 1000), true).cell, QPoint(3, 7));
    // Progress is told as the empty rows are passed, a few times, not a
    // time for every slice of them.
    QVERIFY2(calls < 50, qPrintable(QString::number(calls)));
}

// Backward over more filled rows than it looks at a time: a match on
// either side of each edge between the rows looked at together, in own rows
// and in a source's.
void TestFind::backwardAtChunkEdges_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addRow("own rows") << false;
    QTest::addRow("loaded rows") << true;
}

void TestFind::backwardAtChunkEdges()
{
    QFETCH(bool, loaded);
    constexpr int Rows = 10'000;
    // Looked at 4,096 rows a time, from the row before the start back: from
    // the last row, rows 5,903 to 9,998 hold none, and the match is the row
    // below them; from there, 1,806 starts the rows looked at, from 1,806
    // 1,805 ends them.
    const QList<int> matches{5'902, 1'806, 1'805, 0};
    // One cell a row, without a "|", so the same texts serve as source rows and as arguments of
    // setRow() for a store of one column.
    QStringList texts;
    for (int r = 0; r < Rows; ++r)
        texts << (matches.contains(r) ? QStringLiteral("needle") : QStringLiteral("hay"));
    RowStore store(Rows, 1);
    if (loaded)
        store.showSource(0, std::make_shared<ListedRows>(texts), Rows);
    else
        for (int r = 0; r < Rows; ++r)
            setRow(store, r, texts[r]);
    const CellMatch match(QStringLiteral("needle"), false, false);
    TableSearch search(store, match);
    QPoint at(0, Rows - 1);
    // Each match is the start of the next search, so the list must stay in descending order. Row 0
    // comes last, from a shorter piece: below 1,805 only 1,805 rows are left, fewer than 4,096.
    for (const int row : matches) {
        const TableSearch::Result result = search.next(at, true);
        QCOMPARE(result.cell, QPoint(0, row));
        QVERIFY(!result.wrapped);
        at = result.cell;
    }
    // From row 0 there is nothing further back, so the search goes round to the end and the
    // highest matching row, 5,902, comes first again.
    QCOMPARE(search.next(at, true).cell, QPoint(0, matches.first()));
}

void TestFind::stops()
{
    // No row has the searched text, so nothing but the callback can end the search early.
    QStringList rows(300'000, QStringLiteral("Opel|1|2|x|y"));
    RowStore store(300'000, 5);
    store.showSource(0, std::make_shared<ListedRows>(rows), 300'000);
    const CellMatch match(QStringLiteral("Wartburg"), false, false);
    qint64 last = 0;
    // Asks to stop once 100,000 rows are done. The total is checked here too: with a wrong one the
    // first call would already ask to stop, most likely with too few rows done for the check on
    // last below.
    TableSearch search(store, match, [&](qint64 done, qint64 total) {
        last = done;
        return total == 300'000 && done < 100'000;
    });
    QCOMPARE(search.next(QPoint(0, 0), false).outcome, TableSearch::Outcome::Stopped);
    // Progress comes in steps, so the stop need not fall on exactly 100,000; it must only come
    // before the whole table is done.
    QVERIFY(last >= 100'000 && last < 300'000);
    // The same callback stops the walk over all rows, which reports this by returning false. In
    // everyRow(), where nothing stops it, it returns true.
    QVERIFY(!search.forEachRow([](int) {}));
}

void TestFind::everyRow()
{
    const RowStore store = fixture();
    const CellMatch match(QStringLiteral("1"), false, false);
    TableSearch search(store, match);
    // Pairs of a row and its matching columns, with bit c set for column c. For row 0, "1100" in
    // column 2 and "ABC-123" in column 4 contain a "1", which gives 0b10100.
    std::vector<std::pair<int, std::uint64_t>> rows;
    // matchingColumns() is asked from inside the callback, for the row being visited. Only rows
    // with a match are visited, from the top down: row 6 is missing from the expected list because
    // "-5" and "980" have no "1" and its plate was emptied, and row 1,500,000 because none of its
    // cells has one.
    QVERIFY(
        search.forEachRow([&](int row) { rows.emplace_back(row, search.matchingColumns(row)); }));
    const std::vector<std::pair<int, std::uint64_t>> expected{
        {0, 0b10100}, {1, 0b00100}, {3, 0b10100},      {4, 0b10010},
        {5, 0b10100}, {7, 0b00010}, {LastRow, 0b00100}};
    QCOMPARE(rows, expected);
}

void TestFind::replaced_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeCell");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("result");
    QTest::addRow("every match") << "kék-kék"
                                 << "kék" << false << false << "zöld"
                                 << "zöld-zöld";
    QTest::addRow("any case") << "Kék KÉK kék"
                              << "kék" << false << false << "x"
                              << "x x x";
    QTest::addRow("match case") << "Kék KÉK kék"
                                << "kék" << true << false << "x"
                                << "Kék KÉK x";
    // The search goes on after the end of each match: "aa" is taken at 0 and at 2, not at 1, so
    // four letters become two.
    QTest::addRow("not overlapping") << "aaaa"
                                     << "aa" << false << false << "b"
                                     << "bb";
    QTest::addRow("by nothing") << "a-b-c"
                                << "-" << false << false << ""
                                << "abc";
    QTest::addRow("whole cell") << "kék"
                                << "KÉK" << false << true << "piros"
                                << "piros";
    // With wholeCell a cell that only contains the text is no match, and it comes back unchanged.
    QTest::addRow("whole cell, part only") << "kékes"
                                           << "kék" << false << true << "piros"
                                           << "kékes";
    QTest::addRow("no match") << "Opel"
                              << "Audi" << false << false << "x"
                              << "Opel";
}

void TestFind::replaced()
{
    QFETCH(QString, cell);
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeCell);
    QFETCH(QString, with);
    QFETCH(QString, result);
    // The searched text is given as Unicode, while the cell and the replacement go in as code page
    // bytes and the result comes out as such; it is decoded only for the comparison.
    const CellMatch match(text, matchCase, wholeCell);
    QCOMPARE(codepage::toUnicode(
                 match.replaced(codepage::fromUnicode(cell), codepage::fromUnicode(with))),
             result);
}

// Gives a main() that creates no application object, so the tests here must not need an event loop
// or widgets. The moc file is included after it because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_APPLESS_MAIN(TestFind)
#include "tst_find.moc"
