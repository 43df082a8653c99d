#pragma once

#include <QByteArray>
#include <QList>

// The grid's clipboard text: a TAB between cells, CR LF after each row.
namespace gridclipboard {

using Cells = QList<QList<QByteArray>>;

QByteArray join(const Cells &rows);

// Splits at line breaks (CR LF, LF or CR) into rows and at TABs into
// cells. A final line break ends the last row; it adds no empty row.
Cells split(QByteArrayView text);

} // namespace gridclipboard
