// Any clipboard text split into rows and cells, and pasted into the grid.
#include "codepage.h"
#include "gridclipboard.h"
#include "tstringgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <cstdint>
#include <cstdlib>

namespace {
QApplication *app;
TStringGrid *grid;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(*argc, *argv);
    grid = new TStringGrid;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    const gridclipboard::Cells rows = gridclipboard::split(text);

    // No row or cell holds a separator, and joining gives the text back
    // up to its line breaks.
    qsizetype bytes = 0;
    for (const QList<QByteArray> &row : rows) {
        if (row.isEmpty())
            std::abort();
        for (const QByteArray &cell : row) {
            if (cell.contains('\t') || cell.contains('\r') || cell.contains('\n'))
                std::abort();
            bytes += cell.size();
        }
    }
    qsizetype expected = 0;
    for (const char c : text)
        expected += c != '\t' && c != '\r' && c != '\n';
    if (bytes != expected)
        std::abort();
    if (gridclipboard::split(gridclipboard::join(rows)) != rows)
        std::abort();

    // A paste never grows the grid, wherever it starts.
    grid->setRowCount(1 + (size % 7));
    grid->setCurrentIndex(grid->model()->index(int(size % 3), int(size % 5)));
    QGuiApplication::clipboard()->setText(codepage::toUnicode(text));
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(grid, &paste);
    if (grid->RowCount() != 1 + int(size % 7) || grid->ColCount() != 5)
        std::abort();
    return 0;
}
