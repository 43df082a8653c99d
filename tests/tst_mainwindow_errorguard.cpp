// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/errorguard.h"
#include "base/exceptions.h"
#include "errorbox.h"
#include "filedialogdriver.h"
#include "filefixtures.h"
#include "mainwindow/tform1.h"
#include "shell/tapplication.h"

#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace testsupport;

// Every place where Qt calls into the program and the program can raise:
// the error must be reported there, by the guard, and never travel on into
// Qt's frames (without the guard such a test dies in std::terminate, or the
// error reaches TApplication::notify, which counts it).
class TestErrorGuard : public QObject
{
    Q_OBJECT

public:
    enum class EntryPoint {
        OpenClick,
        SaveClick,
        RowCountClick,
        GridTyping,
        GridCut,
        GridPaste,
        EditorTyping,
    };
    Q_ENUM(EntryPoint)

private slots:
    void init();
    void cleanup() { m_form.reset(); }
    void reportedByGuard_data();
    void reportedByGuard();
    void editorClosedWithoutCommitDuringReport();

private:
    // From here on the grid's next change raises "Boom", as our code would
    // part-way through a key or an edit.
    void failOnNextGridChange()
    {
        QObject::connect(m_form->StringGrid1->model(), &QAbstractItemModel::dataChanged,
                         m_form.get(), [this] {
                             if (std::exchange(m_failArmed, false))
                                 throw Exception(QStringLiteral("Boom"));
                         });
        m_failArmed = true;
    }
    void enter(EntryPoint entry);

    TestFolder m_dir;
    std::unique_ptr<TForm1> m_form;
    bool m_failArmed = false;
};

void TestErrorGuard::init()
{
    m_form = std::make_unique<TForm1>(*qobject_cast<TApplication *>(QCoreApplication::instance()));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    m_form->StringGrid1->setFocus();
}

void TestErrorGuard::enter(EntryPoint entry)
{
    TStringGrid *grid = m_form->StringGrid1;
    grid->setCurrentIndex(grid->model()->index(0, 0));
    switch (entry) {
    case EntryPoint::OpenClick:
        answerNextFileDialog(m_dir.path("missing"));
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        break;
    case EntryPoint::SaveClick:
        answerNextFileDialog(m_dir.path("no folder/table"));
        QTest::mouseClick(m_form->Button2, Qt::LeftButton);
        break;
    case EntryPoint::RowCountClick:
        m_form->Edit1->setText(QStringLiteral("abc"));
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        break;
    case EntryPoint::GridTyping:
        failOnNextGridChange();
        QTest::keyClick(grid, Qt::Key_X);
        break;
    case EntryPoint::GridCut:
        grid->setCells(0, 1, "cut me");
        failOnNextGridChange();
        QTest::keySequence(grid, QKeySequence::Cut);
        break;
    case EntryPoint::GridPaste:
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        failOnNextGridChange();
        QTest::keySequence(grid, QKeySequence::Paste);
        break;
    case EntryPoint::EditorTyping: {
        QTest::keyClick(grid, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && editor != grid);
        failOnNextGridChange();
        QTest::keyClick(editor, Qt::Key_Y);
        break;
    }
    }
}

void TestErrorGuard::reportedByGuard_data()
{
    QTest::addColumn<EntryPoint>("entry");
    QTest::addColumn<QString>("message");
    QTest::addRow("Open button") << EntryPoint::OpenClick << "File not found";
    QTest::addRow("Save button") << EntryPoint::SaveClick << "Invalid filename";
    QTest::addRow("row count button")
        << EntryPoint::RowCountClick << "\"abc\" is an invalid integer";
    QTest::addRow("key typed in the grid") << EntryPoint::GridTyping << "Boom";
    QTest::addRow("cut") << EntryPoint::GridCut << "Boom";
    QTest::addRow("paste") << EntryPoint::GridPaste << "Boom";
    QTest::addRow("in-place editor change") << EntryPoint::EditorTyping << "Boom";
}

void TestErrorGuard::reportedByGuard()
{
    QFETCH(EntryPoint, entry);
    QFETCH(QString, message);
    auto *app = qobject_cast<TApplication *>(QCoreApplication::instance());
    const int lastResort = app->lastResortReports();
    SeenBox seen;
    answerErrorBox(Qt::Key_Return, &seen);
    enter(entry);
    QTRY_VERIFY(seen.shown);
    QCOMPARE(seen.text.section(u'\n', 0, 0), message + u'.');
    QCOMPARE(app->lastResortReports(), lastResort);
    QVERIFY(m_form->isVisible()); // OK goes on
}

// The error dialog takes the focus from an open in-place editor. Each
// keystroke is in the cell already, so the editor closes without committing
// again: a commit that failed then would be a second error during the
// report, which ends the program.
void TestErrorGuard::editorClosedWithoutCommitDuringReport()
{
    TStringGrid *grid = m_form->StringGrid1;
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != grid);
    QTest::keyClicks(editor, QStringLiteral("Opel"));
    QCOMPARE(grid->Cells(0, 1), QByteArray("Opel"));

    auto *app = qobject_cast<TApplication *>(QCoreApplication::instance());
    QSignalSpy commits(grid->itemDelegate(), &QAbstractItemDelegate::commitData);
    int commitsWhileShown = -1;
    bool editorOpenWhileShown = true;
    whenModalShows<QMessageBox>([&](QMessageBox *box) {
        commitsWhileShown = int(commits.count());
        editorOpenWhileShown = grid->indexWidget(grid->currentIndex()) != nullptr;
        QTest::keyClick(box, Qt::Key_Return);
        return true;
    });
    QTimer::singleShot(0, app, [app] {
        errorguard::guarded(*app, [] { throw Exception(QStringLiteral("First")); });
    });
    QTRY_VERIFY(commitsWhileShown >= 0);
    QCOMPARE(commitsWhileShown, 0);
    QVERIFY(!editorOpenWhileShown);
    QCOMPARE(commits.count(), 0);

    // After OK the program goes on with the typed text in place, and the
    // window's focus is the grid's again.
    QCOMPARE(grid->Cells(0, 1), QByteArray("Opel"));
    QCOMPARE(m_form->focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_X);
    QCOMPARE(grid->Cells(0, 1), QByteArray("x"));
}

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    TestErrorGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow_errorguard.moc"
