// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/codepage_p.h"

#include <QStringDecoder>

namespace codepage {

// Qt's decoder, which on Linux is ICU's.
std::array<char16_t, 256> byteTable()
{
    std::array<char16_t, 256> table{};
    QStringDecoder decoder("windows-1250");
    Q_ASSERT(decoder.isValid());
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString s = decoder.decode(QByteArrayView(&byte, 1));
        table[b] = s.size() == 1 ? s.at(0).unicode() : char16_t(b);
    }
    return table;
}

} // namespace codepage
