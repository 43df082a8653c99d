// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// Any bytes as a table file, read the way Open reads it, and every record
// through the texts a grid row shows and back; saving a loaded row straight
// from its record must give the same bytes.
#include "records/carfile.h"
#include "records/cartexts.h"

#include <QFile>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

QString path()
{
    static const QString p = QStringLiteral("/tmp/recordfile_fuzz.%1").arg(::getpid());
    return p;
}

// The grid keeps C strings: a text ends at its first zero byte.
QByteArrayView upToZero(QByteArrayView v)
{
    const qsizetype zero = v.indexOf('\0');
    return zero < 0 ? v : v.first(zero);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    {
        QFile f(path());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    CarFile file;
    file.assign(path());
    // Another process that opens the file for a moment (an indexer, a scan
    // of /tmp) is waited out by Open itself.
    file.reset();
    const qint64 count = file.fileSize();
    if (count != qint64(size) / TElem::Size)
        std::abort();
    for (qint64 k = 0; k < count; ++k) {
        const TElem stored =
            TElem::fromBytes(reinterpret_cast<const char *>(data) + k * TElem::Size);
        const TElem read = file.read();
        char bytes[2][TElem::Size];
        stored.toBytes(bytes[0]);
        read.toBytes(bytes[1]);
        if (std::memcmp(bytes[0], bytes[1], TElem::Size) != 0)
            std::abort();

        // The row's texts give back a record with the same fields.
        const cartexts::RecordTexts texts(read);
        std::array<QByteArrayView, cartexts::Columns> shown;
        for (int c = 0; c < cartexts::Columns; ++c)
            shown[size_t(c)] = upToZero(texts.cells()[size_t(c)]);
        const TElem row = cartexts::fromTexts(shown);
        if (row.Horsepower != stored.Horsepower || row.Weight != stored.Weight ||
            row.MakeModel.text() != upToZero(stored.MakeModel.text()) ||
            row.Colour.text() != upToZero(stored.Colour.text()) ||
            row.Plate.text() != upToZero(stored.Plate.text()))
            std::abort();
        char converted[TElem::Size], straight[TElem::Size], byWords[TElem::Size];
        row.toBytes(converted);
        const char *record = reinterpret_cast<const char *>(data) + k * TElem::Size;
        cartexts::canonicalBytes(record, straight, 1);
        cartexts::canonicalBytesByWords(record, byWords);
        if (std::memcmp(converted, straight, TElem::Size) != 0 ||
            std::memcmp(converted, byWords, TElem::Size) != 0)
            std::abort();
    }
    file.close();
    return 0;
}
