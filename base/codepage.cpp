#include "base/codepage.h"
#include "base/codepage_p.h"

#include <algorithm>
#include <memory>

namespace codepage {

namespace {

// Windows-1250 maps every byte to exactly one BMP character, so the whole
// code page fits two small tables, taken once from the system's decoder
// (see byteTable()). That also spares us Qt's encoder: it writes 0x1A, not
// "?", for a missing character, and its error state sticks across calls.
struct Tables
{
    std::array<char16_t, 256> toUnicode = byteTable();
    std::unique_ptr<qint16[]> fromUnicode = std::make_unique<qint16[]>(0x10000);

    Tables()
    {
        std::fill_n(fromUnicode.get(), 0x10000, qint16(-1));
        for (int b = 0; b < 256; ++b)
            fromUnicode[toUnicode[b]] = qint16(b);
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

} // namespace

QString toUnicode(QByteArrayView ansi)
{
    const Tables &t = tables();
    QString out(ansi.size(), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (const char c : ansi)
        *dst++ = t.toUnicode[uchar(c)];
    return out;
}

QByteArray fromUnicode(QStringView text)
{
    const Tables &t = tables();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i; // one character outside the BMP: one "?"
        const qint16 b = QChar::isSurrogate(u) ? qint16(-1) : t.fromUnicode[u];
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

} // namespace codepage
