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
    std::vector<uint8_t> out(begin, begin + spans->totalSize - kSpanListHeaderSize);
    std::free(spans);
    return out;
}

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
    for (const auto& c : cases)
        EXPECT_EQ(rowBytes(c.mask, 4, 1), c.expected);
}

TEST(SpanList, RowsEndWithAWholeGroupAndTheSizeCountsEverything)
{
    int32_t total = 0;
    const std::vector<uint8_t> expected =
        join({words({1, 1}), {200, 0, 0, 0}, words({0}), words({2, 0, 0}), words({0})});
    EXPECT_EQ(rowBytes({0, 200, 0, 0}, 2, 2, &total), expected);
    EXPECT_EQ(total, 44);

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
    EXPECT_EQ(runs[0].count, 12);
    EXPECT_EQ(runs[1].row, 1);
    EXPECT_EQ(runs[1].from, 0);
    EXPECT_EQ(runs[1].count, 37);
    std::free(spans);
}
