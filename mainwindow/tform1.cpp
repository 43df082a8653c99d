// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "mainwindow/tform1.h"

#include "base/codepage.h"
#include "base/errorguard.h"
#include "base/exceptions.h"
#include "find/findcommands.h"
#include "grid/accessiblefactory.h"
#include "mainwindow/namedfiles.h"
#include "recordrows/cellrule.h"
#include "recordrows/recordrows.h"
#include "records/carfile.h"
#include "records/integertext.h"
#include "records/telem.h"
#include "shell/screencentre.h"

#include <QApplication>
#include <QGuiApplication>
#include <QShortcut>
#include <QShowEvent>

#include <new>
#include <utility>

TForm1 *Form1 = nullptr;

namespace {

// A busy cursor for as long as a command works on a file.
struct BusyCursor
{
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(BusyCursor)
};

// Whether Save writes a column's text as it is: a number column's an
// integer, a text no longer than its field.
bool savedWhole(int column, QByteArrayView text)
{
    const TElem fields;
    std::int32_t number = 0;
    switch (column) {
    case 0:
        return text.size() <= qsizetype(sizeof fields.MakeModel.chars);
    case 1:
    case 2:
        return integertext::tryStrToInt(text, number);
    case 3:
        return text.size() <= qsizetype(sizeof fields.Colour.chars);
    default:
        return text.size() <= qsizetype(sizeof fields.Plate.chars);
    }
}

} // namespace

TForm1::TForm1(ErrorReporter &reporter, QWidget *parent) : QWidget(parent)
{
    installAccessibleFactory(); // the grid as a table, the window as a frame
    {
        // A line edit lays out its text in the application's font as it is
        // made, before it takes the form's; made under the form's own font
        // (the layout file's), it loads no font face that nothing shows.
        const QFont applicationFont = QApplication::font();
        QFont formFont = applicationFont;
        formFont.setFamilies({QStringLiteral("Liberation Sans")});
        formFont.setPointSize(8);
        QApplication::setFont(formFont);
        setupUi(this);
        QApplication::setFont(applicationFont);
        Q_ASSERT(font() == formFont);
    }
    StringGrid1->setErrorReporter(reporter);
    StringGrid1->setCellProblems(cellrule::problem); // what Save will refuse shows
    // Horsepower and weight sort as numbers.
    StringGrid1->setNumberColumns({1, 2}, integertext::tryStrToInt);
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setTitle(property("openDialogTitle").toString());
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->setTitle(property("saveDialogTitle").toString());
    // What the layout file cannot say.
    Label1->setBackgroundRole(QPalette::ToolTipBase);
    Label1->setForegroundRole(QPalette::ToolTipText);
    StringGrid1->setAccessibleName(Label1->text());
    Label2->adjustSize(); // labels size themselves to their caption
    const QRect grid = StringGrid1->geometry();
    m_gridMargins =
        QMargins(grid.left(), grid.top(), width() - grid.right() - 1, height() - grid.bottom() - 1);
    StringGrid1->setFocus();

    using errorguard::slot;
    connect(Button1, &QPushButton::clicked, this, slot(reporter, this, &TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, [this, &reporter] {
        m_refusedCell = QPoint(-1, -1);
        errorguard::guarded(reporter, [this] { Button2Click(); });
        showRefusedCell(); // once the error has been reported
    });
    connect(Button3, &QPushButton::clicked, this, slot(reporter, this, &TForm1::Button3Click));
    connect(Button4, &QPushButton::clicked, this, slot(reporter, this, &TForm1::Button4Click));
    addStandardKeys();
    // Find, replace, go to row; a replace all says how many cells it made
    // that Save would refuse or cut.
    (new FindCommands(*this, *StringGrid1, reporter))->setKept(savedWhole);
    m_namedFiles = new NamedFiles(*this, reporter); // files named at start or dropped
    // A Wayland compositor dictates the size of a maximised, full-screen or
    // tiled window, and Qt 6.4 would clamp it to the maximum width, which the
    // compositor answers by closing the connection. There the width is fixed
    // only where the client chooses it.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        setMaximumWidth(QWIDGETSIZE_MAX);
}

void TForm1::addStandardKeys()
{
    // The desktop's keys press the buttons, so they take a click's path.
    const std::pair<QKeySequence::StandardKey, QPushButton *> keys[] = {
        {QKeySequence::Open, Button1}, {QKeySequence::Save, Button2}};
    for (const auto &[key, button] : keys)
        connect(new QShortcut(key, this), &QShortcut::activated, button, &QAbstractButton::click);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    placeMainWindow(*this);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The grid is anchored to all four edges: it keeps the margins the
    // layout file gave it.
    Label1->setGeometry(0, 0, width(), Label1->height()); // aligned to the top edge
    const QMargins &m = m_gridMargins;
    StringGrid1->setGeometry(m.left(), m.top(), std::max(0, width() - m.left() - m.right()),
                             std::max(0, height() - m.top() - m.bottom()));
}

void TForm1::Button1Click()
{
    if (OpenDialog1->Execute())
        openTable(OpenDialog1->FileName());
}

void TForm1::Button2Click()
{
    if (SaveDialog1->Execute())
        saveTable(SaveDialog1->FileName());
}

void TForm1::openAtStart(const QStringList &names)
{
    m_namedFiles->openLater(names);
}

void TForm1::showRefusedCell()
{
    const QPoint cell = std::exchange(m_refusedCell, QPoint(-1, -1));
    if (cell.x() < 0 || cell.y() >= StringGrid1->RowCount())
        return;
    StringGrid1->selectCells(cell.x(), cell.y(), cell.x(), cell.y());
    StringGrid1->setFocus(Qt::OtherFocusReason);
}

void TForm1::openTable(const QString &name)
{
    const BusyCursor busy;
    CarFile F;
    F.assign(name);
    F.reset();
    // One step of the grid's history, also when reading fails part-way;
    // but memory that runs out leaves the table as it was.
    StringGrid1->record([&] {
        const auto outOfMemory = [&] {
            StringGrid1->history().revertRecording();
            throw EOutOfMemory();
        };
        try {
            // Counted once: records added while the file is read are not
            // loaded.
            recordrows::loadRecords(*StringGrid1, F, F.fileSize());
        } catch (const EOutOfMemory &) {
            outOfMemory();
        } catch (const std::bad_alloc &) {
            outOfMemory();
        }
    });
    F.close();
}

void TForm1::saveTable(const QString &name)
{
    const BusyCursor busy;
    m_refusedCell = QPoint(-1, -1);
    CarFile F;
    F.assign(name);
    const int last = StringGrid1->RowCount() - 1;
    // The file is checked and locked here, but replaced only by close():
    // a row that does not convert leaves it as it was.
    F.rewrite();
    F.expectRecords(last);
    recordrows::saveRows(*StringGrid1, F, last, &m_refusedCell);
    F.close();
}

void TForm1::Button3Click()
{
    close();
}

void TForm1::Button4Click()
{
    StringGrid1->setRowCount(integertext::StrToInt(codepage::fromUnicode(Edit1->text())));
}
