// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// Any clipboard text pasted into a grid's row store gives the cells of the
// plain reading: the text read as Qt reads UTF-8, into the code page, split
// at line breaks and TABs. Pasting is all or nothing when memory runs out,
// and copying the cells and pasting the copy gives them back.
#include "base/codepage.h"
#include "base/exceptions.h"
#include "gridstorage/gridclipboard.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr int Columns = 4;
constexpr int Rows = 6;

// Rows a source serves, so that pasting over them is read too.
class Source final : public RowSource
{
public:
    qsizetype rowCount() const override { return Rows; }
    void rowTexts(qsizetype row, RowTexts &texts) const override
    {
        for (int c = 0; c < Columns; ++c)
            texts.append(QByteArray::number(row * 10 + c));
    }
};

RowStore filled()
{
    RowStore store(Rows, Columns);
    store.showSource(2, std::make_shared<Source>(), 3);
    for (int c = 0; c < Columns; ++c)
        store.setText(c, 0, "o");
    return store;
}

using Cells = QList<QList<QByteArray>>;

Cells cells(const RowStore &store)
{
    Cells all(Rows);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c)
            all[r] << store.text(c, r).toByteArray();
    return all;
}

// The text as QString::fromUtf8 reads it, into the code page, split into
// rows at CR LF, LF or CR and into cells at TABs.
Cells plainReading(QByteArrayView text)
{
    const QByteArray bytes = codepage::fromUnicode(QString::fromUtf8(text));
    Cells rows;
    QList<QByteArray> row{QByteArray()};
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (b == '\t') {
            row << QByteArray();
        } else if (b == '\r' || b == '\n') {
            rows << row;
            row = {QByteArray()};
            if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            row.last() += b;
        }
    }
    if (row.size() > 1 || !row.first().isEmpty())
        rows << row;
    return rows;
}

QByteArray shown(const QByteArray &text)
{
    return cellrow::upToZero(text).toByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int column = data[0] % Columns;
    const int row = data[0] / Columns % Rows;
    // 0: no limit, else a few hundred bytes at the most.
    const qint64 budget = data[1] ? qint64(data[1]) * 4 : -1;
    const QByteArrayView text(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    // Any piece of a text converts as Qt's decoder and the code page do,
    // but for a byte order mark at its start.
    char converted[4096 * codepage::MaxUtf8Bytes];
    if (text.size() <= 4096) {
        const QByteArray expected =
            codepage::fromUnicode(QString::fromUtf8("a" + text.toByteArray()).mid(1));
        if (QByteArrayView(converted, codepage::fromUtf8(text, converted) - converted) != expected)
            std::abort();
        const QByteArray utf8 = codepage::toUnicode(text).toUtf8();
        if (QByteArrayView(converted, codepage::toUtf8(text, converted) - converted) != utf8)
            std::abort();
    }

    RowStore store = filled();
    Cells expected = cells(store);
    const Cells lines = plainReading(text);
    for (qsizetype i = 0; i < lines.size() && row + i < Rows; ++i)
        for (qsizetype j = 0; j < lines[i].size() && column + j < Columns; ++j)
            expected[row + i][column + j] = shown(lines[i][j]);

    qint64 taken = 0;
    const gridclipboard::Require require = [&](qint64 bytes) {
        taken += bytes;
        if (budget >= 0 && taken > budget)
            throw EOutOfMemory();
    };
    const Cells before = cells(store);
    try {
        const QRect changed = gridclipboard::paste(store, column, row, text, require);
        const Cells after = cells(store);
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Columns; ++c)
                if (after[r][c] != before[r][c] && !changed.contains(c, r))
                    std::abort();
    } catch (const EOutOfMemory &) {
        if (cells(store) != before)
            std::abort();
        return 0;
    }
    if (cells(store) != expected)
        std::abort();

    // Copied and pasted into a fresh store, the same cells; the copy is
    // the plain joining of them.
    const auto unlimited = [](qint64) {};
    const QByteArray copied = gridclipboard::copy(store, QRect(0, 0, Columns, Rows), unlimited);
    QByteArray joined;
    for (const QList<QByteArray> &cellsOfRow : expected)
        joined += cellsOfRow.join('\t') + "\r\n";
    if (copied != codepage::toUnicode(joined).toUtf8())
        std::abort();
    RowStore again(Rows, Columns);
    gridclipboard::paste(again, 0, 0, copied, unlimited);
    if (cells(again) != expected)
        std::abort();
    return 0;
}
