// Dirt slingers on hand-laid dirt: the section reader, the throw direction, strip timing and
// widths, the strip count from AX, the generator and hostile sizes and positions.
#include "src/battle/dirtslinger.h"

#include "platform/mathutil.h"
#include "src/battle/dirtfall.h"
#include "src/battle/netrandom.h"
#include "src/battle/terrain.h"
#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Spawns dirt slingers from short section texts, steps them by 4 ms and checks the strips they lay
// in the dirt mask. runOut drives one slinger until its last strip, while updateAllDirtSlingers
// walks the list and drops finished ones. The strips can leave dirt that is still falling, so
// tests that go on to another case run updateDirtFall until nothing moves and clear the mask
// first. The random generator is global too, and one test seeds it to see whether a spawn draws
// from it.
class DirtSlingerTest : public EmptyFieldTest
{
protected:
    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        buildTrigTables();
    }
    void TearDown() override
    {
        freeDirtSlingerDefs();
        EmptyFieldTest::TearDown();
    }
    static const DirtSlingerDef& parse(const std::string& body)
    {
        const std::string text = "{ " + body + " }";
        BlockReader block(text.c_str(), "test.wep");
        // The section has to be opened before the parser runs, as the parser takes over a reader
        // that stands inside it.
        block.beginSection("DIRTSLINGER:", "Sling");
        return *static_cast<const DirtSlingerDef*>(parseDirtSlingerDef(block, "Sling"));
    }
    // Steps until the slinger has laid its last strip, with the width of each strip.
    static int runOut(DirtSlinger& slinger, std::vector<double>* widths = nullptr)
    {
        int steps = 0;
        // The cap ends the loop for a slinger that stays active, and the step limits in the tests
        // then fail.
        while (slinger.active && steps < 10000000)
        {
            const double done = slinger.stepsDone;
            updateDirtSlinger(slinger, 0.004);
            // stepsDone moves when a strip is laid, so updates that merely gather time add no
            // width.
            if (widths && slinger.stepsDone != done)
                widths->push_back(slinger.stripWidth);
            ++steps;
        }
        return steps; // the slinger is removed by the next walk of the list
    }
    int32_t dirtCount(uint8_t value)
    {
        int32_t n = 0;
        for (int32_t y = 0; y < 450; ++y)
            for (int32_t x = 0; x < 800; ++x)
                n += mask(x, y) == value;
        // The comparison adds 0 or 1 for each of the 360,000 pixels.
        return n;
    }
};

TEST_F(DirtSlingerTest, SectionsReadTheirKeys)
{
    // TRUE sets a flag and a later FALSE does not clear it. DIRTFALL_FLAG works the other way
    // round: NO sets noDirtFall, while TRUE and a missing key both leave it 0. The jitter is cut
    // to a whole number, 20.7 to 20, a delay that is not a number becomes 0, and a negative width
    // passes through unchanged.
    const struct
    {
        const char* body;
        int32_t width, height, forceAngle, noDirtFall, wall, fromAx;
        double jitter, delay;
    } cases[] = {
        {"", 0, 0, 0, 0, 0, 0, 0, 0},
        {"WIDTH: 30 HEIGHT: 12 FORCE_ANGLE_FLAG: TRUE WALL_FLAG: TRUE SET_HEIGHT_AX_FLAG: TRUE"
         " ANGLE_JITTER_RANGE: 20.7 DRAW_DELAY_TIME: 0.5",
         30, 12, 1, 0, 1, 1, 20, 0.5},
        {"FORCE_ANGLE_FLAG: TRUE FORCE_ANGLE_FLAG: FALSE", 0, 0, 1, 0, 0, 0, 0, 0},
        {"DIRTFALL_FLAG: TRUE", 0, 0, 0, 0, 0, 0, 0, 0},
        {"DIRTFALL_FLAG: NO", 0, 0, 0, 1, 0, 0, 0, 0},
        {"HEIGHT: 2000000000 DRAW_DELAY_TIME: 1e300", 0, int32_t(kMaxSlingerStrips), 0, 0, 0, 0, 0,
         kMaxSlingerDelay},
        {"DRAW_DELAY_TIME: nan UNKNOWN: 3 WIDTH: -4", -4, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        const DirtSlingerDef& d = parse(c.body);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.forceAngle, c.forceAngle);
        EXPECT_EQ(d.noDirtFall, c.noDirtFall);
        EXPECT_EQ(d.wall, c.wall);
        EXPECT_EQ(d.heightFromAx, c.fromAx);
        EXPECT_DOUBLE_EQ(d.jitter, c.jitter);
        EXPECT_DOUBLE_EQ(d.delay, c.delay);
    }
}

TEST_F(DirtSlingerTest, LevelGroundThrowsAt271AndJitterZeroKeepsTheGenerator)
{
    // Dirt from row 300 down gives level ground under the spawn point.
    fill(0, 300, 799, 449, kGeneratedDirt);
    EXPECT_DOUBLE_EQ(terrainSlopeAngle(400, 300), 1);
    netRandomState = 12345;
    const DirtSlinger& sl =
        spawnDirtSlinger(0, parse("WIDTH: 20 HEIGHT: 10 DIRT_INDEX: 150"), 400, 300, 0, 50, 0, 0);
    // Without FORCE_ANGLE_FLAG the angle passed in, 0, is ignored: the throw is straight up, 270,
    // plus the slope angle of 1.
    EXPECT_DOUBLE_EQ(sl.angle, 271);
    // A draw with no jitter would shift each later value of the shared generator.
    EXPECT_EQ(netRandomState, 12345u);
    const DirtSlinger& jittered = spawnDirtSlinger(
        0, parse("WIDTH: 20 HEIGHT: 10 ANGLE_JITTER_RANGE: 10"), 400, 300, 0, 50, 0, 0);
    EXPECT_NE(netRandomState, 12345u);
    // A range of 10 is centred on 271, giving 266 up to but not including 276.
    EXPECT_GE(jittered.angle, 266);
    EXPECT_LT(jittered.angle, 276);
}

TEST_F(DirtSlingerTest, TenStripsInTenSixtiethsWideningToTheFullWidth)
{
    // The width grows by 40 / 10 = 4 a strip, from 4 to 40; a wall has its full width from the
    // first strip.
    const struct
    {
        const char* body;
        double firstWidth, lastWidth;
    } cases[] = {
        {"WIDTH: 40 HEIGHT: 10 FORCE_ANGLE_FLAG: TRUE DIRT_INDEX: 150", 4, 40},
        {"WIDTH: 40 HEIGHT: 10 FORCE_ANGLE_FLAG: TRUE WALL_FLAG: TRUE DIRT_INDEX: 150", 40, 40},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        fill(0, 0, 799, 449, 0);
        DirtSlinger& sl = spawnDirtSlinger(0, parse(c.body), 400, 300, 270, 50, 0, 0);
        std::vector<double> widths;
        const int steps = runOut(sl, &widths);
        // A strip when the 1/60 s accumulator is exceeded, from the first step.
        EXPECT_GE(steps, 40);
        // Ten strips of 1/60 s take 0.1667 s, about 41.7 steps of 4 ms.
        EXPECT_LE(steps, 43);
        // An assertion, because front and back need a vector that is not empty.
        ASSERT_EQ(widths.size(), 10u);
        EXPECT_DOUBLE_EQ(widths.front(), c.firstWidth);
        EXPECT_DOUBLE_EQ(widths.back(), c.lastWidth);
        // Thrown straight up: the dirt stands above the start, not below.
        EXPECT_EQ(mask(400, 295), 150);
        EXPECT_EQ(mask(400, 305), 0);
        EXPECT_GT(dirtCount(150), 100);
        EXPECT_TRUE(anyDirtFalling());
        // Falling dirt is global state and would run on into the next case.
        for (int n = 0; n < 100000 && anyDirtFalling(); ++n)
            updateDirtFall();
    }
}

TEST_F(DirtSlingerTest, TheDelayWaitsOnceAStep)
{
    DirtSlinger& sl = spawnDirtSlinger(
        0, parse("WIDTH: 10 HEIGHT: 3 DRAW_DELAY_TIME: 0.1 FORCE_ANGLE_FLAG: TRUE"), 400, 200, 270,
        50, 0, 0);
    for (int step = 0; step < 24; ++step)
        updateAllDirtSlingers();
    // 24 steps make 0.096 s, just short of the 0.1 s delay.
    EXPECT_EQ(sl.started, 0);
    EXPECT_NEAR(sl.delayTimer, 24 * 0.004, 1e-12);
    EXPECT_GT(runOut(sl), 1);
}

TEST_F(DirtSlingerTest, StripCountsFromAxAndHostileValuesRunOut)
{
    // With SET_HEIGHT_AX_FLAG the strip count comes from ax. Zero, tiny, negative and not-a-number
    // values may give one strip at the most, and 7.5 may give eight. The other rows put huge
    // widths, jitter and positions through a fixed count of 3.
    const struct
    {
        const char* body;
        double x, y, ax;
        int maxStrips;
    } cases[] = {
        {"WIDTH: 30 SET_HEIGHT_AX_FLAG: TRUE", 400, 200, 0, 1},
        {"WIDTH: 30 SET_HEIGHT_AX_FLAG: TRUE", 400, 200, 1e-9, 1},
        {"WIDTH: 30 SET_HEIGHT_AX_FLAG: TRUE", 400, 200, std::nan(""), 1},
        {"WIDTH: 30 SET_HEIGHT_AX_FLAG: TRUE", 400, 200, -5, 1},
        {"WIDTH: 30 SET_HEIGHT_AX_FLAG: TRUE", 400, 200, 7.5, 8},
        {"WIDTH: 2000000000 HEIGHT: 3", 400, 200, 0, 3},
        {"WIDTH: -2000000000 HEIGHT: 3 WALL_FLAG: TRUE", 400, 200, 0, 3},
        {"WIDTH: 30 HEIGHT: 3", std::nan(""), std::nan(""), 0, 3},
        {"WIDTH: 30 HEIGHT: 3", 1e300, -1e300, 0, 3},
        {"WIDTH: 2000000000 HEIGHT: 3 ANGLE_JITTER_RANGE: -2000000000", -1e300, 1e300, 0, 3},
    };
    for (const auto& c : cases)
    {
        // Several rows share a body, so the trace adds ax and x to tell them apart.
        SCOPED_TRACE(std::string(c.body) + " " + std::to_string(c.ax) + " at " +
                     std::to_string(c.x));
        fill(0, 0, 799, 449, 0);
        DirtSlinger& sl = spawnDirtSlinger(0, parse(std::string(c.body) + " DIRT_INDEX: 150"), c.x,
                                           c.y, 270, 50, c.ax, 0);
        const int steps = runOut(sl);
        updateAllDirtSlingers();
        EXPECT_FALSE(anyDirtSlingerActive());
        // A strip needs 1/60 s, or 4.17 steps, so five steps for each are enough: 40 for eight
        // strips.
        EXPECT_LE(steps, 5 * c.maxStrips);
        for (int n = 0; n < 100000 && anyDirtFalling(); ++n)
            updateDirtFall();
        EXPECT_FALSE(anyDirtFalling());
    }
}

TEST_F(DirtSlingerTest, AWideStripLaysOnlyWhatLiesOnTheField)
{
    // Thrown along +x, the strip stands in column 401 and is 2e9 pixels long; only the rows of
    // the field get dirt, two columns wide.
    DirtSlinger& sl = spawnDirtSlinger(0,
                                       parse("WIDTH: 2000000000 HEIGHT: 1 WALL_FLAG: TRUE"
                                             " FORCE_ANGLE_FLAG: TRUE DIRT_INDEX: 150"
                                             " DIRTFALL_FLAG: NO"),
                                       400, 200, 0, 50, 0, 0);
    runOut(sl);
    // The slinger moves one pixel before it lays, from 400 to 401, and the strip stands at a right
    // angle to the throw, so both ends share that column.
    EXPECT_EQ(sl.x1, 401);
    EXPECT_EQ(sl.x2, 401);
    EXPECT_EQ(mask(401, 0), 150);
    EXPECT_EQ(mask(402, 449), 150);
    // Two columns by 450 rows is 900 pixels; a higher count would mean that the clipped ends had
    // wrapped onto other rows or columns.
    EXPECT_EQ(dirtCount(150), 2 * 450);
}

} // namespace
