#include "gridstorage/gridclipboard.h"

namespace gridclipboard {

QByteArray join(const Cells &rows)
{
    QByteArray out;
    for (const QList<QByteArray> &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += '\t';
            out += row[c];
        }
        out += "\r\n";
    }
    return out;
}

Cells split(QByteArrayView text)
{
    Cells rows;
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != '\r' && text[end] != '\n')
            ++end;
        QList<QByteArray> row;
        qsizetype cellStart = start;
        for (qsizetype i = start; i <= end; ++i) {
            if (i == end || text[i] == '\t') {
                row << text.sliced(cellStart, i - cellStart).toByteArray();
                cellStart = i + 1;
            }
        }
        rows << row;
        const bool crlf = end + 1 < n && text[end] == '\r' && text[end + 1] == '\n';
        start = end + (crlf ? 2 : 1);
    }
    return rows;
}

} // namespace gridclipboard
