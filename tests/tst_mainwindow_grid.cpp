// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

// The grid as the window has it, built by setupUi from the .ui file: its
// selection, its current cell and what it paints of them.
#include "gridsupport.h"
#include "mainwindow/tform1.h"
#include "testreporter.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

class TestWindowGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_form.reset(); }

    void paintedIsSelected_data();
    void paintedIsSelected();
    void ctrlMoveKeepsOneCell();
    void currentCellAfterNoRows();
    void undoneGrowthKeepsSelection();

private:
    TStringGrid &grid() { return *m_form->StringGrid1; }
    void rowCount(int n)
    {
        m_form->Edit1->setText(QString::number(n));
        m_form->Button4Click();
    }
    // Every shown cell whose look differs from what the grid has selected,
    // as "column,row" (data rows), or empty.
    QString paintedAgainstSelected();
    QString step(QRandomGenerator &random);

    TestReporter m_reporter;
    std::unique_ptr<TForm1> m_form;
};

void TestWindowGrid::init()
{
    m_form = std::make_unique<TForm1>(m_reporter);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    grid().setFocus();
}

QString TestWindowGrid::paintedAgainstSelected()
{
    QWidget *viewport = grid().viewport();
    const QImage image = viewport->grab().toImage();
    const QColor highlight = grid().palette().color(QPalette::Active, QPalette::Highlight);
    const QColor base = grid().palette().color(QPalette::Active, QPalette::Base);
    // Nearer the highlight than the background: the current cell's is a
    // shade lighter.
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    // An open editor covers its cell.
    QRect editor;
    for (const QLineEdit *e : viewport->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e->geometry();
    const int headingRows = grid().RowCount() - grid().dataRowCount();
    QStringList wrong;
    for (int r = 0; r < grid().dataRowCount(); ++r) {
        for (int c = 0; c < grid().ColCount(); ++c) {
            const QRect cell = grid().dataCellRect(c, r);
            if (cell.top() > viewport->height())
                return wrong.join(' ');
            if (!viewport->rect().contains(cell.topLeft() + QPoint(2, 2)) ||
                cell.contains(editor.center()))
                continue;
            // The corner, clear of the text and of the current cell's frame.
            const QColor shown = image.pixelColor(cell.topLeft() + QPoint(2, 2));
            const bool painted = distance(shown, highlight) < distance(shown, base);
            const bool selected = grid().selectedArea().contains(c, r + headingRows);
            if (painted != selected)
                wrong << u"%1,%2"_s.arg(c).arg(r);
        }
    }
    return wrong.join(' ');
}

// One thing a user does, at random, described.
QString TestWindowGrid::step(QRandomGenerator &random)
{
    QWidget *viewport = grid().viewport();
    static constexpr Qt::KeyboardModifier held[] = {Qt::NoModifier, Qt::ShiftModifier,
                                                    Qt::ControlModifier};
    const Qt::KeyboardModifiers modifiers =
        held[random.bounded(3)] | (random.bounded(4) == 0 ? Qt::ShiftModifier : Qt::NoModifier);
    const auto anywhere = [&] {
        return QPoint(random.bounded(viewport->width()), random.bounded(viewport->height()));
    };
    static constexpr Qt::Key keys[] = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,
                                       Qt::Key_Down,   Qt::Key_Home,     Qt::Key_End,
                                       Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Space};
    switch (random.bounded(9)) {
    case 0:
    case 1: {
        const Qt::Key key = keys[random.bounded(int(std::size(keys)))];
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        return u"key %1 %2"_s.arg(key, 0, 16).arg(modifiers.toInt(), 0, 16);
    }
    case 2: {
        const QPoint at = anywhere();
        QTest::mouseClick(viewport, Qt::LeftButton, modifiers, at);
        return u"click %1,%2 %3"_s.arg(at.x()).arg(at.y()).arg(modifiers.toInt(), 0, 16);
    }
    case 3: {
        const QPoint from = anywhere();
        const QPoint to = anywhere();
        QTest::mousePress(viewport, Qt::LeftButton, modifiers, from);
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, to);
        return u"drag %1,%2 to %3,%4"_s.arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y());
    }
    case 4: {
        const QPoint at = anywhere();
        const int delta = random.bounded(2) ? 120 : -120;
        QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        return u"wheel %1"_s.arg(delta);
    }
    case 5:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        return u"Ctrl+A"_s;
    case 6: {
        static constexpr int counts[] = {0, 1, 2, 5, 30};
        const int n = counts[random.bounded(int(std::size(counts)))];
        rowCount(n);
        grid().setFocus();
        return u"RowCount %1"_s.arg(n);
    }
    case 7:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        return u"Ctrl+Z"_s;
    default:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        const bool keep = random.bounded(2);
        QTest::keyClick(QApplication::focusWidget(), keep ? Qt::Key_Return : Qt::Key_Escape);
        return keep ? u"x Enter"_s : u"x Esc"_s;
    }
}

void TestWindowGrid::paintedIsSelected_data()
{
    QTest::addColumn<quint32>("seed");
    // A few seeds here; CARTABLE_GRID_WALK_SEEDS asks for more.
    const int seeds = qEnvironmentVariableIsSet("CARTABLE_GRID_WALK_SEEDS")
                          ? qEnvironmentVariableIntValue("CARTABLE_GRID_WALK_SEEDS")
                          : 5;
    for (int s = 1; s <= seeds; ++s)
        QTest::addRow("seed %d", s) << quint32(s);
}

// Whatever a user does, the cells that look selected are the grid's range,
// the one that copy and cut take, and Qt's own selection stays empty.
void TestWindowGrid::paintedIsSelected()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    rowCount(12);
    grid().setFocus();
    QStringList done;
    for (int i = 0; i < 300; ++i) {
        done << step(random);
        if (done.size() > 8)
            done.removeFirst();
        const QString wrong = paintedAgainstSelected();
        if (!wrong.isEmpty() || grid().selectionModel()->hasSelection()) {
            const QRect area = grid().selectedArea();
            QFAIL(qPrintable(u"step %1, after %2: painted otherwise than the range %3,%4 %5,%6: "
                             u"%7; Qt's selection: %8"_s.arg(i)
                                 .arg(done.join(", "))
                                 .arg(area.left())
                                 .arg(area.top())
                                 .arg(area.right())
                                 .arg(area.bottom())
                                 .arg(wrong)
                                 .arg(grid().selectionModel()->selectedIndexes().size())));
        }
    }
}

// The walk's first find, as a user meets it: a click, then Ctrl+Right.
void TestWindowGrid::ctrlMoveKeepsOneCell()
{
    rowCount(5);
    grid().setCells(0, 2, "A");
    grid().setCells(1, 2, "B");
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().dataCellRect(0, 1).center());
    QTest::keyClick(&grid(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(paintedAgainstSelected(), QString());
    QVERIFY(!grid().selectionModel()->hasSelection());
    // Ctrl moves the current cell alone: A stays the range, as copy says.
    QTest::keyClick(&grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"A\r\n"_s);
}

// No rows, then rows again: what the user types goes into the first cell.
void TestWindowGrid::currentCellAfterNoRows()
{
    rowCount(0);
    QCOMPARE(grid().currentCell(), QPoint(-1, -1));
    rowCount(100);
    QCOMPARE(grid().currentCell(), QPoint(0, 0));
    // Tab from the row-count box round to the grid, then type.
    m_form->Edit1->setFocus();
    for (int i = 0; i < 8 && QApplication::focusWidget() != &grid(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &grid());
    QTest::keyClick(&grid(), Qt::Key_X);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(grid().Cells(0, 0), "x");
    // And Ctrl+Z takes that back, not the row count.
    QTest::keyClick(&grid(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(grid().Cells(0, 0), "");
    QCOMPARE(grid().RowCount(), 100);
}

// Undoing more rows takes them away and leaves the selection where it was,
// not on the last row left.
void TestWindowGrid::undoneGrowthKeepsSelection()
{
    rowCount(10);
    rowCount(20);
    grid().selectCells(1, 2, 3, 4);
    QTest::keyClick(&grid(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(grid().RowCount(), 10);
    QCOMPARE(grid().selectedArea(), QRect(QPoint(1, 2), QPoint(3, 4)));
    QCOMPARE(grid().currentCell(), QPoint(1, 2));
    QCOMPARE(paintedAgainstSelected(), QString());
    // Redone, the rows come back selected.
    QTest::keyClick(&grid(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(grid().selectedArea(), QRect(QPoint(0, 10), QPoint(4, 19)));
}

QTEST_MAIN(TestWindowGrid)
#include "tst_mainwindow_grid.moc"
