// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/codepage.h"
#include "grid/gridmodel.h"
#include "gridstorage/cellmatch.h"
#include "gridsupport.h"
#include "recordfixtures.h"
#include "recordrows/loadedrecords.h"
#include "recordrows/recordrows.h"
#include "records/carfile.h"
#include "records/cartexts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <array>

using namespace testsupport;

namespace {

using Row = std::array<QByteArray, cartexts::Columns>;

// The result is a view into the caller's bytes, so it lasts only as long as they do; callers that
// keep it copy it with toByteArray. The five bytes "ab\0cd" give "ab", a text that starts with a
// zero byte gives an empty one, and a text without a zero byte comes back whole.
QByteArrayView upToZero(QByteArrayView text)
{
    const qsizetype zero = text.indexOf('\0');
    return zero < 0 ? text : text.first(zero);
}

// What a grid row shows of a stored record.
Row shown(const char *stored)
{
    const TElem record = TElem::fromBytes(stored);
    const cartexts::RecordTexts texts(record);
    Row row;
    // The cells are views, while record and texts end with this function, so each cell is copied
    // into the row that is returned.
    for (int c = 0; c < cartexts::Columns; ++c)
        row[size_t(c)] = upToZero(texts.cells()[size_t(c)]).toByteArray();
    return row;
}

// Records of every kind a file can hold: length bytes past the capacity,
// zero bytes inside texts, junk after them, any numbers.
QByteArray randomFile(QRandomGenerator &random, int records)
{
    QByteArray bytes(records * TElem::Size, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Of ten values two give a zero byte, six a small letter and two any byte at all, so zeros
        // turn up inside most longer texts while enough letters stay to search for.
        const quint32 r = random.bounded(10);
        bytes[i] = char(r < 2 ? 0 : r < 8 ? 'a' + random.bounded(26) : random.bounded(256));
    }
    // This runs after the fill because it overwrites the three length bytes, at 0, 40 and 48 of
    // each record. One in four becomes any byte, so a length such as 200 for a capacity of 7 does
    // occur; the others lie from 0 to the capacity, both included.
    for (qsizetype at = 0; at < bytes.size(); at += TElem::Size)
        for (const auto &[offset, capacity] : {std::pair{0, 30}, {40, 7}, {48, 7}})
            bytes[at + offset] =
                char(random.bounded(4) == 0 ? random.bounded(256) : random.bounded(capacity + 1));
    return bytes;
}

QByteArray randomText(QRandomGenerator &random, int column)
{
    // Columns 1 and 2 are converted to integers on saving, so they get only texts that convert, in
    // every notation: "$FF" is 255, "%101" is 5 and "&17" is 15. One that did not would make the
    // save raise instead of giving bytes to compare.
    static const QByteArray numbers[] = {"0",    "-7",  " 42", "$FF",
                                         "%101", "&17", "+9",  "2147483647"};
    if (column == 1 || column == 2)
        return numbers[random.bounded(int(std::size(numbers)))];
    // Forty letters are more than the longest text field holds, so saving has to cut them. The
    // size 5 is given because a plain literal would end at the zero byte.
    static const QByteArray texts[] = {"", "Lada", QByteArray(40, 'W'), QByteArray("ab\0cd", 5),
                                       "ut\xF3"};
    return texts[random.bounded(int(std::size(texts)))];
}

// Row by row, from the texts alone.
QByteArray converted(const QList<Row> &rows)
{
    QByteArray bytes;
    for (const Row &row : rows) {
        std::array<QByteArrayView, cartexts::Columns> views;
        for (int c = 0; c < cartexts::Columns; ++c)
            views[size_t(c)] = row[size_t(c)];
        // The buffer starts out uninitialised, so the comparison relies on toBytes setting every
        // byte of it, the unused ends of the texts too.
        char record[TElem::Size];
        cartexts::fromTexts(views).toBytes(record);
        bytes.append(record, TElem::Size);
    }
    return bytes;
}

// Row 0 of the grid holds no record, so data row k is grid row k + 1 and a RowCount of 601 gives
// 600 rows. The same shift by one appears wherever a test goes from its own list to the grid.
QList<Row> rowsOf(const TStringGrid &grid)
{
    QList<Row> rows;
    for (int r = 1; r < grid.RowCount(); ++r) {
        Row row;
        for (int c = 0; c < cartexts::Columns; ++c)
            row[size_t(c)] = grid.Cells(c, r);
        rows << row;
    }
    return rows;
}

} // namespace

// A loaded table is held as its file's records, with texts of its own only
// for rows written since: it must show, edit and save exactly like a table
// held row by row.
class TestRecordRows : public QObject
{
    Q_OBJECT

public:
    // Each value picks the kind of change that savesLikeRowByRow repeats. Q_ENUM makes the names
    // available at run time, where they become part of the data row names.
    enum Edits { None, Cells, WholeRows, RowCounts, Reload };
    Q_ENUM(Edits)

private slots:
    void savesLikeRowByRow_data();
    void savesLikeRowByRow();
    void savesTypedRows_data();
    void savesTypedRows();
    void readErrorPartWay_data();
    void readErrorPartWay();
    void fileGrowingWhileRead();
    void cutLoadedRows_data();
    void cutLoadedRows();
    void findsAsInTheTexts_data();
    void findsAsInTheTexts();

private:
    // Writes the bytes to a file and loads the grid from it. A truncateTo of 0 or more shortens
    // the file to that many bytes while it is open; the default of -1 leaves it whole. An
    // exception from loadRecords passes through to the caller, which readErrorPartWay depends on.
    void load(TStringGrid &grid, const QByteArray &bytes, qint64 truncateTo = -1)
    {
        writeBytes(m_folder.path("in"), bytes);
        CarFile file;
        file.assign(m_folder.path("in"));
        file.reset();
        // The count has to be taken before the file is shortened. Taken afterwards it would match
        // what is left, and the load would not run into the end of the file.
        const qint64 count = file.fileSize();
        if (truncateTo >= 0)
            QVERIFY(QFile::resize(m_folder.path("in"), truncateTo));
        recordrows::loadRecords(grid, file, count);
    }
    QByteArray save(const TStringGrid &grid)
    {
        CarFile file;
        file.assign(m_folder.path("out"));
        file.rewrite();
        recordrows::saveRows(grid, file, grid.RowCount() - 1);
        // The file is closed before it is read back, so that the comparison sees everything that
        // was written.
        file.close();
        return readBytes(m_folder.path("out"));
    }

    // Shared by all tests: "in" holds what is loaded and "out" what is saved. Each test writes its
    // file anew before using it, so nothing carries over from one to the next.
    TestFolder m_folder;
};

void TestRecordRows::savesLikeRowByRow_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<Edits>("edits");
    // Several pages of own rows, so that runs of loaded rows start and end
    // inside pages and at their edges.
    for (const int records : {0, 1, 700}) {
        // Three sizes times five kinds of edits make 15 data rows. With pages of 256 rows, 700
        // records fill two pages and 188 rows of a third.
        for (const Edits edits : {None, Cells, WholeRows, RowCounts, Reload})
            QTest::addRow("%d records, %s", records, QMetaEnum::fromType<Edits>().valueToKey(edits))
                << records << edits;
    }
}

// Every edit is made twice, once in the grid and once in the plain list expected, which knows
// nothing of how the grid stores its rows. At the end both the shown texts and the saved bytes
// have to agree with that list.
void TestRecordRows::savesLikeRowByRow()
{
    QFETCH(int, records);
    QFETCH(Edits, edits);
    // Every data row gets a seed of its own, for example 7001 for 700 records with Cells, so a
    // failure comes back with the same edits on the next run.
    QRandomGenerator random(quint32(records * 10 + edits));
    const QByteArray file = randomFile(random, records);
    TStringGrid grid;
    load(grid, file);
    QList<Row> expected;
    for (int k = 0; k < records; ++k)
        expected << shown(file.constData() + k * TElem::Size);
    // Checked before any edit, so that a fault in loading is not taken for one in editing.
    QCOMPARE(rowsOf(grid), expected);

    for (int step = 0; step < 300 && edits != None; ++step) {
        const int rows = int(expected.size());
        const int row = rows ? int(random.bounded(rows)) : 0;
        const int column = int(random.bounded(cartexts::Columns));
        // A table without rows has nothing to edit, so whatever kind was asked for, the row count
        // is changed until there are rows again. The data rows with 0 records get their first rows
        // this way.
        switch (rows ? edits : RowCounts) {
        case Cells: {
            const QByteArray text = randomText(random, column);
            grid.setCells(column, row + 1, text);
            // The grid is given the whole text but shows it only up to its first zero byte, so the
            // list keeps that part alone.
            expected[row][size_t(column)] = upToZero(text).toByteArray();
            break;
        }
        case WholeRows: {
            // The views handed to setRowCells point into texts, which therefore has to stay alive
            // and unchanged until that call returns.
            Row texts;
            std::array<QByteArrayView, cartexts::Columns> views;
            for (int c = 0; c < cartexts::Columns; ++c) {
                texts[size_t(c)] = randomText(random, c);
                views[size_t(c)] = texts[size_t(c)];
            }
            grid.setRowCells(row + 1, views);
            for (int c = 0; c < cartexts::Columns; ++c)
                expected[row][size_t(c)] = upToZero(texts[size_t(c)]).toByteArray();
            break;
        }
        case RowCounts: {
            // Rows removed and added again come back empty, but for their
            // numbers, which must be integers to save.
            const int count = int(random.bounded(rows + 20)) + 1;
            grid.setRowCount(count);
            expected.resize(count - 1);
            // Only rows past the old count are filled, and when the table shrinks the loop does
            // not run. With 10 rows and a count of 13, r is 10 and 11, which are grid rows 11 and
            // 12.
            for (int r = rows; r < count - 1; ++r) {
                grid.setCells(1, r + 1, "1");
                grid.setCells(2, r + 1, "2");
                expected[r] = Row{{"", "1", "2", "", ""}};
            }
            break;
        }
        case Reload: {
            // Another file read into the table now and then.
            if (step % 50 == 0) {
                // The new file has from 0 to rows records, so a reload keeps or lowers the row
                // count. If it comes out empty, the next step adds rows again.
                const QByteArray other = randomFile(random, int(random.bounded(rows + 1)));
                const int loaded = int(other.size() / TElem::Size);
                load(grid, other, -1);
                expected.resize(loaded);
                for (int k = 0; k < loaded; ++k)
                    expected[k] = shown(other.constData() + k * TElem::Size);
            } else {
                // Between reloads single cells are edited, so that the next file is read over rows
                // with texts of their own, which must not show through.
                grid.setCells(0, row + 1, "x");
                expected[row][0] = "x";
            }
            break;
        }
        // The loop is not entered for None, so this case is there only to make the switch
        // complete.
        case None:
            break;
        }
    }
    // The texts are compared before the bytes, so a wrong cell is reported as a cell and not as a
    // difference somewhere in the file.
    QCOMPARE(rowsOf(grid), expected);
    QCOMPARE(save(grid), converted(expected));
}

void TestRecordRows::savesTypedRows_data()
{
    QTest::addColumn<int>("refusedRow"); // the data row refused, -1 for none
    QTest::addColumn<bool>("emptied");   // that row emptied, else a bad weight
    QTest::addRow("every row saved") << -1 << false;
    // At the edges of pages of 256 rows, of blocks of 18724 records, of
    // the loaded rows between, and the last row.
    for (const int row : {0, 255, 256, 18723, 18724, 19999, 20000, 23000, 39999})
        QTest::addRow("row %d with a bad weight", row) << row << false;
    // Row 18724 is a typed row and row 21000 lies among the loaded ones, so a row is emptied in
    // both kinds of storage.
    for (const int row : {18724, 21000})
        QTest::addRow("row %d emptied", row) << row << true;
}

// Rows typed or pasted, with no file behind them, before and after loaded
// rows (some of them edited), over many pages and blocks: saved as each
// row's texts convert, and the first row that does not refused.
void TestRecordRows::savesTypedRows()
{
    QFETCH(int, refusedRow);
    QFETCH(bool, emptied);
    // Loaded is the index of the first loaded row and LoadedRows their number: rows 20000 to 22999
    // come from the file, and those before and after are typed.
    constexpr int Rows = 40000, Loaded = 20000, LoadedRows = 3000;
    QRandomGenerator random(11);
    TStringGrid grid;
    grid.setRowCount(Rows + 1);
    // For r = 255 the texts begin with "Car 255" and "255", and the weight is "$ff" or " 7". Every
    // number converts, so only the rows spoiled further down can be refused.
    const auto typeRow = [&](int r) {
        const QByteArray texts[] = {"Car " + QByteArray::number(r), QByteArray::number(r % 900),
                                    random.bounded(2) ? "$" + QByteArray::number(r, 16) : " 7",
                                    randomText(random, 3), randomText(random, 4)};
        const std::array<QByteArrayView, cartexts::Columns> views{texts[0], texts[1], texts[2],
                                                                  texts[3], texts[4]};
        grid.setRowCells(r + 1, views);
    };
    for (int r = 0; r < Rows; ++r)
        if (r < Loaded || r >= Loaded + LoadedRows)
            typeRow(r);
    writeBytes(m_folder.path("in"), randomFile(random, LoadedRows));
    CarFile in;
    in.assign(m_folder.path("in"));
    in.reset();
    // The records are read completely before the file is closed, and only then put into the grid,
    // so the rows cannot depend on an open file.
    auto records = std::make_shared<LoadedRecords>(LoadedRows);
    records->read(in);
    in.close();
    grid.setRowSource(Loaded + 1, records, LoadedRows);
    // Ten rows from 20007 to 22716 get texts of their own, which splits the loaded rows into short
    // runs with typed rows between them.
    for (int r = Loaded + 7; r < Loaded + LoadedRows; r += 301)
        typeRow(r);
    // A second refused row after the first, which must not be the one said.
    for (const int r : {refusedRow, refusedRow + 5000}) {
        // Nothing is spoiled for -1. For row 39999 the second row would be 44999, outside the
        // table, so there only the first is spoiled.
        if (refusedRow < 0 || r >= Rows)
            continue;
        // Default views empty all five cells of the row. Otherwise only column 2 is changed, and
        // the number in column 1 still converts.
        if (emptied)
            grid.setRowCells(r + 1, std::array<QByteArrayView, cartexts::Columns>{});
        else
            grid.setCells(2, r + 1, "12x");
    }
    if (refusedRow < 0) {
        QCOMPARE(save(grid), converted(rowsOf(grid)));
        return;
    }
    CarFile file;
    file.assign(m_folder.path("out"));
    file.rewrite();
    QPoint refused;
    QVERIFY(!raisedMessage([&] { recordrows::saveRows(grid, file, Rows, &refused); }).isEmpty());
    file.close();
    // The point holds the column as x and the grid row as y. An emptied row is refused at column
    // 1, the first that must be an integer, and "12x" at column 2; row 255 with a bad weight gives
    // (2, 256).
    QCOMPARE(refused, QPoint(emptied ? 1 : 2, refusedRow + 1));
}

void TestRecordRows::readErrorPartWay_data()
{
    QTest::addColumn<bool>("oldFromFile"); // the old table loaded, else typed
    QTest::addColumn<int>("readable");     // records left in the file
    QTest::addRow("typed table, nothing readable") << false << 0;
    QTest::addRow("typed table, part readable") << false << 300;
    QTest::addRow("loaded table, part readable") << true << 300;
    QTest::addRow("loaded table, all but the last readable") << true << 599;
}

void TestRecordRows::readErrorPartWay()
{
    // The test shortens a file while it is held open. Where that cannot be done, it is skipped
    // with the reason returned here.
    if (const char *why = whyHeldFileCannotChange())
        QSKIP(why);
    QFETCH(bool, oldFromFile);
    QFETCH(int, readable);
    QRandomGenerator random(7);
    TStringGrid grid;
    if (oldFromFile) {
        load(grid, randomFile(random, 400));
    } else {
        grid.setRowCount(401);
        // The texts move through the columns, so row 7 has its text in column 2. They need not be
        // integers, since this table is not saved.
        for (int r = 1; r <= 400; ++r)
            grid.setCells(r % 5, r, "old " + QByteArray::number(r));
    }
    // This is data row 349. With 0 or 300 readable records it lies past the part that was read, so
    // the edit has to survive the failed load.
    grid.setCells(3, 350, "edited");
    const QList<Row> old = rowsOf(grid);

    const QByteArray file = randomFile(random, 600);
    // The extra 20 bytes leave the start of one more record in the file. That record is incomplete
    // and must count as unread.
    QCOMPARE(raisedMessage([&] { load(grid, file, readable * TElem::Size + 20); }),
             QStringLiteral("Read past end of file"));
    // The row count is that of the new file even though reading it failed.
    QCOMPARE(grid.RowCount(), 601);
    const QList<Row> rows = rowsOf(grid);
    for (int k = 0; k < 600; ++k) {
        // With 300 readable records, rows 0 to 299 show the new file, 300 to 399 keep their old
        // texts and 400 to 599 are empty. With 599 readable only the last row is empty, as the old
        // table did not reach that far.
        const Row expected = k < readable ? shown(file.constData() + k * TElem::Size)
                             : k < 400    ? old[k]
                                          : Row();
        QCOMPARE(rows[k], expected);
    }
}

void TestRecordRows::fileGrowingWhileRead()
{
    if (const char *why = whyHeldFileCannotChange())
        QSKIP(why);
    TStringGrid grid;
    const QByteArray first = record("first", 1, 2);
    writeBytes(m_folder.path("in"), first + record("second", 3, 4));
    CarFile file;
    file.assign(m_folder.path("in"));
    file.reset();
    // The count is 2 here, before 1000 more records are appended through a second handle. Only
    // these two may reach the grid, so the row count stays 3.
    const qint64 count = file.fileSize();
    QFile grow(m_folder.path("in"));
    QVERIFY(grow.open(QIODevice::Append));
    grow.write(record("third", 5, 6).repeated(1000));
    grow.close();
    recordrows::loadRecords(grid, file, count);
    QCOMPARE(grid.RowCount(), 3);
    QCOMPARE(rowText(grid, 2), QByteArray("second|3|4||"));
}

void TestRecordRows::cutLoadedRows_data()
{
    QTest::addColumn<QRect>("area"); // data rows from 0, columns
    // The rectangle is given as first column, first row, width and height, so this one covers
    // columns 0 to 4 of data rows 100 to 499.
    QTest::addRow("whole rows, a page and more") << QRect(0, 100, 5, 400);
    QTest::addRow("the make and model") << QRect(0, 0, 1, 700);
    QTest::addRow("colour and plate, across pages") << QRect(3, 200, 2, 400);
    QTest::addRow("the numbers") << QRect(1, 10, 2, 20);
    QTest::addRow("one cell") << QRect(4, 350, 1, 1);
}

// Ctrl+X over loaded rows: the texts it takes, one change signal, and the
// rows emptied without storage of their own.
void TestRecordRows::cutLoadedRows()
{
    QFETCH(QRect, area);
    QRandomGenerator random(11);
    const QByteArray file = randomFile(random, 700);
    TStringGrid grid;
    load(grid, file);
    grid.setCells(3, 351, "edited"); // a row of its own inside
    const auto *model = qobject_cast<const GridModel *>(grid.model());
    QCOMPARE(model->rows().ownRowCount(), 1);

    QList<Row> expected = rowsOf(grid);
    QByteArray text;
    for (int r = area.top(); r <= area.bottom(); ++r) {
        for (int c = area.left(); c <= area.right(); ++c) {
            // The text is taken before the cell is cleared in the next statement. Cells are parted
            // by tabs and every row, the last one too, ends with a line break.
            text += expected[r][size_t(c)] + (c < area.right() ? "\t" : "\r\n");
            expected[r][size_t(c)].clear();
        }
    }
    grid.selectCells(area.left(), area.top() + 1, area.right(), area.bottom() + 1);
    // The spy is made after the edit of row 351, whose own signal would otherwise be counted with
    // that of the cut.
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    grid.cut();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), codepage::toUnicode(text));
    // The row edited above may keep its storage or lose it, but the cut must not give any other
    // row storage, even when it covers all 700.
    QVERIFY(model->rows().ownRowCount() <= 1);
    QCOMPARE(rowsOf(grid), expected);
    // Rows with numbers left save as their texts say.
    if (area.left() > 2 || area.right() < 1)
        QCOMPARE(save(grid), converted(expected));
}

// The clipboard needs a GUI application, which this macro creates.
QTEST_MAIN(TestRecordRows)
#include "tst_recordrows.moc"

void TestRecordRows::findsAsInTheTexts_data()
{
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeCell");
    QTest::addRow("contained") << false << false;
    QTest::addRow("contained, match case") << true << false;
    QTest::addRow("whole cell") << false << true;
    QTest::addRow("whole cell, match case") << true << true;
}

void TestRecordRows::findsAsInTheTexts()
{
    // The records searched in place find the rows their texts would.
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeCell);
    QRandomGenerator random(34);
    const int records = 3000;
    const QByteArray file = randomFile(random, records);
    TStringGrid grid;
    load(grid, file);
    const RowStore::SourceRun run = grid.sourceRun(1);
    // All loaded rows have to form a single run, so that record numbers in the source match the
    // positions in file.
    QCOMPARE(run.rows, records);
    QStringList texts{QStringLiteral("-"), QStringLiteral("1"), QStringLiteral("42"),
                      QStringLiteral("-1")};
    for (int i = 0; i < 60; ++i) {
        // Most texts searched for are taken from cells of the file itself, so that there is
        // something to find.
        const Row row = shown(file.constData() + random.bounded(records) * TElem::Size);
        const QByteArray &cell = row[size_t(random.bounded(cartexts::Columns))];
        const qsizetype from = cell.isEmpty() ? 0 : random.bounded(int(cell.size()));
        // Without whole cell the text has 1 to 8 bytes, fewer where the cell ends sooner: from
        // place 3 of a 5-byte cell at most 2 remain.
        const qsizetype length = wholeCell ? cell.size() : random.bounded(1, 9);
        texts << codepage::toUnicode(cell.mid(from, wholeCell ? -1 : length));
    }
    for (const QString &text : texts) {
        const CellMatch match(text, matchCase, wholeCell);
        int found = 0;
        // findRow gives records when no further row matches. Each search starts just after the
        // last hit, so every matching row is compared, and the step past the end finishes the
        // loop.
        for (qsizetype first = 0; first < records;) {
            const qsizetype fast = run.source->findRow(first, records, match);
            // Naming the class calls the general RowSource search even where the source overrides
            // it, which makes it the measure for the faster one.
            QCOMPARE(fast, run.source->RowSource::findRow(first, records, match));
            first = fast + 1;
            found += fast < records;
        }
        // Two searches that both find nothing would agree as well. A single character surely
        // occurs somewhere in 3000 records, so at least one hit is required for it.
        if (!wholeCell && text.size() == 1 && text != QStringLiteral("-"))
            QVERIFY2(found > 0, qPrintable(text));
    }
}
