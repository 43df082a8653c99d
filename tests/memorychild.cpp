// Runs under a memory limit for tst_mainwindow_memorylimit: one command that needs
// memory, then a few more to show the program goes on.
//
//   memorychild rows COUNT | open FILE
//   memorychild copy|cut|paste FILE SPARE
//
// copy, cut and paste load FILE first and put "kept" on the clipboard (a
// paste's text of as many rows as the file, for paste); only then is the
// process limited to SPARE more bytes of address space, for the command
// through the grid's keys.
#include "base/exceptions.h"
#include "mainwindow/tform1.h"
#include "testreporter.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

qint64 addressSpace()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

void limitAddressSpace(rlim_t bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_AS, &limit);
}

// The clipboard keys, as the user presses them, through the grid's guard.
int clipboardCommand(TForm1 &form, TestReporter &reporter, const QByteArray &command,
                     const char *file, qint64 spare)
{
    TStringGrid *grid = form.StringGrid1;
    form.openTable(QString::fromLocal8Bit(file));
    const int records = grid->RowCount() - 1;
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain"),
                  command == "paste" ? QByteArray("x\t1\t2\tc\tp\r\n").repeated(records) : "kept");
    QGuiApplication::clipboard()->setMimeData(data);
    grid->selectAll();
    const QKeySequence::StandardKey key = command == "copy"  ? QKeySequence::Copy
                                          : command == "cut" ? QKeySequence::Cut
                                                             : QKeySequence::Paste;
    const QKeyCombination combination = QKeySequence(key)[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());

    limitAddressSpace(rlim_t(addressSpace() + spare));
    QCoreApplication::sendEvent(grid, &press);
    limitAddressSpace(RLIM_INFINITY);

    const QString text = QGuiApplication::clipboard()->text();
    std::printf("%s, %d rows, first %s|%s, last %s, clipboard %s\n",
                qPrintable(reporter.messages.value(0, QStringLiteral("ok"))), grid->RowCount(),
                grid->Cells(0, 1).constData(), grid->Cells(4, 1).constData(),
                grid->Cells(0, records).constData(), qPrintable(text.section('\t', 0, 0)));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    TestReporter reporter;
    TForm1 form(reporter);
    form.show();
    QCoreApplication::processEvents();
    const QByteArray command = argv[1];
    if (argc == 4)
        clipboardCommand(form, reporter, command, argv[2], QByteArray(argv[3]).toLongLong());
    else {
        QString result = QStringLiteral("ok");
        try {
            if (command == "rows") {
                form.Edit1->setText(QString::fromLocal8Bit(argv[2]));
                form.Button4Click();
            } else {
                form.openTable(QString::fromLocal8Bit(argv[2]));
            }
        } catch (const Exception &e) {
            result = e.message();
        }
        QCoreApplication::processEvents();
        std::printf("%s, %d rows\n", qPrintable(result), form.StringGrid1->RowCount());
    }
    form.StringGrid1->setRowCount(3);
    form.StringGrid1->setCells(0, 2, "goes on");
    QCoreApplication::processEvents();
    std::printf("%s\n", form.StringGrid1->Cells(0, 2).constData());
    return 0;
}
