// Any bytes as a table file, loaded into the grid the way Open loads it.
#include "carfile.h"
#include "cartable.h"
#include "exceptions.h"
#include "tstringgrid.h"

#include <QApplication>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {
QApplication *app;
TStringGrid *grid;
QString path;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(*argc, *argv);
    grid = new TStringGrid; // one grid for all runs, as the window has
    path = QStringLiteral("/tmp/recordfile_fuzz.%1").arg(::getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    CarFile file;
    file.assign(path);
    file.reset();
    const qint64 count = file.fileSize();
    if (count != qint64(size) / TElem::Size)
        std::abort();
    grid->setRowCount(count + 1);
    for (qint64 k = 0; k < count; ++k)
        cartable::recordToRow(*grid, int(k + 1), file.read());
    file.close();

    // Every loaded row converts back to a record with the same fields.
    for (qint64 k = 0; k < count; ++k) {
        const TElem stored = TElem::fromBytes(reinterpret_cast<const char *>(data) + k * TElem::Size);
        const TElem row = cartable::rowToRecord(*grid, int(k + 1));
        const auto cut = [](QByteArrayView v) {
            const qsizetype zero = v.indexOf('\0');
            return zero < 0 ? v : v.first(zero);
        };
        if (row.Horsepower != stored.Horsepower || row.Weight != stored.Weight
            || row.MakeModel.text() != cut(stored.MakeModel.text()) || row.Colour.text() != cut(stored.Colour.text())
            || row.Plate.text() != cut(stored.Plate.text()))
            std::abort();
    }
    return 0;
}
