/*
 * Checks the encoder that turns a byte mask into rows of counted runs: zero bytes, partial bytes,
 * then bytes of 255, in that fixed order, with the partial bytes stored after their count. Small
 * masks are compared with layouts written out by hand, and generated ones with a slow second
 * encoder in this file that works one byte at a time. Each block from encodeSpanList belongs to
 * the caller, who releases it with std::free.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/spanlist.h"

namespace {

// The block after the header as words, partial bytes and filler included.
std::vector<uint8_t> rowBytes(const std::vector<uint8_t>& mask, int32_t rowLength, int32_t rows,
                              int32_t* totalSize = nullptr)
{
    SpanList* spans = encodeSpanList(mask.data(), rowLength, rows);
    EXPECT_NE(spans, nullptr);
    if (totalSize)
        *totalSize = spans->totalSize;
    const uint8_t* begin = spanListRows(*spans);
    // totalSize counts the header and the end word but not the copy-run table behind them, so this
    // range stops before the table.
    std::vector<uint8_t> out(begin, begin + spans->totalSize - kSpanListHeaderSize);
    std::free(spans);
    return out;
}

// Writes each value as four bytes, low byte first: 4 becomes 4, 0, 0, 0.
std::vector<uint8_t> words(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        for (int b = 0; b < 4; ++b)
            out.push_back(uint8_t(uint32_t(v) >> (8 * b)));
    return out;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(SpanList, EncodesRowsAsTheLayoutDescribes)
{
    const std::vector<uint8_t> partial128 = {128, 0, 0, 0};
    const struct
    {
        std::vector<uint8_t> mask;
        std::vector<uint8_t> expected;
    } cases[] = {
        {{0, 0, 0, 0}, join({words({4, 0, 0}), words({0})})},
        {{255, 255, 255, 255}, join({words({0, 0, 4}), words({0})})},
        {{0, 128, 255, 0}, join({words({1, 1}), partial128, words({1, 1, 0, 0}), words({0})})},
        {{128, 0, 128, 0},
         join({words({0, 1}), partial128, words({0, 1, 1}), partial128, words({0, 1, 0, 0}),
               words({0})})},
    };
    // Third mask, traced: one zero, one partial, the byte 128 filled up to a word, one 255; then a
    // new group of one zero and two empty counts to finish the row. The last 0 is the end word of
    // the whole list.
    for (const auto& c : cases)
        EXPECT_EQ(rowBytes(c.mask, 4, 1), c.expected);
}

TEST(SpanList, RowsEndWithAWholeGroupAndTheSizeCountsEverything)
{
    int32_t total = 0;
    const std::vector<uint8_t> expected =
        join({words({1, 1}), {200, 0, 0, 0}, words({0}), words({2, 0, 0}), words({0})});
    EXPECT_EQ(rowBytes({0, 200, 0, 0}, 2, 2, &total), expected);
    // The rows take 32 bytes: 8 for the counts 1 and 1, 4 for the padded 200, 4 for the empty 255
    // count, 12 for the second row and 4 for the end word. The 12-byte header makes 44.
    EXPECT_EQ(total, 44);

    // With no rows there is no mask byte to read, so null is accepted; the block is just the
    // header and the end word.
    SpanList* empty = encodeSpanList(nullptr, 7, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->totalSize, 16);
    EXPECT_EQ(empty->width, 7);
    EXPECT_EQ(empty->height, 0);
    std::free(empty);
}

// Rows longer than a machine word, with runs that start and end off its boundaries: the counts,
// the partial bytes and the copy runs come out as for short rows.
TEST(SpanList, LongRunsAreCountedWhole)
{
    std::vector<uint8_t> first(19, 0);
    for (uint8_t v : {10, 20, 30})
        first.push_back(v);
    first.insert(first.end(), 9, 255);
    first.insert(first.end(), 6, 0);
    std::vector<uint8_t> second(37, 255);
    // The row now ends in a partial byte, so a second group is needed: no zeros, one partial, the
    // 7, and an empty 255 count. That count and the end word are the two single zeros closing the
    // expected bytes.
    second[36] = 7;
    std::vector<uint8_t> mask = first;
    mask.insert(mask.end(), second.begin(), second.end());

    const std::vector<uint8_t> expected = join({words({19, 3}),
                                                {10, 20, 30, 0},
                                                words({9, 6, 0, 0}),
                                                words({0, 0, 36, 0, 1}),
                                                {7, 0, 0, 0},
                                                words({0}),
                                                words({0})});
    EXPECT_EQ(rowBytes(mask, 37, 2), expected);

    SpanList* spans = encodeSpanList(mask.data(), 37, 2);
    ASSERT_NE(spans, nullptr);
    const uint8_t* table = copyRunTable(*spans);
    int32_t count = 0;
    std::memcpy(&count, table, 4);
    ASSERT_EQ(count, 2);
    CopyRun runs[2];
    std::memcpy(runs, table + 4, sizeof runs);
    EXPECT_EQ(runs[0].row, 0);
    EXPECT_EQ(runs[0].from, 19);
    // A copy run joins partial and 255 bytes as long as no zero lies between: 3 + 9 = 12 here, 36
    // + 1 = 37 in the second row.
    EXPECT_EQ(runs[0].count, 12);
    EXPECT_EQ(runs[1].row, 1);
    EXPECT_EQ(runs[1].from, 0);
    EXPECT_EQ(runs[1].count, 37);
    std::free(spans);
}

namespace {

// The whole block byte by byte, one mask byte at a time: header, rows, the end word, then the
// copy-run table at the next multiple of 8.
std::vector<uint8_t> plainBlock(const std::vector<uint8_t>& mask, int32_t rowLength, int32_t rows)
{
    std::vector<uint8_t> block(kSpanListHeaderSize, 0);
    auto put = [&block](int32_t at, int32_t value) { std::memcpy(&block[size_t(at)], &value, 4); };
    // Fills up any partial bytes to a word, then appends a zero count. It hands back an offset,
    // not a pointer, because the vector may move as it grows.
    auto open = [&block]()
    {
        block.resize((block.size() + 3) & ~size_t(3));
        block.resize(block.size() + 4, 0);
        return int32_t(block.size() - 4);
    };
    auto stateOf = [](uint8_t v) { return v == 0 ? 0 : v == 255 ? 2 : 1; };
    std::vector<CopyRun> runs;
    for (int32_t j = 0; j < rows; ++j)
    {
        int state = 0;
        int32_t count = open();
        for (int32_t i = 0; i < rowLength; ++i)
        {
            const uint8_t v = mask[size_t(j) * size_t(rowLength) + size_t(i)];
            // Walks the kinds in order and leaves a zero count for each one passed over. From 255
            // to 128 the state goes 2, 0, 1, so an empty zero count comes before the partial one.
            while (stateOf(v) != state)
            {
                state = (state + 1) % 3;
                count = open();
            }
            int32_t value;
            std::memcpy(&value, &block[size_t(count)], 4);
            put(count, value + 1);
            if (state == 1)
                block.push_back(v);
            // The row test matters when a run ends at column 4 and the next row's first nonzero
            // byte is in column 4: by column alone they would join.
            if (v != 0 &&
                (runs.empty() || runs.back().row != j || runs.back().from + runs.back().count != i))
                runs.push_back({j, i, 0});
            if (v != 0)
                ++runs.back().count;
        }
        // A row must end with its 255 count, so one ending in zeros gets two empty counts and one
        // ending in a partial byte gets one.
        for (; state < 2; ++state)
            open();
    }
    block.resize(block.size() + 4, 0);
    const int32_t totalSize = int32_t(block.size());
    put(0, totalSize);
    put(4, rowLength);
    put(8, rows);
    // A block of 44 bytes thus has its table at 48, while totalSize stays 44.
    block.resize((block.size() + 7) & ~size_t(7), 0);
    const int32_t runCount = int32_t(runs.size());
    block.resize(block.size() + 4 + runs.size() * sizeof(CopyRun));
    std::memcpy(&block[block.size() - runs.size() * sizeof(CopyRun) - 4], &runCount, 4);
    if (runCount > 0)
        std::memcpy(&block[block.size() - runs.size() * sizeof(CopyRun)], runs.data(),
                    runs.size() * sizeof(CopyRun));
    return block;
}

} // namespace

// Runs of every kind and length, starting and ending anywhere in a word and at the row's end,
// as a glow, a soft sprite and a hard one give them.
TEST(SpanList, MatchesAPlainByteByByteEncoding)
{
    uint32_t state = 99;
    auto next = [&state]()
    {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the high half is used.
        // The fixed seed gives the same masks on each run.
        return state >> 16;
    };
    for (int32_t rowLength : {1, 5, 8, 9, 16, 23, 64, 131})
        for (int trial = 0; trial < 6; ++trial)
        {
            const int32_t rows = 1 + int32_t(next() % 5);
            std::vector<uint8_t> mask;
            while (mask.size() < size_t(rowLength) * size_t(rows))
            {
                const uint32_t kind = next() % 3;
                // The first three trials use runs of 1 to 4 bytes, the others up to 40, which
                // cross words and row ends.
                const uint32_t length = 1 + next() % (trial < 3 ? 4 : 40);
                for (uint32_t k = 0; k < length; ++k)
                    mask.push_back(kind == 0 ? 0 : kind == 2 ? 255 : uint8_t(1 + next() % 254));
            }
            // The last run may overshoot the mask and is cut here.
            mask.resize(size_t(rowLength) * size_t(rows));
            const std::vector<uint8_t> expected = plainBlock(mask, rowLength, rows);
            SpanList* spans = encodeSpanList(mask.data(), rowLength, rows);
            ASSERT_NE(spans, nullptr);
            const auto* begin = reinterpret_cast<const uint8_t*>(spans);
            // The length comes from the expected block, since totalSize would leave the copy-run
            // table out of the comparison.
            EXPECT_EQ(std::vector<uint8_t>(begin, begin + expected.size()), expected)
                << rowLength << " x " << rows << ", trial " << trial;
            std::free(spans);
        }
}
