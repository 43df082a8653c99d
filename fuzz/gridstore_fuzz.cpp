// Any series of writes, row counts and sources applied to a grid's row
// store and to a plain table of texts: both must show the same texts, and
// the rows the store says its sources serve unwritten must be exactly such.
#include "gridstorage/rowstore.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int Columns = 3;

// Row r of source `id`: texts that tell where they come from; a zero byte
// in some shows that the store cuts there.
class NumberedSource final : public RowSource
{
public:
    NumberedSource(int id, qsizetype rows) : m_id(id), m_rows(rows) {}
    qsizetype rowCount() const override { return m_rows; }
    void rowTexts(qsizetype row, RowTexts &texts) const override
    {
        for (int c = 0; c < Columns; ++c)
            texts.append(text(row, c));
    }
    QByteArray text(qsizetype row, int column) const
    {
        QByteArray t = QByteArray::number(m_id) + ':' + QByteArray::number(row) + ':' +
                       QByteArray::number(column);
        if (row % 3 == 0)
            t += QByteArray("\0tail", 5);
        return t;
    }

private:
    int m_id;
    qsizetype m_rows;
};

struct Row
{
    std::array<QByteArray, Columns> texts;
    // Set while the row shows a source's row unwritten.
    const NumberedSource *source = nullptr;
    qsizetype sourceRow = 0;
};

QByteArray upToZero(const QByteArray &t)
{
    const qsizetype zero = t.indexOf('\0');
    return zero < 0 ? t : t.left(zero);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    RowStore store(8, Columns);
    QList<Row> table(8);
    std::vector<std::shared_ptr<NumberedSource>> sources;
    const auto check = [&](int r) {
        for (int c = 0; c < Columns; ++c)
            if (store.text(c, r) != table[r].texts[size_t(c)])
                std::abort();
    };
    size_t at = 0;
    const auto next = [&]() -> int { return at < size ? data[at++] : 0; };
    while (at < size) {
        const int op = next() % 5;
        const int rows = int(table.size());
        // Rows up to a few pages, so that page edges are crossed.
        const int row = rows ? (next() * 7 + next()) % rows : 0;
        if (op == 0 && rows) {
            const int column = next() % Columns;
            const QByteArray text = QByteArray(next() % 4, char('a' + next() % 3)) +
                                    (next() % 4 == 0 ? QByteArray("\0z", 2) : QByteArray());
            store.setText(column, row, text);
            Row &r = table[row];
            if (r.source) {
                for (int c = 0; c < Columns; ++c)
                    r.texts[size_t(c)] = upToZero(r.source->text(r.sourceRow, c));
                r.source = nullptr;
            }
            r.texts[size_t(column)] = upToZero(text);
        } else if (op == 1 && rows) {
            const QByteArray a = QByteArray::number(next()), b;
            const QByteArrayView texts[Columns] = {a, b, QByteArrayView("x\0y", 3)};
            store.setRowTexts(row, texts);
            table[row] = Row{{a, b, "x"}};
        } else if (op == 2) {
            const int count = (next() * 3 + next()) % 800;
            store.resize(count);
            table.resize(count);
        } else if (op == 3 && rows) {
            const int count = 1 + (next() * 5 + next()) % (rows - row);
            sources.push_back(std::make_shared<NumberedSource>(int(sources.size()), count));
            store.showSource(row, sources.back(), count);
            for (int k = 0; k < count; ++k) {
                Row &r = table[row + k];
                r.source = sources.back().get();
                r.sourceRow = k;
                for (int c = 0; c < Columns; ++c)
                    r.texts[size_t(c)] = upToZero(r.source->text(k, c));
            }
        } else if (op == 4 && rows) {
            const RowStore::SourceRun run = store.sourceRun(row);
            if ((run.rows > 0) != (table[row].source != nullptr))
                std::abort();
            for (int k = 0; k < run.rows; ++k) {
                const Row &r = table[row + k];
                if (r.source != run.source || r.sourceRow != run.sourceRow + k)
                    std::abort();
            }
        }
        if (store.rowCount() != table.size())
            std::abort();
        for (int r = std::max(0, row - 1); r < std::min(row + 2, int(table.size())); ++r)
            check(r);
    }
    for (int r = 0; r < int(table.size()); ++r)
        check(r);
    return 0;
}
