/*
 * Checks the helpers that follow and alter the border between dirt and air: the two edge walkers,
 * their starting headings, the corner nudge, and the rubber and glue markers. Each case paints a
 * small dirt pattern into the shared mask, calls one helper and compares position, heading or mask
 * bytes. The mask keeps its contents from case to case, so the tables repaint it before every
 * call. The last test runs the same helpers after the field's images are destroyed.
 */
#include "src/battle/dirtedge.h"

#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

namespace {

using DirtEdgeTest = EmptyFieldTest;

struct Walk
{
    const char* name;
    int32_t dirtFromRow; // every column dirt from this row down; 450 none, 0 all
    bool clockwise;
    // Start position, start heading and number of steps; the line below holds what the walker must
    // have turned them into.
    int32_t x, y, heading, steps;
    int32_t endX, endY, endHeading;
};

TEST_F(DirtEdgeTest, WalkersFollowTheirRule)
{
    // A buried walker circles a 2 by 2 block: from (400, 300) two clockwise steps end on (401,
    // 301) and four return to the start. In open air inside the field it drops one row a step, but
    // below the field it moves sideways. The mirrored rows swap left and right.
    const Walk walks[] = {
        {"buried spin", 0, true, 400, 300, kHeadingUp, 4, 400, 300, kHeadingUp},
        {"buried spin half way", 0, true, 400, 300, kHeadingUp, 2, 401, 301, kHeadingDown},
        {"buried spin mirrored", 0, false, 400, 300, kHeadingUp, 2, 399, 301, kHeadingDown},
        {"open air falls", 450, true, 100, 100, kHeadingRight, 5, 100, 105, kHeadingDown},
        {"open air falls mirrored", 450, false, 100, 100, kHeadingLeft, 5, 100, 105, kHeadingDown},
        {"surface run left", 300, true, 400, 300, kHeadingLeft, 10, 390, 300, kHeadingLeft},
        {"surface run right", 300, false, 400, 300, kHeadingRight, 10, 410, 300, kHeadingRight},
        {"below the field sideways", 450, true, 100, 460, kHeadingDown, 1, 99, 460, kHeadingLeft},
        {"below the field mirrored", 450, false, 100, 460, kHeadingDown, 1, 101, 460,
         kHeadingRight},
        {"no steps", 300, true, 400, 300, kHeadingLeft, 0, 400, 300, kHeadingLeft},
        {"far outside reads the border", 0, true, -5000, 9000, kHeadingDown, 1, -5001, 9000,
         kHeadingLeft},
    };
    for (const Walk& w : walks)
    {
        SCOPED_TRACE(w.name);
        fill(0, 0, 799, 449, 0);
        if (w.dirtFromRow < 450)
            fill(0, w.dirtFromRow, 799, 449, 128);
        // Walkers change position and heading in place, so they get copies and the table stays as
        // it is.
        int32_t x = w.x, y = w.y, heading = w.heading;
        if (w.clockwise)
            walkDirtEdgeClockwise(terrain, x, y, heading, w.steps);
        else
            walkDirtEdgeAnticlockwise(terrain, x, y, heading, w.steps);
        EXPECT_EQ(x, w.endX);
        EXPECT_EQ(y, w.endY);
        EXPECT_EQ(heading, w.endHeading);
    }
}

TEST_F(DirtEdgeTest, FirstHeadingsComeFromTheFirstAirNeighbour)
{
    // In every row the two headings are opposite. A buried pixel gets the same answer as one with
    // air above.
    const struct
    {
        const char* name;
        int32_t airX, airY; // the one air pixel around (400, 300); -1: buried
        int32_t clockwise, anticlockwise;
    } cases[] = {
        {"air above", 400, 299, kHeadingLeft, kHeadingRight},
        {"air left", 399, 300, kHeadingDown, kHeadingUp},
        {"air below", 400, 301, kHeadingRight, kHeadingLeft},
        {"air right", 401, 300, kHeadingUp, kHeadingDown},
        {"buried", -1, -1, kHeadingLeft, kHeadingRight},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fill(0, 0, 799, 449, 128);
        if (c.airX >= 0)
            mask(c.airX, c.airY) = 0;
        // Coordinates are truncated: (400.7, 300.9) means pixel (400, 300), where rounding would
        // pick (401, 301).
        EXPECT_EQ(initialHeadingClockwise(400.7, 300.9), c.clockwise);
        EXPECT_EQ(initialHeadingAnticlockwise(400.7, 300.9), c.anticlockwise);
    }
}

TEST_F(DirtEdgeTest, NudgeMovesOffACornerAgainstTheMotion)
{
    // The point sits in pixel (100, 100). The column looked at is the one behind the motion: 99
    // when vx is 0 or more, 101 when it is negative. The row is 99 for positive vy and 101 for
    // negative vy; for vy 0 it is 99 going right and 101 going left. If that diagonal is air, x
    // shifts one pixel towards it and y stays.
    const struct
    {
        const char* name;
        double vx, vy;
        int32_t airX, airY; // the diagonal neighbour left as air
        double endX;
    } cases[] = {
        {"vx 0 counts as right, vy 0 looks up", 0, 0, 99, 99, 99.5},
        {"right and falling looks up", 2, 3, 99, 99, 99.5},
        {"right and rising looks down", 2, -3, 99, 101, 99.5},
        {"left, vy 0 looks down", -1, 0, 101, 101, 101.5},
        {"left and falling looks up", -1, 2, 101, 99, 101.5},
        {"diagonal is dirt: no nudge", 0, 0, 101, 101, 100.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fill(0, 0, 799, 449, 128);
        mask(c.airX, c.airY) = 0;
        double x = 100.5, y = 100.5;
        nudgeOffDirtCorner(x, y, c.vx, c.vy);
        EXPECT_EQ(x, c.endX);
        EXPECT_EQ(y, 100.5);
    }
}

TEST_F(DirtEdgeTest, MarksTurnDirtIntoRubberOrGlueAndTint)
{
    makeField(32);
    fill(90, 90, 110, 110, 128);
    mask(100, 99) = 0;
    // A square of size n reaches n - 1 pixels from its centre, so size 2 covers 99 to 101 and
    // leaves column 102 alone.
    markRubberSquare(2, 100, 100);
    EXPECT_EQ(mask(100, 100), 128 | kRubberBit);
    EXPECT_EQ(mask(99, 101), 128 | kRubberBit);
    EXPECT_EQ(mask(100, 99), 0); // air stays air
    EXPECT_EQ(mask(102, 100), 128);
    const uint8_t* pixel = terrain.m_image.pixels + 100 * terrain.m_image.pitch + 4 * 100;
    // The tint works out as 193, 28 and 196: 248 * 200 = 49600, and shifting right by 8 gives 193.
    EXPECT_EQ(pixel[2], 248 * 200 >> 8);
    EXPECT_EQ(pixel[1], 37 * 200 >> 8);
    EXPECT_EQ(pixel[0], 251 * 200 >> 8);

    // Rubber again leaves the pixel alone; glue replaces the rubber bit.
    markRubberSquare(1, 100, 100);
    EXPECT_EQ(pixel[2], 248 * 200 >> 8);
    markGlueSquare(1, 100, 100);
    EXPECT_EQ(mask(100, 100), 128 | kGlueBit);
    // Size 1 touched just the centre, so the neighbour still carries rubber from the first square.
    EXPECT_EQ(mask(101, 100), 128 | kRubberBit);
    markRubberSquare(1, 100, 100);
    EXPECT_EQ(mask(100, 100), 128 | kRubberBit);
}

TEST_F(DirtEdgeTest, SquaresStopAtTheFirstPixelOutside)
{
    fill(0, 0, 799, 449, 128);
    markRubberSquare(3, 799, 200); // rows 198..202, columns 797..801
    for (int32_t x = 797; x <= 799; ++x)
        EXPECT_EQ(mask(x, 198), 128 | kRubberBit) << x;
    // Marking runs along a row from the left and ends altogether at column 800, so row 199 is
    // never reached.
    EXPECT_EQ(mask(797, 199), 128);
    markGlueSquare(3, 100, 1); // starts on row -1
    // Row -1 is outside already at the first pixel, so even the part of the square within the
    // field stays unmarked.
    EXPECT_EQ(mask(100, 1), 128);
    EXPECT_EQ(mask(100, 0), 128);
    markGlueSquare(0, 300, 300);
    markGlueSquare(-7, 300, 300);
    EXPECT_EQ(mask(300, 300), 128);
    markGlueSquare(INT32_MAX, INT32_MAX, INT32_MIN); // far outside from the first pixel
    EXPECT_EQ(mask(0, 0), 128);
}

TEST(DirtEdgeCleared, EveryEntryDoesNothingWithoutAField)
{
    // A plain TEST without the fixture, so it destroys the images itself. Walkers and nudge must
    // leave their arguments unchanged, and the initial heading falls back to the one for buried
    // pixels.
    terrain.DestroyImages();
    int32_t x = 5, y = 6, heading = 1;
    walkDirtEdgeClockwise(terrain, x, y, heading, 10);
    walkDirtEdgeAnticlockwise(terrain, x, y, heading, 10);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    double fx = 3, fy = 4;
    nudgeOffDirtCorner(fx, fy, 1, 1);
    EXPECT_EQ(fx, 3);
    markRubberSquare(4, 10, 10);
    markGlueSquare(4, 10, 10);
    EXPECT_EQ(initialHeadingClockwise(1, 1), kHeadingLeft);
}

} // namespace
