// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/codepage.h"
#include "base/codepage_p.h"

#include <algorithm>
#include <memory>

namespace codepage {

namespace {

// Windows-1250 maps every byte to exactly one BMP character, so the whole
// code page fits small tables, taken once from the system's decoder
// (see byteTable()). That also spares us Qt's encoder: it writes 0x1A, not
// "?", for a missing character, and its error state sticks across calls.
struct Tables
{
    std::array<char16_t, 256> toUnicode = byteTable();
    std::unique_ptr<qint16[]> fromUnicode = std::make_unique<qint16[]>(0x10000);
    // Each byte's UTF-8 form, its length in the top byte.
    std::array<quint32, 256> toUtf8{};

    Tables()
    {
        std::fill_n(fromUnicode.get(), 0x10000, qint16(-1));
        for (int b = 0; b < 256; ++b) {
            const char16_t u = toUnicode[b];
            fromUnicode[u] = qint16(b);
            const QByteArray utf8 = QStringView(&u, 1).toUtf8();
            for (qsizetype i = 0; i < utf8.size(); ++i)
                toUtf8[b] |= quint32(uchar(utf8[i])) << (8 * i);
            toUtf8[b] |= quint32(utf8.size()) << 24;
        }
    }

    char byteFor(char32_t u) const
    {
        const qint16 b = u < 0x10000 ? fromUnicode[u] : qint16(-1);
        return b < 0 ? '?' : char(b);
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

char *toUtf8(QByteArrayView ansi, char *out)
{
    for (const char c : ansi) {
        if (uchar(c) < 0x80) {
            *out++ = c;
            continue;
        }
        // The table only now: most texts are ASCII.
        const quint32 code = tables().toUtf8[uchar(c)];
        *out++ = char(code);
        *out++ = char(code >> 8);
        if (code >> 24 == 3)
            *out++ = char(code >> 16);
    }
    return out;
}

namespace {

bool continuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// The character a well-formed sequence at `p` encodes, or -1, as Qt's
// decoder reads it: the shortest form only, no surrogates, none past
// U+10FFFF.
char32_t decoded(const uchar *p, const uchar *end, int &length)
{
    const uchar lead = *p;
    char32_t least = 0;
    char32_t u = 0;
    if (lead >= 0xC2 && lead < 0xE0) {
        length = 2, least = 0x80, u = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3, least = 0x800, u = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4, least = 0x10000, u = lead & 0x07;
    } else {
        return char32_t(-1);
    }
    if (end - p < length)
        return char32_t(-1);
    for (int i = 1; i < length; ++i) {
        if (!continuation(p[i]))
            return char32_t(-1);
        u = (u << 6) | (p[i] & 0x3F);
    }
    if (u < least || (u >= 0xD800 && u < 0xE000) || u > 0x10FFFF)
        return char32_t(-1);
    return u;
}

} // namespace

char *fromUtf8(QByteArrayView utf8, char *out)
{
    const Tables &t = tables();
    const auto *p = reinterpret_cast<const uchar *>(utf8.data());
    const uchar *const end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            *out++ = char(*p++);
            continue;
        }
        int length = 1;
        const char32_t u = decoded(p, end, length);
        if (u == char32_t(-1)) {
            // One replacement character a stray byte, as Qt's decoder gives.
            *out++ = t.byteFor(0xFFFD);
            ++p;
            continue;
        }
        // A character outside the BMP is one "?", as its surrogate pair is.
        *out++ = t.byteFor(u);
        p += length;
    }
    return out;
}

} // namespace codepage
