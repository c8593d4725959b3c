// Dirt balls on an empty field: the section reader, growth timing, spikes, colours, the field's
// edges and the falling dirt they leave.
#include "src/battle/dirtball.h"

#include "src/battle/dirtfall.h"
#include "src/battle/terrain.h"
#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Gives the tests an empty field plus helpers to define a ball from text, run it to its end and
// count what it left in the mask. Definitions are freed before the base fixture is torn down.
class DirtBallTest : public EmptyFieldTest
{
protected:
    void TearDown() override
    {
        freeDirtBallDefs();
        EmptyFieldTest::TearDown();
    }
    // Wraps the body in braces and reads it as a DIRTBALL section. The returned definition
    // outlives the local text and reader, and stays usable until freeDirtBallDefs.
    static const DirtBallDef& parse(const std::string& body)
    {
        const std::string text = "{ " + body + " }";
        BlockReader block(text.c_str(), "test.wep");
        block.beginSection("DIRTBALL:", "Ball");
        return *static_cast<const DirtBallDef*>(parseDirtBallDef(block, "Ball"));
    }
    static int runOut()
    {
        int steps = 0;
        while (anyDirtBallActive() && steps < 1000000)
        {
            updateAllDirtBalls();
            ++steps;
        }
        return steps;
    }
    // Counts exact matches over the whole field, so dirt of another value is left out.
    int32_t dirtCount(uint8_t value)
    {
        int32_t n = 0;
        for (int32_t y = 0; y < 450; ++y)
            for (int32_t x = 0; x < 800; ++x)
                n += mask(x, y) == value;
        return n;
    }
};

TEST_F(DirtBallTest, SectionsReadTheirKeys)
{
    // noDirtFall is the inverse of the flag: a missing flag or TRUE gives 0, any other spelling
    // here, even lower-case true, gives 1. Radius and spike count are capped at the top but keep
    // negative values. A colour part wraps to a byte: 300 - 256 = 44.
    const struct
    {
        const char* body;
        int32_t radius, spikes, dirtIndex, noDirtFall;
        uint8_t lowRed, highBlue;
    } cases[] = {
        {"", 0, 0, 0, 0, 0, 0},
        {"DIRTFALL_FLAG: TRUE", 0, 0, 0, 0, 0, 0},
        {"DIRTFALL_FLAG: FALSE", 0, 0, 0, 1, 0, 0},
        {"DIRTFALL_FLAG: true", 0, 0, 0, 1, 0, 0},
        {"RADIUS: 12 SPIKE_COUNT: 90 DIRT_INDEX: 200 LOW_COLOR: 10 20 30 HIGH_COLOR: 40 50 300", 12,
         90, 200, 0, 10, 44},
        {"SPIKE_COUNT: 2000000000 RADIUS: 2000000000", kMaxDirtBallRadius, kMaxSpikeCount, 0, 0, 0,
         0},
        {"SPIKE_COUNT: -4 RADIUS: -7 UNKNOWN: 3", -7, -4, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        const DirtBallDef& d = parse(c.body);
        EXPECT_EQ(d.radius, c.radius);
        EXPECT_EQ(d.spikeCount, c.spikes);
        EXPECT_EQ(d.dirtIndex, c.dirtIndex);
        EXPECT_EQ(d.noDirtFall, c.noDirtFall);
        EXPECT_EQ(d.lowColour.red, c.lowRed);
        EXPECT_EQ(d.highColour.blue, c.highBlue);
    }
}

TEST_F(DirtBallTest, GrowsARingEveryThirtiethFromTheNinthStep)
{
    const DirtBall& ball = spawnDirtBall(400, 200,
                                         parse("RADIUS: 5 SPIKE_COUNT: 4"
                                               " DIRT_INDEX: 150 DIRTFALL_FLAG: NO"));
    for (int step = 1; step <= 8; ++step)
        updateAllDirtBalls();
    EXPECT_EQ(ball.currentRadius, 0);
    updateAllDirtBalls();
    EXPECT_EQ(ball.currentRadius, 1);
    // Spikes at 0, 90, 180 and 270 degrees of radius 1; the angle's constant is a little over
    // a quarter turn, so cos(a) x 1 + 400 truncates to 399 at 90 and 180 degrees.
    EXPECT_EQ(mask(401, 200), 150);
    // Rows grow downwards, so 90 degrees lands on row 201. Just past 180 degrees the sine is
    // slightly negative and 200 truncates to 199; at 270 degrees the row is 199 as well.
    EXPECT_EQ(mask(399, 201), 150);
    EXPECT_EQ(mask(399, 199), 150);
    EXPECT_EQ(mask(400, 199), 150);
    EXPECT_EQ(dirtCount(150), 4);
    EXPECT_LE(runOut(), 5 * 9);
    EXPECT_EQ(mask(405, 200), 150);
    EXPECT_EQ(mask(406, 200), 0);
    // Five rings of four spikes give at most 20 pixels; fewer if two spikes truncate to the same
    // pixel.
    EXPECT_LE(dirtCount(150), 5 * 4);
    EXPECT_FALSE(anyDirtFalling());
}

TEST_F(DirtBallTest, ManySpikesMakeASolidBallAndDirtStays)
{
    fill(0, 210, 799, 449, 77); // dirt below row 210 is kept
    // At radius 20 the circumference is about 126 pixels, so 400 spikes land about a third of a
    // pixel apart and leave no holes. The check stays within radius 15, clear of the ragged rim.
    spawnDirtBall(400, 200,
                  parse("RADIUS: 20 SPIKE_COUNT: 400 DIRT_INDEX: 150"
                        " DIRTFALL_FLAG: OFF"));
    runOut();
    for (int32_t y = 185; y < 210; ++y)
        for (int32_t x = 385; x <= 415; ++x)
        {
            if (std::hypot(x - 400, y - 200) < 15)
            {
                ASSERT_EQ(mask(x, y), 150) << x << "," << y;
            }
        }
    // This pixel is 15 rows below the centre, inside the ball's reach, yet keeps its old value: a
    // ball fills air and leaves dirt alone.
    EXPECT_EQ(mask(400, 215), 77);
}

TEST_F(DirtBallTest, EdgeCasesOfCountRadiusAndField)
{
    // Rings are run even if they place nothing: 0 spikes still take 6 rings, and a centre far
    // outside takes its 30. A radius of 0 or less runs one ring and does place dirt.
    const struct
    {
        const char* body;
        double x, y;
        int rings;
        int32_t placed; // mask bytes of value 150 afterwards; -1: some
    } cases[] = {
        {"RADIUS: 6 SPIKE_COUNT: 0 DIRT_INDEX: 150", 400, 200, 6, 0},
        {"RADIUS: 0 SPIKE_COUNT: 8 DIRT_INDEX: 150", 400, 200, 1, -1},
        {"RADIUS: -5 SPIKE_COUNT: 8 DIRT_INDEX: 150", 400, 200, 1, -1},
        {"RADIUS: 30 SPIKE_COUNT: 50 DIRT_INDEX: 150", -100, -100, 30, 0},
        {"RADIUS: 30 SPIKE_COUNT: 50 DIRT_INDEX: 0", 400, 200, 30, 0},
        {"RADIUS: 3 SPIKE_COUNT: 50 DIRT_INDEX: 150", std::nan(""), 1e300, 3, 0},
        {"RADIUS: 3 SPIKE_COUNT: 50 DIRT_INDEX: 150", -1e300, 1e300, 3, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.body) + " at " + std::to_string(c.x));
        fill(0, 0, 799, 449, 0);
        spawnDirtBall(c.x, c.y, parse(std::string(c.body) + " DIRTFALL_FLAG: NO"));
        const int steps = runOut();
        // A ring takes over 8 and at most 9 steps on average: one ring needs exactly 9, and 30
        // rings need 241 to 270.
        EXPECT_GT(steps, 8 * c.rings);
        EXPECT_LE(steps, 9 * c.rings);
        if (c.placed >= 0)
        {
            EXPECT_EQ(dirtCount(150), c.placed);
        }
        else
        {
            EXPECT_GT(dirtCount(150), 0);
        }
    }
}

TEST_F(DirtBallTest, DirtAddedAboveAGapFallsByDefault)
{
    spawnDirtBall(400, 200, parse("RADIUS: 4 SPIKE_COUNT: 40 DIRT_INDEX: 150"));
    runOut();
    EXPECT_TRUE(anyDirtFalling());
    for (int n = 0; n < 100000 && anyDirtFalling(); ++n)
        updateDirtFall();
    // The ball hung in open air, so its dirt ends on the bottom row and its former right edge at
    // column 404 is empty.
    EXPECT_EQ(mask(400, 449), 150);
    EXPECT_EQ(mask(404, 200), 0);
}

} // namespace
