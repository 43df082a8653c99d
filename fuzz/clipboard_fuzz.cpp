// Any clipboard text split into rows and cells and joined again.
#include "gridstorage/gridclipboard.h"

#include <cstdint>
#include <cstdlib>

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

    return 0;
}
