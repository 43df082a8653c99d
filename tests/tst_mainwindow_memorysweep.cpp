// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "allocationfaults.h"
#include "filefixtures.h"
#include "find/finddialog.h"
#include "gridsupport.h"
#include "mainwindow/tform1.h"
#include "recordfixtures.h"

#include "base/errorguard.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <functional>
#include <memory>
#include <new>

using namespace testsupport;
using allocationfaults::Counter;

namespace {

// What the error dialog would say, as the application's reporter words it.
class DialogTexts final : public ErrorReporter
{
public:
    void reportCurrentException() noexcept override
    {
        try {
            throw;
        } catch (const Exception &e) {
            texts.append(e.message());
        } catch (const std::bad_alloc &) {
            texts.append(QStringLiteral("Out of memory"));
        } catch (const std::exception &e) {
            texts.append(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            texts.append(QStringLiteral("Unknown exception"));
        }
    }

    QStringList texts;
};

// Every cell and the shape, as a digest: tables of 16,384 rows and more are
// compared many times over.
QByteArray digest(const TStringGrid &grid)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QByteArray shape =
        QByteArray::number(grid.RowCount()) + 'x' + QByteArray::number(grid.ColCount());
    hash.addData(shape);
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c) {
            hash.addData(grid.cellView(c, r));
            hash.addData(QByteArrayView("|", 1));
        }
    return hash.result();
}

bool fullSweep()
{
    return qEnvironmentVariableIntValue("CARTABLE_FULL_SWEEP") == 1;
}

} // namespace

Q_DECLARE_METATYPE(Counter)

// Every command that changes the table, with its k-th allocation made to
// fail (and, on its own count, its k-th ask of the memory budget), for k =
// 1, 2, ... until it completes: after each failure the table, the history
// and what each step undoes to are as before, and the user was told "Out of
// memory".
class TestMemorySweep : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sweep_data();
    void sweep();
    void cleanupTestCase();

private:
    TStringGrid &grid() { return *m_form->StringGrid1; }
    QString path(const char *name) const { return m_dir->path(QString::fromLatin1(name)); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }
    void guarded(const std::function<void()> &work) { errorguard::guarded(m_texts, work); }
    void rowCount(qint64 n)
    {
        m_form->Edit1->setText(QString::number(n));
        guarded([&] { m_form->Button4Click(); });
        grid().setFocus();
    }
    void clipboard(const QByteArray &text)
    {
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("text/plain"), text);
        QGuiApplication::clipboard()->setMimeData(mime);
    }
    void clickHeading(int column) { testsupport::clickHeading(grid(), column); }
    void setUp(int rows);
    // The table's digest after each step of the history is undone, then
    // after each is redone; the history is left where it was.
    QByteArrayList history();

    std::unique_ptr<TestFolder> m_dir;
    // Where edits, pastes and cuts go: in the large table, across the
    // boundary of a page of rows and of a slice of replace all's.
    int m_at = 1;
    DialogTexts m_texts;
    std::unique_ptr<TForm1> m_form;
};

void TestMemorySweep::init()
{
    m_dir = std::make_unique<TestFolder>();
    m_texts.texts.clear();
}

void TestMemorySweep::cleanup()
{
    m_form.reset();
    m_dir.reset();
}

// A table of `rows` records and a history of two steps.
void TestMemorySweep::setUp(int rows)
{
    QByteArray bytes;
    for (int i = 0; i < rows; ++i)
        bytes += record("Lada " + QByteArray::number(i), 60 + i % 100, 900, i % 3 ? "feher" : "",
                        "ABC-" + QByteArray::number(i % 1000));
    writeBytes(path("table"), bytes);
    writeBytes(path("other"), record("Trabant", 26, 615).repeated(5));
    m_form = std::make_unique<TForm1>(m_texts);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    guarded([&] { m_form->openTable(path("table")); });
    grid().setFocus();
    rowCount(rows + 2);
    clipboard("Skoda\t70\nOpel\t90");
    grid().selectCells(0, 2, 0, 2);
    key(Qt::Key_V, Qt::ControlModifier);
    QVERIFY(grid().history().count() >= 2);
    QVERIFY(m_texts.texts.isEmpty());
}

QByteArrayList TestMemorySweep::history()
{
    TableHistory &h = grid().history();
    const int index = h.index();
    QByteArrayList digests;
    const auto move = [&](bool back) {
        guarded([&] { back ? h.undo() : h.redo(); });
        digests << digest(grid());
    };
    while (h.canUndo())
        move(true);
    while (h.canRedo())
        move(false);
    while (h.index() > index)
        guarded([&] { h.undo(); });
    digests << QByteArray::number(h.count()) + '/' + QByteArray::number(h.index());
    return digests;
}

void TestMemorySweep::sweep_data()
{
    using Command = std::function<void(TestMemorySweep &)>;
    QTest::addColumn<Counter>("counter");
    QTest::addColumn<int>("rows");
    QTest::addColumn<Command>("prepare"); // unarmed, before the command
    QTest::addColumn<Command>("command");

    const QList<std::pair<const char *, std::pair<Command, Command>>> commands{
        {"open",
         {{},
          [](TestMemorySweep &t) { t.guarded([&] { t.m_form->openTable(t.path("other")); }); }}},
        {"save",
         {{},
          [](TestMemorySweep &t) { t.guarded([&] { t.m_form->saveTable(t.path("saved")); }); }}},
        {"edit",
         {[](TestMemorySweep &t) { t.grid().selectCells(1, t.m_at + 2, 1, t.m_at + 2); },
          // The keystroke is the change: the editor writes the cell at once.
          [](TestMemorySweep &t) { t.key(Qt::Key_7); }}},
        // A later keystroke joins the edit's step.
        {"edit, typing on",
         {[](TestMemorySweep &t) {
              t.grid().selectCells(1, t.m_at + 2, 1, t.m_at + 2);
              t.key(Qt::Key_7);
          },
          [](TestMemorySweep &t) { t.key(Qt::Key_8); }}},
        {"paste",
         {[](TestMemorySweep &t) {
              t.clipboard("Fiat\t55\tkek\nSeat\t66\tzold\nVolvo\t120\tfekete");
              t.grid().selectCells(0, t.m_at, 0, t.m_at);
          },
          [](TestMemorySweep &t) { t.key(Qt::Key_V, Qt::ControlModifier); }}},
        {"cut",
         {[](TestMemorySweep &t) { t.grid().selectCells(0, t.m_at, 2, t.m_at + 2); },
          [](TestMemorySweep &t) { t.key(Qt::Key_X, Qt::ControlModifier); }}},
        {"rows up", {{}, [](TestMemorySweep &t) { t.rowCount(t.grid().RowCount() + 20); }}},
        {"rows down", {{}, [](TestMemorySweep &t) { t.rowCount(t.grid().RowCount() - 3); }}},
        {"replace all",
         {[](TestMemorySweep &t) {
              t.key(Qt::Key_H, Qt::ControlModifier);
              auto *dialog = t.m_form->findChild<FindDialog *>();
              QTRY_VERIFY(dialog && dialog->isVisible());
              const QList<QLineEdit *> boxes = dialog->findChildren<QLineEdit *>();
              boxes.value(0)->setText(QStringLiteral("a"));
              boxes.value(1)->setText(QStringLiteral("o"));
          },
          [](TestMemorySweep &t) {
              emit t.m_form->findChild<FindDialog *>()->replaceAllRequested();
          }}},
        {"rows inserted",
         {[](TestMemorySweep &t) { t.grid().selectCells(1, t.m_at, 1, t.m_at + 2); },
          [](TestMemorySweep &t) { t.key(Qt::Key_Plus, Qt::ControlModifier); }}},
        {"rows deleted",
         {[](TestMemorySweep &t) { t.grid().selectCells(1, t.m_at, 1, t.m_at + 1); },
          [](TestMemorySweep &t) { t.key(Qt::Key_Minus, Qt::ControlModifier); }}},
        // Makes as texts ("Lada 10" before "Lada 2"), horsepower by value.
        {"sorted by make", {{}, [](TestMemorySweep &t) { t.clickHeading(0); }}},
        // From the other way: the small table's horsepower is in order.
        {"sorted by horsepower",
         {[](TestMemorySweep &t) {
              t.clickHeading(1);
              t.clickHeading(1);
          },
          [](TestMemorySweep &t) { t.clickHeading(1); }}},
        // The other way as a second click sorts, called directly: going
        // through the history between the runs takes the header's arrow
        // away, and with it what a second click would do.
        {"sorted by make, the other way",
         {{},
          [](TestMemorySweep &t) {
              t.guarded([&] { t.grid().sortRows(0, Qt::DescendingOrder); });
          }}},
        {"sorted by horsepower, the other way",
         {{},
          [](TestMemorySweep &t) {
              t.guarded([&] { t.grid().sortRows(1, Qt::DescendingOrder); });
          }}},
    };
    const auto undo = [](TestMemorySweep &t) { t.key(Qt::Key_Z, Qt::ControlModifier); };
    const auto redo = [](TestMemorySweep &t) { t.key(Qt::Key_Y, Qt::ControlModifier); };
    for (const auto &[counter, what] :
         {std::pair(Counter::New, "allocation"), std::pair(Counter::Budget, "budget")})
        for (const int rows : {3, 16'400}) {
            for (const auto &[name, c] : commands) {
                const auto &[prepare, command] = c;
                QTest::addRow("%s, %s, %d rows", what, name, rows)
                    << counter << rows << prepare << command;
                if (QByteArray(name) == "open" || QByteArray(name) == "save")
                    continue; // no step of their own
                const Command done = [prepare, command](TestMemorySweep &t) {
                    if (prepare)
                        prepare(t);
                    command(t);
                    t.grid().setFocus();
                };
                QTest::addRow("%s, undo %s, %d rows", what, name, rows)
                    << counter << rows << done << Command(undo);
                QTest::addRow("%s, redo %s, %d rows", what, name, rows)
                    << counter << rows << Command([done, undo](TestMemorySweep &t) {
                           done(t);
                           undo(t);
                       })
                    << Command(redo);
            }
        }
}

void TestMemorySweep::sweep()
{
    using Command = std::function<void(TestMemorySweep &)>;
    QFETCH(Counter, counter);
    QFETCH(int, rows);
    QFETCH(Command, prepare);
    QFETCH(Command, command);
    m_at = rows > 3 ? 16'383 : 1;
    if (rows > 3 && !fullSweep() && QByteArray(QTest::currentDataTag()).contains("redo"))
        QSKIP("the full sweep only (CARTABLE_FULL_SWEEP=1)");

    const auto start = [&] {
        m_form.reset();
        m_texts.texts.clear();
        setUp(rows);
        if (prepare)
            prepare(*this);
        grid().setFocus();
    };
    start();
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(m_texts.texts.isEmpty(), qPrintable(m_texts.texts.join('\n')));
    const QByteArray cells = digest(grid());
    const QByteArrayList steps = history();

    // Each fault found is noted and the sweep goes on from a fresh window,
    // so that one run names them all.
    const qint64 qtBefore = allocationfaults::qtPoints();
    qint64 points = 0;
    QStringList faults;
    for (qint64 k = 1;; ++k) {
        m_texts.texts.clear();
        allocationfaults::arm(counter, k);
        command(*this);
        allocationfaults::disarm();
        const qint64 at = allocationfaults::failedAt();
        if (!at)
            break;
        ++points;
        // The large table's replace all fails at every row it makes: past
        // its first points the bounded sweep goes on in growing strides
        // (the full one in steps of 16), through the page and slice
        // boundaries all the same.
        k = at + (rows <= 3 || points <= 64 ? 0 : fullSweep() ? 15 : points / 2);
        const QString where = QStringLiteral("%1 %2 (%3)")
                                  .arg(counter == Counter::New ? "allocation" : "ask")
                                  .arg(at)
                                  .arg(allocationfaults::failedStack().join(" < "));
        QStringList wrong;
        if (m_texts.texts != QStringList{QStringLiteral("Out of memory")})
            wrong << "told \"" + m_texts.texts.join(" / ") + '"';
        // An editor the failure left open is closed as the user would.
        if (QApplication::focusWidget() != &grid())
            key(Qt::Key_Escape);
        grid().setFocus();
        if (digest(grid()) != cells)
            wrong << QStringLiteral("the table changed");
        // The large table's history is looked through at the first points
        // and then at every 16th, unless the full sweep is asked.
        if (rows <= 3 || fullSweep() || points <= 8 || points % 16 == 0)
            if (history() != steps)
                wrong << QStringLiteral("the history changed");
        if (!wrong.isEmpty()) {
            faults << where + ": " + wrong.join(", ");
            start();
        }
    }
    // The run that completed did its work.
    if (!QByteArray(QTest::currentDataTag()).contains("save"))
        QVERIFY2(digest(grid()) != cells, "the command changed nothing");
    qInfo("%lld points failed, %lld passed over inside Qt", points,
          allocationfaults::qtPoints() - qtBefore);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

// Where in our code the points passed over were made, for the log.
void TestMemorySweep::cleanupTestCase()
{
    qInfo("passed over inside Qt, from: %s", qPrintable(allocationfaults::qtPlaces().join("; ")));
}

QTEST_MAIN(TestMemorySweep)
#include "tst_mainwindow_memorysweep.moc"
