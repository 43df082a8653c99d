#include "base/codepage.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <memory>

namespace codepage {

namespace {

// Windows-1250 maps every byte to exactly one BMP character, so the whole
// code page fits two small tables. They are taken once from Qt's decoder,
// which also spares us its encoder: that writes 0x1A, not "?", for a missing
// character, and its error state sticks across calls.
struct Tables
{
    std::array<char16_t, 256> toUnicode{};
    std::unique_ptr<qint16[]> fromUnicode = std::make_unique<qint16[]>(0x10000);

    Tables()
    {
        QStringDecoder decoder("windows-1250");
        Q_ASSERT(decoder.isValid());
        std::fill_n(fromUnicode.get(), 0x10000, qint16(-1));
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString s = decoder.decode(QByteArrayView(&byte, 1));
            const char16_t u = s.size() == 1 ? s.at(0).unicode() : char16_t(b);
            toUnicode[b] = u;
            fromUnicode[u] = qint16(b);
        }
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
