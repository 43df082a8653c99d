// Runs under a memory limit for tst_memorylimit: one command that makes
// the table grow, then a few more to show the program goes on.
//
//   memorychild rows COUNT | open FILE
#include "base/exceptions.h"
#include "mainwindow/tform1.h"
#include "testreporter.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    TestReporter reporter;
    TForm1 form(reporter);
    form.show();
    QCoreApplication::processEvents();
    const QByteArray command = argv[1];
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
    form.StringGrid1->setRowCount(3);
    form.StringGrid1->setCells(0, 2, "goes on");
    QCoreApplication::processEvents();
    std::printf("%s\n", form.StringGrid1->Cells(0, 2).constData());
    return 0;
}
