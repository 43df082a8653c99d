// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// Runs under a memory limit for tst_mainwindow_memorylimit: one command that needs
// memory, then a few more to show the program goes on.
//
//   memorychild rows COUNT | open FILE
//   memorychild copy|cut|paste FILE SPARE [CGROUP]
//   memorychild undo|reclaim|replace FILE SPARE
//
// copy, cut and paste load FILE first and put "kept" on the clipboard (a
// paste's text of as many rows as the file, for paste); only then is the
// process limited to SPARE more bytes of address space, for the command
// through the grid's keys; or, given the folder of the CGROUP it runs in,
// that cgroup to SPARE more bytes than it is charged with, for the command
// too. undo loads FILE, sets the row count to 1, and undoes that under the
// limit, then once more without it. reclaim loads FILE and cuts all of it,
// which the history keeps, then pastes as many rows into the emptied table
// under the limit. replace loads FILE and replaces "Lada" by "Zaz" in every
// cell under the limit.
#include "base/exceptions.h"
#include "find/replaceall.h"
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

QByteArray readOrExit(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ::_exit(124);
    return file.readAll().trimmed();
}

void writeOrExit(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
        ::_exit(124);
}

// Holds the memory limit of the cgroup in `folder` (v2 or v1) at what it
// is charged with now and `spare` more, then gives back the limit it had,
// as the address-space limit is lifted after the command. Past a cgroup's
// limit the kernel kills rather than fails an allocation, so what Qt does
// next unasked (painting, which may start threads) must not be held to the
// command's few spare bytes.
class CgroupLimit
{
public:
    CgroupLimit(const QString &folder, qint64 spare)
    {
        const bool v2 = QFile::exists(folder + QStringLiteral("/memory.max"));
        m_limit = folder +
                  (v2 ? QStringLiteral("/memory.max") : QStringLiteral("/memory.limit_in_bytes"));
        m_before = readOrExit(m_limit);
        const QString usage = folder + (v2 ? QStringLiteral("/memory.current")
                                           : QStringLiteral("/memory.usage_in_bytes"));
        writeOrExit(m_limit, QByteArray::number(readOrExit(usage).toLongLong() + spare));
    }
    ~CgroupLimit() { writeOrExit(m_limit, m_before); }
    Q_DISABLE_COPY_MOVE(CgroupLimit)

private:
    QString m_limit;
    QByteArray m_before;
};

// Ctrl+Z, as the user presses it, through the grid's guard.
void undoKey(TStringGrid &grid)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::sendEvent(&grid, &press);
}

int undoCommand(TForm1 &form, TestReporter &reporter, const char *file, qint64 spare)
{
    TStringGrid *grid = form.StringGrid1;
    form.openTable(QString::fromLocal8Bit(file));
    const int records = grid->RowCount() - 1;
    grid->setRowCount(1);
    limitAddressSpace(rlim_t(addressSpace() + spare));
    undoKey(*grid);
    limitAddressSpace(RLIM_INFINITY);
    std::printf("%s, %d rows, ", qPrintable(reporter.messages.value(0, QStringLiteral("ok"))),
                grid->RowCount());
    undoKey(*grid);
    std::printf("then %d rows, last %s\n", grid->RowCount(),
                grid->RowCount() > records ? grid->Cells(0, records).constData() : "-");
    return 0;
}

int reclaimCommand(TForm1 &form, const char *file, qint64 spare)
{
    TStringGrid *grid = form.StringGrid1;
    form.openTable(QString::fromLocal8Bit(file));
    const int records = grid->RowCount() - 1;
    grid->selectAll();
    grid->cut();
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), QByteArray("x\t1\t2\tc\tp\r\n").repeated(records));
    QGuiApplication::clipboard()->setMimeData(data);
    const int steps = grid->history().count();
    limitAddressSpace(rlim_t(addressSpace() + spare));
    QString result = QStringLiteral("ok");
    try {
        grid->paste();
    } catch (const Exception &e) {
        result = e.message();
    }
    limitAddressSpace(RLIM_INFINITY);
    std::printf("%s, %d rows, steps %d then %d\n", qPrintable(result), grid->RowCount(), steps,
                grid->history().count());
    return 0;
}

int replaceCommand(TForm1 &form, const char *file, qint64 spare)
{
    TStringGrid *grid = form.StringGrid1;
    form.openTable(QString::fromLocal8Bit(file));
    const int records = grid->RowCount() - 1;
    limitAddressSpace(rlim_t(addressSpace() + spare));
    QString result = QStringLiteral("ok");
    try {
        replaceAll(*grid, CellMatch(QStringLiteral("Lada"), true, false), "Zaz");
    } catch (const Exception &e) {
        result = e.message();
    }
    limitAddressSpace(RLIM_INFINITY);
    std::printf("%s, %d rows, first %s, last %s, steps %d\n", qPrintable(result), grid->RowCount(),
                grid->Cells(0, 1).constData(), grid->Cells(0, records).constData(),
                grid->history().count());
    return 0;
}

// The clipboard keys, as the user presses them, through the grid's guard.
int clipboardCommand(TForm1 &form, TestReporter &reporter, const QByteArray &command,
                     const char *file, qint64 spare, const QString &cgroup)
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

    if (!cgroup.isEmpty()) {
        const CgroupLimit limit(cgroup, spare);
        QCoreApplication::sendEvent(grid, &press);
    } else {
        limitAddressSpace(rlim_t(addressSpace() + spare));
        QCoreApplication::sendEvent(grid, &press);
        limitAddressSpace(RLIM_INFINITY);
    }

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
    if (argc == 4 && command == "undo")
        undoCommand(form, reporter, argv[2], QByteArray(argv[3]).toLongLong());
    else if (argc == 4 && command == "reclaim")
        reclaimCommand(form, argv[2], QByteArray(argv[3]).toLongLong());
    else if (argc == 4 && command == "replace")
        replaceCommand(form, argv[2], QByteArray(argv[3]).toLongLong());
    else if (argc >= 4)
        clipboardCommand(form, reporter, command, argv[2], QByteArray(argv[3]).toLongLong(),
                         argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString());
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
