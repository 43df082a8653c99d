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

void TestFindReplace::stoppedChangesNothing()
{
    const auto grid = loadedGrid(300'000);
    const QByteArray before = dump(*grid);
    const CellMatch match(QStringLiteral("Opel"), false, false);
    bool asked = false;
    const auto stop = [&](qint64 done, qint64) {
        asked = true;
        return done < 150'000;
    };
    QCOMPARE(replaceAll(*grid, match, "Audi", stop), std::nullopt);
    QVERIFY(asked);
    QCOMPARE(dump(*grid), before);
    QCOMPARE(grid->history().count(), 0);
}

void TestFindReplace::keepsLittleOfLoadedRows()
{
    // The loaded rows' old texts are their records, which the history
    // shares: it keeps a few bytes a row, not the rows.
    const int rows = 100'000;
    const auto grid = loadedGrid(rows);
    const CellMatch match(QStringLiteral("Opel"), true, false);
    QCOMPARE(replaceAll(*grid, match, "Audi"), std::optional<qint64>(rows - rows / 10 - 1));
    const qint64 bytes = grid->history().bytes();
    QVERIFY2(bytes <= qint64(rows) * 24, qPrintable(QString::number(bytes)));
}

QTEST_MAIN(TestFindReplace)
#include "tst_find_replace.moc"
