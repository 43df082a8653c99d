// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

// Rows put in another order, as a sort leaves them: own rows move to their
// new slots, a source's rows are shown through a PermutedSource.
#include "gridstorage/rowstore.h"

#include "gridstorage/permutedsource.h"
#include "gridstorage/tablejournal.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// Rows of a source still in order, one after another, that get a segment
// of their own rather than a number each: a segment costs about as much
// as a few numbers.
constexpr int DirectRows = 64;

// A row no source covers, among the rows' numbers in the parts.
constexpr std::uint32_t NoNumber = std::numeric_limits<std::uint32_t>::max();

} // namespace

qint64 RowStore::permuteBytes(qsizetype rows) const
{
    // The rows' numbers in the parts, the order kept for undo, and pages.
    return qint64(rows) * qint64(2 * sizeof(std::uint32_t)) +
           qint64(std::min<qsizetype>(ownRowCount(), rows / PageRows + 1)) *
               cellrow::heapBlock(qint64(sizeof(Page))) +
           qint64(m_segments.size() + 2) * qint64(sizeof(Segment));
}

void RowStore::permute(std::span<const int> order)
{
    const int n = int(order.size());
    Q_ASSERT(n <= m_rows && nextFilledRow(n) == m_rows);

    // The sources' rows as parts, each segment's rows numbered in them; a
    // permuted source's parts taken over, so that permutations do not
    // stack.
    std::vector<PermutedSource::Part> parts;
    struct Numbering
    {
        qsizetype base;
        const PermutedSource *permuted;
    };
    std::vector<Numbering> numbering;
    numbering.reserve(m_segments.size());
    struct Taken
    {
        const PermutedSource *source;
        std::uint64_t emptied;
        qsizetype base;
    };
    std::vector<Taken> taken;
    qsizetype total = 0;
    for (const Segment &s : m_segments) {
        const auto *permuted = dynamic_cast<const PermutedSource *>(s.source.get());
        if (!permuted) {
            numbering.push_back({total, nullptr});
            parts.push_back({s.source, s.sourceRow, s.rows, s.emptied});
            total += s.rows;
            continue;
        }
        const auto same = std::find_if(taken.begin(), taken.end(), [&](const Taken &t) {
            return t.source == permuted && t.emptied == s.emptied;
        });
        if (same != taken.end()) {
            numbering.push_back({same->base, permuted});
            continue;
        }
        taken.push_back({permuted, s.emptied, total});
        numbering.push_back({total, permuted});
        for (const PermutedSource::Part &part : permuted->parts()) {
            parts.push_back({part.source, part.first, part.rows, part.emptied | s.emptied});
            total += part.rows;
        }
    }
    if (total >= qsizetype(NoNumber))
        throw std::bad_alloc();
    std::vector<qsizetype> starts;
    starts.reserve(parts.size());
    for (qsizetype start = 0; const PermutedSource::Part &part : parts) {
        starts.push_back(start);
        start += part.rows;
    }

    // Each new row's number in the parts, or none. A row with texts of its
    // own over a source's row keeps that row beneath it, as before: an
    // undo of its writing shows it again.
    std::vector<std::uint32_t> numbers(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int old = order[size_t(i)];
        if (const Segment *s = segmentAt(old)) {
            const Numbering &k = numbering[size_t(s - m_segments.data())];
            const qsizetype offset = old - s->first;
            numbers[size_t(i)] = std::uint32_t(
                k.base + (k.permuted ? k.permuted->partsRow(s->sourceRow + offset) : offset));
        } else {
            numbers[size_t(i)] = NoNumber;
        }
    }

    // The new segments: runs still in order as they are, the other rows
    // through one permuted source, their numbers kept at the front of
    // `numbers` as they are passed.
    std::vector<Segment> segments;
    size_t permuted = 0;
    for (int i = 0; i < n;) {
        const std::uint32_t number = numbers[size_t(i)];
        if (number == NoNumber) {
            ++i;
            continue;
        }
        const size_t part =
            size_t(std::upper_bound(starts.begin(), starts.end(), qsizetype(number)) -
                   starts.begin()) -
            1;
        const qsizetype partEnd = starts[part] + parts[part].rows;
        int j = i + 1;
        while (j < n && numbers[size_t(j)] == number + std::uint32_t(j - i) &&
               qsizetype(numbers[size_t(j)]) < partEnd)
            ++j;
        if (j - i >= DirectRows) {
            const PermutedSource::Part &p = parts[part];
            segments.push_back(
                {i, j - i, p.source, p.first + (qsizetype(number) - starts[part]), p.emptied});
        } else {
            for (int r = i; r < j; ++r) {
                Segment *last = segments.empty() ? nullptr : &segments.back();
                if (last && !last->source && last->first + last->rows == r)
                    ++last->rows;
                else
                    segments.push_back({r, 1, nullptr, qsizetype(permuted), 0});
                numbers[permuted++] = numbers[size_t(r)];
            }
        }
        i = j;
    }
    std::shared_ptr<const RowSource> source;
    if (permuted > 0) {
        numbers.resize(permuted);
        source = std::make_shared<PermutedSource>(std::move(parts), std::move(numbers));
        for (Segment &s : segments)
            if (!s.source)
                s.source = source;
    }

    // The own rows' new pages, and the order back for the journal.
    PageTable pages;
    for (int i = 0; i < n; ++i) {
        const cellrow::Row *own = ownRow(order[size_t(i)]);
        if (own && *own) {
            std::unique_ptr<Page> &page = pages.slot(size_t(i / PageRows));
            if (!page)
                page = std::make_unique<Page>();
        }
    }
    std::vector<int> back;
    if (m_journal) {
        m_journal->makeRoom();
        back.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            back[size_t(order[size_t(i)])] = i;
    }

    // Nothing fails from here on.
    for (int i = 0; i < n; ++i) {
        const int old = order[size_t(i)];
        Page *from = m_pages.at(size_t(old / PageRows));
        if (from && (*from)[size_t(old % PageRows)])
            (*pages.at(size_t(i / PageRows)))[size_t(i % PageRows)] =
                std::move((*from)[size_t(old % PageRows)]);
    }
    m_pages = std::move(pages);
    m_segments = std::move(segments);
    m_cachedRow = -1;
    m_lastSegment = 0;
    if (m_journal)
        m_journal->keepOrder(std::move(back));
}
