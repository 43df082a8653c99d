// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/codepage.h"
#include "find/replaceall.h"
#include "grid/tstringgrid.h"
#include "gridsupport.h"

#include <QTest>

#include <memory>

using namespace testsupport;

namespace {

// Rows as a loaded file gives them: "Opel|N|...|kék|..." with every tenth
// make a Lada.
class Cars final : public RowSource
{
public:
    explicit Cars(int rows) : m_rows(rows) {}
    qsizetype rowCount() const override { return m_rows; }
    void rowTexts(qsizetype row, RowTexts &texts) const override
    {
        texts.append(row % 10 == 0 ? "Lada Niva" : "Opel Astra");
        texts.append(QByteArray::number(row));
        texts.append("1000");
        texts.append(codepage::fromUnicode(u"kék"));
        texts.append("ABC-" + QByteArray::number(row % 1000));
    }

private:
    int m_rows;
};

// A grid (never shown) of `rows` loaded rows with a few edited.
std::unique_ptr<TStringGrid> loadedGrid(int rows)
{
    auto grid = std::make_unique<TStringGrid>();
    grid->setRowCount(rows + 1);
    grid->setRowSource(1, std::make_shared<Cars>(rows), rows);
    grid->setCells(0, 2, "Lada Samara");
    grid->setCells(3, 5, codepage::fromUnicode(u"KÉK és kék"));
    grid->history().clear();
    return grid;
}

} // namespace

// Replace all on the grid: one step of its history, nothing changed when
// stopped.
class TestFindReplace : public QObject
{
    Q_OBJECT

private slots:
    void oneStepOfTheHistory();
    void stoppedChangesNothing_data();
    void stoppedChangesNothing();
    void keepsLittleOfLoadedRows();
};

void TestFindReplace::oneStepOfTheHistory()
{
    const auto grid = loadedGrid(1000);
    const QByteArray before = dump(*grid);
    const CellMatch match(QStringLiteral("LADA"), false, false);
    QCOMPARE(replaceAll(*grid, match, "Zsiguli"), std::optional<qint64>(101));
    QCOMPARE(grid->Cells(0, 1), QByteArray("Zsiguli Niva"));
    QCOMPARE(grid->Cells(0, 2), QByteArray("Zsiguli Samara"));
    QCOMPARE(grid->Cells(0, 3), QByteArray("Opel Astra"));
    QCOMPARE(grid->Cells(0, 991), QByteArray("Zsiguli Niva"));
    QCOMPARE(grid->history().count(), 1);
    const QByteArray after = dump(*grid);
    grid->undo();
    QCOMPARE(dump(*grid), before);
    grid->redo();
    QCOMPARE(dump(*grid), after);

    // Cells whose texts stay the same are not counted; the case folds.
    const CellMatch kek(QStringLiteral("kék"), false, false);
    QCOMPARE(replaceAll(*grid, kek, codepage::fromUnicode(u"kék")), std::optional<qint64>(1));
    QCOMPARE(grid->Cells(3, 5), codepage::fromUnicode(u"kék és kék"));
    QCOMPARE(grid->history().count(), 2);
    QCOMPARE(replaceAll(*grid, CellMatch(QStringLiteral("Wartburg"), false, false), "x"),
             std::optional<qint64>(0));
    QCOMPARE(grid->history().count(), 2);
}

void TestFindReplace::stoppedChangesNothing_data()
{
    QTest::addColumn<bool>("writing"); // stopped while the rows are written
    QTest::addRow("while finding") << false;
    QTest::addRow("while writing") << true;
}

void TestFindReplace::stoppedChangesNothing()
{
    QFETCH(bool, writing);
    const auto grid = loadedGrid(300'000);
    grid->setCells(4, 7, "XYZ-1"); // a step before, kept as it was
    grid->setCells(4, 8, "XYZ-2"); // and one undone, which can still be redone
    grid->undo();
    grid->selectCells(1, 3, 2, 4);
    const QByteArray before = dump(*grid);
    const CellMatch match(QStringLiteral("Opel"), false, false);
    // The rows written are counted from 0 again once the search is done.
    qint64 last = 0;
    bool inWriting = false;
    const auto stop = [&](qint64 done, qint64) {
        inWriting = inWriting || done < last;
        last = done;
        return writing ? !inWriting : done < 150'000;
    };
    QCOMPARE(replaceAll(*grid, match, "Audi", stop), std::nullopt);
    QCOMPARE(inWriting, writing);
    QCOMPARE(dump(*grid), before);
    QCOMPARE(grid->history().count(), 2);
    QCOMPARE(grid->history().index(), 1);
    QCOMPARE(grid->selectedArea(), QRect(QPoint(1, 3), QPoint(2, 4)));
    grid->redo();
    QCOMPARE(grid->Cells(4, 8), QByteArray("XYZ-2"));
    grid->undo();
    grid->undo();
    QCOMPARE(grid->Cells(4, 7), QByteArray("ABC-6"));
}

void TestFindReplace::keepsLittleOfLoadedRows()
{
    // The loaded rows' old texts are their records, which the history
    // shares: it keeps where the rows are, no more than the bytes changed.
    const int rows = 100'000;
    const auto grid = loadedGrid(rows);
    const CellMatch match(QStringLiteral("Opel"), true, false);
    QCOMPARE(replaceAll(*grid, match, "Audi"), std::optional<qint64>(rows - rows / 10 - 1));
    const qint64 bytes = grid->history().bytes();
    QVERIFY2(bytes <= qint64(rows) * 4, qPrintable(QString::number(bytes)));
}

QTEST_MAIN(TestFindReplace)
#include "tst_find_replace.moc"
