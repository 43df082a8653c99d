// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

#include "gridstorage/rowsort.h"

#include "base/codepage.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// Rows keyed between two looks at the progress.
constexpr int ProgressRows = 1 << 16;

// A row's key in the high half, its number in the low one: sorting these
// sorts by key and keeps equal keys in their order.
std::uint64_t keyed(std::uint32_t key, int row)
{
    return std::uint64_t(key) << 32 | std::uint32_t(row);
}

// The distinct texts of a column, ranked in Hungarian order: equal as the
// collator compares them, equal ranks.
class TextRanks
{
public:
    std::uint32_t id(QByteArrayView text)
    {
        const std::string_view key(text.data(), size_t(text.size()));
        if (const auto found = m_ids.find(key); found != m_ids.end())
            return found->second;
        m_texts.push_back(text.toByteArray());
        const QByteArray &kept = m_texts.back();
        const auto id = std::uint32_t(m_texts.size() - 1);
        m_ids.emplace(std::string_view(kept.constData(), size_t(kept.size())), id);
        return id;
    }
    // Rank of each id.
    std::vector<std::uint32_t> ranks() const
    {
        // Made once: the locale's collation data takes a while to load.
        static const QCollator collator{QLocale(QLocale::Hungarian, QLocale::Hungary)};
        std::vector<QString> texts;
        texts.reserve(m_texts.size());
        for (const QByteArray &text : m_texts)
            texts.push_back(codepage::toUnicode(text));
        std::vector<std::uint32_t> byOrder(texts.size());
        for (size_t i = 0; i < byOrder.size(); ++i)
            byOrder[i] = std::uint32_t(i);
        std::sort(byOrder.begin(), byOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
            return collator.compare(texts[a], texts[b]) < 0;
        });
        std::vector<std::uint32_t> rank(texts.size());
        std::uint32_t r = 0;
        for (size_t i = 0; i < byOrder.size(); ++i) {
            if (i > 0 && collator.compare(texts[byOrder[i - 1]], texts[byOrder[i]]) != 0)
                ++r;
            rank[byOrder[i]] = r;
        }
        return rank;
    }

private:
    // A deque would do as well; QByteArray's bytes stay put when it moves.
    std::vector<QByteArray> m_texts;
    std::unordered_map<std::string_view, std::uint32_t> m_ids;
};

} // namespace

namespace rowsort {

qint64 bytes(qsizetype rows)
{
    return qint64(rows) * qint64(sizeof(std::uint64_t) + sizeof(int));
}

// Sorts keyed rows by their keys, stable, and writes their rows in that
// order to `out`: the rows come in ascending order, so passes over the
// keys' 32 bits alone, least significant first, are enough. Three of 11
// bits: the counts and the places written to stay in the processor's
// cache. All three digits are counted in one read of the keys, and a digit
// alike in every key gets no pass.
void radixSort(std::vector<std::uint64_t> &keys, bool descending, int *out)
{
    constexpr int Bits = 11;
    constexpr int Digits = 3;
    constexpr std::uint64_t Mask = (1 << Bits) - 1;
    const auto digit = [](std::uint64_t k, int d) { return size_t(k >> (32 + d * Bits) & Mask); };
    if (keys.empty())
        return;
    // Descending: the keys' complements, which keeps equal keys in order.
    const std::uint64_t flip = descending ? 0xFFFFFFFF00000000u : 0;
    std::vector<std::array<std::uint32_t, size_t(1) << Bits>> counts(Digits);
    for (std::uint64_t &k : keys) {
        k ^= flip;
        for (int d = 0; d < Digits; ++d)
            ++counts[size_t(d)][digit(k, d)];
    }
    std::vector<int> passes;
    for (int d = 0; d < Digits; ++d)
        if (counts[size_t(d)][digit(keys.front(), d)] != keys.size())
            passes.push_back(d);
    // Left uninitialised: every slot is written before it is read.
    std::unique_ptr<std::uint64_t[]> spare(passes.size() > 1 ? new std::uint64_t[keys.size()]
                                                             : nullptr);
    std::uint64_t *from = keys.data();
    std::uint64_t *to = spare.get();
    for (size_t p = 0; p < passes.size(); ++p) {
        const int d = passes[p];
        std::uint32_t at = 0;
        for (std::uint32_t &c : counts[size_t(d)])
            at += std::exchange(c, at);
        std::uint32_t *const place = counts[size_t(d)].data();
        if (p + 1 == passes.size()) {
            // The last pass places the rows alone.
            for (const std::uint64_t *k = from; k != from + keys.size(); ++k)
                out[place[digit(*k, d)]++] = int(std::uint32_t(*k));
            return;
        }
        for (const std::uint64_t *k = from; k != from + keys.size(); ++k)
            to[place[digit(*k, d)]++] = *k;
        std::swap(from, to);
    }
    for (size_t i = 0; i < keys.size(); ++i)
        out[i] = int(std::uint32_t(keys[i]));
}

std::optional<std::vector<int>> order(const RowStore &rows, int column, bool descending,
                                      Number number, const Progress &progress)
{
    const int n = rows.previousFilledRow(rows.rowCount() - 1) + 1;
    // Integers, other texts (by their id, then their rank) and empty cells
    // apart: each group sorts on its own, and they follow one another.
    std::vector<std::uint64_t> numbers, texts;
    std::vector<int> empty;
    TextRanks ranks;
    // The column's rows mostly in one group: no copies as it grows.
    (number ? numbers : texts).reserve(size_t(n));
    const auto add = [&](int row, QByteArrayView text) {
        std::int32_t value = 0;
        if (text.isEmpty())
            empty.push_back(row);
        else if (number && number(text, value))
            numbers.push_back(keyed(std::uint32_t(value) ^ 0x80000000u, row));
        else
            texts.push_back(keyed(ranks.id(text), row));
    };
    // Row by row in order, the numbers a source keeps read as they are.
    class Keys final : public RowStore::RunVisitor
    {
    public:
        Keys(const RowStore &store, int c, bool numeric, const Progress &p, qint64 total,
             decltype(add) &a, std::vector<std::uint64_t> &n, std::vector<int> &e)
            : m_store(store), m_column(c), m_numeric(numeric), m_progress(p), m_total(total),
              m_add(a), m_numbers(n), m_empty(e)
        {
        }
        bool run(int row, const RowSource &source, qsizetype sourceRow, int count) override
        {
            if (passOver(row))
                return true;
            std::int32_t value;
            RowTexts texts;
            for (int k = 0; k < count; ++k) {
                if (m_numeric && source.number(sourceRow + k, m_column, value)) {
                    m_numbers.push_back(keyed(std::uint32_t(value) ^ 0x80000000u, row + k));
                } else {
                    texts.clear();
                    source.rowTexts(sourceRow + k, texts);
                    m_add(row + k, m_column < texts.size() ? texts[m_column] : QByteArrayView());
                }
                if (stop())
                    return true;
            }
            m_next = row + count;
            return false;
        }
        bool single(int row, const char *) override
        {
            if (passOver(row))
                return true;
            m_add(row, m_store.text(m_column, row));
            m_next = row + 1;
            return stop();
        }
        // One more row passed: true when the progress says stop.
        bool stop()
        {
            if (++m_done % ProgressRows == 0 && m_progress && !m_progress(m_done, m_total))
                m_stopped = true;
            return m_stopped;
        }
        // The empty rows up to `row`.
        bool passOver(int row)
        {
            for (; m_next < row; ++m_next) {
                m_empty.push_back(m_next);
                if (stop())
                    return true;
            }
            return false;
        }
        bool stopped() const { return m_stopped; }

    private:
        const RowStore &m_store;
        const int m_column;
        const bool m_numeric;
        const Progress &m_progress;
        const qint64 m_total; // the work's, twice the rows keyed
        decltype(add) &m_add;
        std::vector<std::uint64_t> &m_numbers;
        std::vector<int> &m_empty;
        int m_next = 0;
        qint64 m_done = 0;
        bool m_stopped = false;
    } keys(rows, column, number != nullptr, progress, 2 * qint64(n), add, numbers, empty);
    rows.forEachRun(0, n, keys);
    if (keys.stopped() || keys.passOver(n))
        return std::nullopt;
    if (!texts.empty()) {
        const std::vector<std::uint32_t> rank = ranks.ranks();
        for (std::uint64_t &t : texts)
            t = keyed(rank[size_t(t >> 32)], int(std::uint32_t(t)));
    }
    if (progress && !progress(n, 2 * qint64(n)))
        return std::nullopt;
    std::vector<int> result(static_cast<size_t>(n));
    int *out = result.data();
    std::vector<std::uint64_t> *groups[] = {&numbers, &texts};
    if (descending)
        std::swap(groups[0], groups[1]);
    for (std::vector<std::uint64_t> *group : groups) {
        radixSort(*group, descending, out);
        out += group->size();
    }
    std::copy(empty.begin(), empty.end(), out);
    return result;
}

} // namespace rowsort
