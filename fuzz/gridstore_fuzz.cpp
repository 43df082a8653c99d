// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
// Any series of writes, row counts, sources, emptied cells, rows inserted
// or removed in the middle and rows sorted or put in any order applied to a
// grid's row store and to a plain table of texts: both must show the same
// texts, rows made for later show nothing until placed, and the rows the
// store says its sources serve unwritten must be exactly such.
//
// Each input runs hundreds of steps over up to 800 rows, so the plain table
// knows a source's rows by number and spells their texts out only where
// they are compared, without the heap: at a few heap blocks a text, most
// of the time went to the sanitizers' bookkeeping of them.
#include "gridstorage/rowsort.h"
#include "gridstorage/rowstore.h"
#include "gridstorage/tablejournal.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int Columns = 3;

// Row r, column c of source `id`: "id:r:c", which tells where it comes
// from, and for every third row a zero byte and a tail, which the store
// must cut. The "r:c" parts are spelt out once for all rows a table has.
class RowNames
{
public:
    static constexpr int MaxRows = 800;

    RowNames()
    {
        for (int r = 0; r < MaxRows; ++r) {
            for (int c = 0; c < Columns; ++c) {
                QByteArray &name = m_names[size_t(r * Columns + c)];
                name = QByteArray::number(r) + ':' + QByteArray::number(c);
                if (r % 3 == 0)
                    name += QByteArray("\0tail", 5);
            }
        }
    }
    QByteArrayView operator()(qsizetype row, int column) const
    {
        return m_names[size_t(row * Columns + column)];
    }

private:
    std::array<QByteArray, MaxRows * Columns> m_names;
};

struct SourceText
{
    SourceText(QByteArrayView id, QByteArrayView name) : size(id.size() + name.size())
    {
        std::memcpy(bytes, id.data(), size_t(id.size()));
        std::memcpy(bytes + id.size(), name.data(), size_t(name.size()));
    }
    QByteArrayView whole() const { return {bytes, size}; }
    QByteArrayView shown() const { return cellrow::upToZero(whole()); }

    char bytes[32];
    qsizetype size;
};

class NumberedSource final : public RowSource
{
public:
    NumberedSource(int id, qsizetype rows) : m_id(QByteArray::number(id) + ':'), m_rows(rows) {}
    qsizetype rowCount() const override { return m_rows; }
    void rowTexts(qsizetype row, RowTexts &texts) const override
    {
        for (int c = 0; c < Columns; ++c)
            texts.append(text(row, c).whole());
    }
    SourceText text(qsizetype row, int column) const
    {
        static const RowNames names;
        return {m_id, names(row, column)};
    }

private:
    QByteArray m_id;
    qsizetype m_rows;
};

// A short text kept in place, so that rows of the plain table are plain
// bytes: set, copied and dropped by the hundred without the heap.
class ShortText
{
public:
    ShortText() = default;
    ShortText(QByteArrayView text) : m_size(std::uint8_t(text.size()))
    {
        if (text.size() > qsizetype(sizeof m_bytes))
            std::abort();
        if (m_size)
            std::memcpy(m_bytes, text.data(), m_size);
    }
    QByteArrayView view() const { return {m_bytes, m_size}; }

private:
    char m_bytes[23];
    std::uint8_t m_size = 0;
};

// A row of the plain table: its own texts, or a source's row with some
// columns emptied.
struct Row
{
    std::array<ShortText, Columns> texts;
    const NumberedSource *source = nullptr;
    qsizetype sourceRow = 0;
    std::uint64_t emptied = 0;

    bool shows(int column, QByteArrayView text) const
    {
        if (!source)
            return texts[size_t(column)].view() == text;
        if (emptied >> column & 1)
            return text.isEmpty();
        return source->text(sourceRow, column).shown() == text;
    }
    bool unwritten() const { return source && !emptied; }
    void ownTexts()
    {
        if (!source)
            return;
        for (int c = 0; c < Columns; ++c)
            if (!(emptied >> c & 1))
                texts[size_t(c)] = source->text(sourceRow, c).shown();
        source = nullptr;
    }
};

// Reverts the whole journal, as an undo does.
void revertAll(RowStore &store, TableJournal &from, TableJournal &into)
{
    store.setJournal(nullptr);
    while (from.hasEntries()) {
        TableJournal::Entry entry = from.takeLast();
        TableJournal::revertRows(store, entry, into);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    RowStore store(8, Columns);
    std::vector<Row> table;
    table.reserve(RowNames::MaxRows);
    table.resize(8);
    std::vector<std::shared_ptr<NumberedSource>> sources;
    const auto checkIn = [&](const std::vector<Row> &expected, int r) {
        for (int c = 0; c < Columns; ++c)
            if (!expected[size_t(r)].shows(c, store.text(c, r)))
                std::abort();
    };
    const auto check = [&](int r) { checkIn(table, r); };
    const auto checkAll = [&](const std::vector<Row> &expected) {
        if (store.rowCount() != int(expected.size()))
            std::abort();
        for (int r = 0; r < int(expected.size()); ++r)
            checkIn(expected, r);
    };
    TableJournal journal;
    std::vector<Row> before = table;
    store.setJournal(&journal);
    size_t at = 0;
    const auto next = [&]() -> int { return at < size ? data[at++] : 0; };
    while (at < size) {
        const int op = next() % 12;
        const int rows = int(table.size());
        // Rows up to a few pages, so that page edges are crossed.
        const int row = rows ? (next() * 7 + next()) % rows : 0;
        if (op == 0 && rows) {
            const int column = next() % Columns;
            const QByteArray text = QByteArray(next() % 4, char('a' + next() % 3)) +
                                    (next() % 4 == 0 ? QByteArray("\0z", 2) : QByteArray());
            store.setText(column, row, text);
            Row &r = table[size_t(row)];
            r.ownTexts();
            r.texts[size_t(column)] = cellrow::upToZero(text);
        } else if (op == 1 && rows) {
            const QByteArray a = QByteArray::number(next()), b;
            const QByteArrayView texts[Columns] = {a, b, QByteArrayView("x\0y", 3)};
            store.setRowTexts(row, texts);
            table[size_t(row)] = Row{{QByteArrayView(a), QByteArrayView(b), QByteArrayView("x")}};
        } else if (op == 2) {
            const int count = (next() * 3 + next()) % RowNames::MaxRows;
            store.resize(count);
            table.resize(size_t(count));
        } else if (op == 3 && rows) {
            const int count = 1 + (next() * 5 + next()) % (rows - row);
            sources.push_back(std::make_shared<NumberedSource>(int(sources.size()), count));
            store.showSource(row, sources.back(), count);
            for (int k = 0; k < count; ++k)
                table[size_t(row + k)] = Row{{}, sources.back().get(), k};
        } else if (op == 4 && rows) {
            // Sorted rows come from a source that shows them in their new
            // order, with the columns emptied before then; a column already
            // empty written empty is no write.
            const RowStore::SourceRun run = store.sourceRun(row);
            if (table[size_t(row)].unwritten() && run.rows == 0)
                std::abort();
            for (int k = 0; k < run.rows; ++k) {
                const Row &r = table[size_t(row + k)];
                RowTexts texts;
                run.source->rowTexts(run.sourceRow + k, texts);
                if (texts.size() != Columns)
                    std::abort();
                for (int c = 0; c < Columns; ++c)
                    if (!r.shows(c, cellrow::upToZero(texts[c])))
                        std::abort();
            }
        } else if (op == 5 && rows) {
            const int count = 1 + (next() * 5 + next()) % (rows - row);
            const int first = next() % Columns;
            const int end = first + 1 + next() % (Columns - first);
            store.clearCells(row, row + count, first, end);
            for (int k = row; k < row + count; ++k) {
                Row &r = table[size_t(k)];
                for (int c = first; c < end; ++c) {
                    if (first == 0 && end == Columns)
                        r = Row{};
                    else if (r.source)
                        r.emptied |= std::uint64_t(1) << c;
                    else
                        r.texts[size_t(c)] = {};
                }
            }
            for (const int edge : {row + count - 1, row + count})
                for (int r = std::max(0, edge - 1); r < std::min(edge + 1, rows); ++r)
                    check(r);
        } else if (op == 6 && rows) {
            // Rows made first and placed together, as a paste does, or
            // made with no room for them and placed all at once, as
            // replace all does; now and then hundreds of rows, so that
            // the journal keeps long runs of them.
            const bool later = next() % 2 == 0;
            const int most = next() % 4 == 0 ? 2 + next() * 2 : 8;
            const int count = 1 + (next() * 7 + next()) % std::min(most, rows - row);
            std::vector<RowStore::MadeRow> made;
            std::vector<QByteArray> numbers;
            for (int k = 0; k < count; ++k) {
                numbers.push_back(QByteArray::number(next()));
                const QByteArrayView texts[Columns] = {
                    numbers.back(), {}, QByteArrayView("x\0y", 3)};
                made.push_back(
                    {row + k, later ? store.made(row + k, texts) : store.make(row + k, texts)});
            }
            for (int k = 0; k < count; ++k)
                check(row + k);
            if (later)
                store.placeAll(made);
            else
                for (RowStore::MadeRow &r : made)
                    store.place(r.row, std::move(r.texts));
            for (int k = 0; k < count; ++k)
                table[size_t(row + k)] =
                    Row{{QByteArrayView(numbers[size_t(k)]), {}, QByteArrayView("x")}};
        } else if (op == 8 && rows < RowNames::MaxRows) {
            // Empty rows inserted anywhere, the bottom too, now and then
            // more than a page of them.
            const int where = rows ? (next() * 7 + next()) % (rows + 1) : 0;
            const int count = 1 + (next() * 3 + next()) % (RowNames::MaxRows - rows);
            store.insertRows(where, count);
            table.insert(table.begin() + where, size_t(count), Row{});
            for (int r = std::max(0, where - 1); r < std::min(where + count + 1, rows + count); ++r)
                check(r);
        } else if (op == 9 && rows) {
            const int count = 1 + (next() * 5 + next()) % (rows - row);
            store.removeRows(row, row + count);
            table.erase(table.begin() + row, table.begin() + row + count);
        } else if (op == 10 || op == 11) {
            // The rows that hold texts in another order: sorted by a
            // column, or moved as the input says.
            const int filled = store.previousFilledRow(rows - 1) + 1;
            std::vector<int> order(static_cast<size_t>(filled));
            std::iota(order.begin(), order.end(), 0);
            if (op == 10) {
                for (int k = next() % 16; k > 0 && filled > 1; --k)
                    std::swap(order[size_t((next() * 7 + next()) % filled)],
                              order[size_t((next() * 7 + next()) % filled)]);
                if (next() % 2)
                    std::rotate(order.begin(), order.begin() + next() % std::max(1, filled),
                                order.end());
            } else {
                const int column = next() % Columns;
                order = *rowsort::order(store, column, next() % 2, nullptr);
                // A permutation, empty cells last.
                std::vector<int> sorted = order;
                std::sort(sorted.begin(), sorted.end());
                for (int k = 0; k < int(sorted.size()); ++k)
                    if (sorted[size_t(k)] != k)
                        std::abort();
                bool empty = false;
                for (const int r : order) {
                    const bool none = store.text(column, r).isEmpty();
                    if (empty && !none)
                        std::abort();
                    empty = none;
                }
            }
            store.permute(order);
            const std::vector<Row> was(table.begin(), table.begin() + filled);
            for (int k = 0; k < filled; ++k)
                table[size_t(k)] = was[size_t(order[size_t(k)])];
            checkAll(table);
        } else if (op == 7) {
            // A checkpoint: undo back to the last one, and redo.
            TableJournal undone;
            revertAll(store, journal, undone);
            checkAll(before);
            TableJournal redone;
            revertAll(store, undone, redone);
            checkAll(table);
            journal = TableJournal();
            before = table;
            store.setJournal(&journal);
        }
        if (store.rowCount() != int(table.size()))
            std::abort();
        for (int r = std::max(0, row - 1); r < std::min(row + 2, int(table.size())); ++r)
            check(r);
    }
    for (int r = 0; r < int(table.size()); ++r)
        check(r);
    return 0;
}
