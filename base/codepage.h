#pragma once

#include <QByteArray>
#include <QString>

// The program's single-byte text: Windows-1250 (Central European).
namespace codepage {

QString toUnicode(QByteArrayView ansi);

// A character the code page lacks becomes "?".
QByteArray fromUnicode(QStringView text);

} // namespace codepage
