#include "platform/blit8.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Row = std::vector<uint8_t>;

// Nine bytes cross one whole group of four, a second group and a tail of one.
const Row kSpriteRow = {0, 5, 0, 0, 7, 0, 0, 0, 0};

} // namespace

TEST(Blit8, MaskedBlitsTouchOnlySetBytes)
{
    Row transparent(9, 1);
    blitTransparent(transparent.data(), 9, 0, 0, kSpriteRow.data(), 9, 0, 0, 9, 1);
    EXPECT_EQ(transparent, (Row{1, 5, 1, 1, 7, 1, 1, 1, 1}));

    Row filled(9, 1);
    blitFillMask(filled.data(), 9, 0, 0, kSpriteRow.data(), 9, 0, 0, 9, 1, 200);
    EXPECT_EQ(filled, (Row{1, 200, 1, 1, 200, 1, 1, 1, 1}));

    Row rows(9, 1);
    blitTransparentRows(rows.data(), 9, 0, 0, kSpriteRow.data(), 9, 0, 0, 9, 1);
    EXPECT_EQ(rows, transparent);
    Row fillRows(9, 1);
    blitFillMaskRows(fillRows.data(), 9, 0, 0, kSpriteRow.data(), 9, 0, 0, 9, 1, 200);
    EXPECT_EQ(fillRows, filled);
}

TEST(Blit8, EveryAlignmentOfTheGroupsGivesTheByteRule)
{
    // A set byte at each position of a row of every width from 1 to 13, drawn from every start
    // column, must land exactly where the byte rule puts it.
    for (int width = 1; width <= 13; ++width)
        for (int start = 0; start < 4; ++start)
            for (int set = 0; set < width; ++set)
            {
                Row source(20, 0);
                source[size_t(start + set)] = 9;
                Row target(20, 3);
                blitTransparent(target.data(), 20, 2, 0, source.data(), 20, start, 0, width, 1);
                Row expected(20, 3);
                expected[size_t(2 + set)] = 9;
                ASSERT_EQ(target, expected) << width << " " << start << " " << set;
            }
}

TEST(Blit8, RectanglesUsePositionsAndPitches)
{
    // A 2x2 block from (1, 1) of a 4-wide source to (2, 0) of a 5-wide target.
    const Row source = {0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0};
    Row target(10, 9);
    blitRect(target.data(), 5, 2, 0, source.data(), 4, 1, 1, 2, 2);
    EXPECT_EQ(target, (Row{9, 9, 1, 2, 9, 9, 9, 3, 4, 9}));

    Row masked(10, 9);
    blitTransparent(masked.data(), 5, 2, 0, source.data(), 4, 0, 1, 3, 2);
    EXPECT_EQ(masked, (Row{9, 9, 9, 1, 2, 9, 9, 9, 3, 4}));
}

TEST(Blit8, EmptyRectanglesWriteNothing)
{
    const Row source(16, 7);
    const struct
    {
        int width, height;
    } cases[] = {{0, 4}, {4, 0}, {0, 0}};
    for (const auto& c : cases)
    {
        Row target(16, 1);
        blitRect(target.data(), 4, 0, 0, source.data(), 4, 0, 0, c.width, c.height);
        blitTransparent(target.data(), 4, 0, 0, source.data(), 4, 0, 0, c.width, c.height);
        blitFillMask(target.data(), 4, 0, 0, source.data(), 4, 0, 0, c.width, c.height, 2);
        EXPECT_EQ(target, Row(16, 1)) << c.width << "x" << c.height;
    }
}
