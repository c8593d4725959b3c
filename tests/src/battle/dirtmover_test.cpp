// Dirt movers on a field full of dirt: the section reader and its bounds, the channel they cut,
// the history ring and the blade drawn into the frame's buffer.
#include "src/battle/dirtmover.h"

#include "platform/mathutil.h"
#include "platform/pixelformat.h"
#include "src/battle/terrain.h"
#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Spawns dirt movers from short section texts on an 800 by 450 field of dirt, steps them by 4 ms
// and compares the dirt mask, the strips they remember and the pixels they draw with worked-out
// values. The fixture fills the field, builds the trig tables and installs a 32-bit pixel format
// before each test. A test spawns from the definition parse returns, then hands the mover to
// runOut or steps it by hand to stop at a chosen strip. TearDown frees the definitions, so a
// reference from parse is good for one test.
class DirtMoverTest : public EmptyFieldTest
{
protected:
    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        buildTrigTables();
        fill(0, 0, 799, 449, kGeneratedDirt);
        // The global will point at a member that dies with the fixture, so the old pointer is kept
        // for TearDown.
        savedPointer = currentPixelFormat;
        format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
        currentPixelFormat = &format;
    }
    void TearDown() override
    {
        freeDirtMoverDefs();
        currentPixelFormat = savedPointer;
        EmptyFieldTest::TearDown();
    }
    static const DirtMoverDef& parse(const std::string& body)
    {
        const std::string text = "{ " + body + " }";
        BlockReader block(text.c_str(), "test.wep");
        block.beginSection("DIRTMOVER:", "Drill");
        return *static_cast<const DirtMoverDef*>(parseDirtMoverDef(block, "Drill"));
    }
    static int runOut(DirtMover& mover)
    {
        int steps = 0;
        // The cap turns a mover that stays active into a wrong step count instead of a hang.
        while (mover.active && steps < 10000000)
        {
            updateDirtMover(mover, 0.004);
            ++steps;
        }
        return steps;
    }

    PixelFormat format;
    PixelFormat* savedPointer = nullptr;
};

TEST_F(DirtMoverTest, SectionsReadTheirKeysWithinBounds)
{
    // An empty body gives height and thickness 1, the lower bound that -5 and -3 are raised to as
    // well. Widths are bounded on both sides of zero, so the maximum may end up below the minimum.
    // YES does not count as TRUE.
    const struct
    {
        const char* body;
        int32_t minWidth, maxWidth, height, thickness, backup, dirtFall;
    } cases[] = {
        {"", 0, 0, 1, 1, 0, 0},
        {"MIN_WIDTH: 4 MAX_WIDTH: 12 HEIGHT: 60 THICKNESS: 5 BACKUP_DISTANCE: 20"
         " DIRTFALL_FLAG: TRUE HIGH_COLOR: 200 200 200 LOW_COLOR: 100 100 100",
         4, 12, 60, 5, 20, 1},
        {"DIRTFALL_FLAG: YES", 0, 0, 1, 1, 0, 0},
        {"THICKNESS: -5 HEIGHT: -3", 0, 0, 1, 1, 0, 0},
        {"THICKNESS: 2000000000 HEIGHT: 2000000000", 0, 0, kMaxMoverHeight, kMaxMoverThickness, 0,
         0},
        {"MIN_WIDTH: 2000000000 MAX_WIDTH: -2000000000 UNKNOWN: 1", kMaxMoverWidth, -kMaxMoverWidth,
         1, 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        const DirtMoverDef& d = parse(c.body);
        EXPECT_EQ(d.minWidth, c.minWidth);
        EXPECT_EQ(d.maxWidth, c.maxWidth);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.thickness, c.thickness);
        EXPECT_EQ(d.backupDistance, c.backup);
        EXPECT_EQ(d.dirtFall, c.dirtFall);
    }
}

TEST_F(DirtMoverTest, CutsAChannelFromBehindTheSpawnPoint)
{
    DirtMover& m = spawnDirtMover(
        parse("MIN_WIDTH: 10 MAX_WIDTH: 10 HEIGHT: 60 THICKNESS: 5 BACKUP_DISTANCE: 20"), 0, 400,
        200, 0, 50);
    // Angle 0 points along +x, so backing up 20 from 400 starts the mover at 380.
    EXPECT_DOUBLE_EQ(m.x, 380);
    const int steps = runOut(m);
    // 60 steps of 1/120 s: about half a second of 4 ms steps.
    EXPECT_GE(steps, 124);
    // 0.5 s / 0.004 s is 125 steps, with one either way for rounding.
    EXPECT_LE(steps, 126);
    // The mover advances before it cuts: the first strip is at 381 and the 60th at 380 + 60 = 440.
    EXPECT_EQ(mask(380, 200), kGeneratedDirt);
    EXPECT_EQ(mask(381, 200), 0); // 19 behind the spawn point
    EXPECT_EQ(mask(440, 200), 0); // 40 beyond it
    EXPECT_EQ(mask(442, 200), kGeneratedDirt);
    // Constant width: rows 195..205 are cut along the whole channel, 194 and 207 are not.
    for (int32_t x = 381; x <= 440; ++x)
    {
        ASSERT_EQ(mask(x, 196), 0) << x;
        ASSERT_EQ(mask(x, 204), 0) << x;
        ASSERT_EQ(mask(x, 193), kGeneratedDirt) << x;
        ASSERT_EQ(mask(x, 207), kGeneratedDirt) << x;
    }
}

TEST_F(DirtMoverTest, AimedDownItsStripsAreLevelAndWiden)
{
    DirtMover& m = spawnDirtMover(parse("MIN_WIDTH: 2 MAX_WIDTH: 22 HEIGHT: 10 THICKNESS: 3"), 0,
                                  400, 100, 90, 50);
    std::vector<double> widths;
    while (m.active)
    {
        const double done = m.stepsDone;
        updateDirtMover(m, 0.004);
        // Strips come 1/120 s apart, which is more than two steps of 4 ms, so many updates cut
        // nothing; a changed stepsDone marks those that did.
        if (m.stepsDone != done)
        {
            widths.push_back(m.stripWidth);
            EXPECT_EQ(m.y1, m.y2);
        }
    }
    ASSERT_EQ(widths.size(), 10u);
    // The width grows by (22 - 2) / 10 = 2 before each cut, hence 4 for the first strip and 22 for
    // the tenth.
    EXPECT_DOUBLE_EQ(widths.front(), 4);
    EXPECT_DOUBLE_EQ(widths.back(), 22);
    // The ring keeps the three newest strips, newest first.
    EXPECT_EQ(m.strip(0).y1, m.y1);
    EXPECT_EQ(m.strip(1).y1, m.y1 - 1);
    EXPECT_EQ(m.strip(2).y1, m.y1 - 2);
}

TEST_F(DirtMoverTest, TheBladeFadesAndShortensNearTheEnd)
{
    DirtMover& m = spawnDirtMover(parse("MIN_WIDTH: 20 MAX_WIDTH: 20 HEIGHT: 12 THICKNESS: 3"
                                        " HIGH_COLOR: 200 200 200 LOW_COLOR: 100 100 100"),
                                  0, 400, 200, 0, 50);
    // The fade over three strips is (200 - 100) / 3 = 33.3, cut to a whole 33.
    EXPECT_DOUBLE_EQ(m.redStep, 33);
    const auto drawnAt = [&](int32_t x)
    {
        std::vector<uint32_t> target(800 * 450, 0);
        drawDirtMover(m, reinterpret_cast<uint8_t*>(target.data()), 3200);
        return target[200 * 800 + size_t(x)] & 0xFF;
    };
    while (m.stepsDone < 5)
        updateDirtMover(m, 0.004);
    // With strips at x, x - 1 and x - 2, column x + 1 belongs to the newest alone, x is repainted
    // by the second and x - 1 by the third.
    const int32_t newestX = m.x1;
    // Each strip is two columns wide and the older ones are drawn over the newer.
    EXPECT_EQ(drawnAt(newestX + 1), 200u);
    EXPECT_EQ(drawnAt(newestX), 200u - 33);
    EXPECT_EQ(drawnAt(newestX - 1), 200u - 66);
    EXPECT_EQ(drawnAt(newestX - 2), 200u - 66);
    EXPECT_EQ(drawnAt(newestX - 3), 0u);
    while (m.stepsDone < 11)
        updateDirtMover(m, 0.004);
    // One step left: one strip, in the colour of the oldest kept one.
    EXPECT_EQ(drawnAt(m.x1), 200u - 66);
    EXPECT_EQ(drawnAt(m.x1 - 1), 0u);
}

TEST_F(DirtMoverTest, HostileSpawnsRunOut)
{
    for (double at : {std::nan(""), 1e300, -1e300})
        for (double angle : {0.0, std::nan(""), 1e300})
        {
            SCOPED_TRACE(std::to_string(at) + " " + std::to_string(angle));
            DirtMover& m = spawnDirtMover(parse("MIN_WIDTH: -2000000000 MAX_WIDTH: 2000000000"
                                                " HEIGHT: 30 THICKNESS: 2000000000"
                                                " BACKUP_DISTANCE: 2000000000 DIRTFALL_FLAG: TRUE"),
                                          0, at, at, angle, at);
            std::vector<uint32_t> target(800 * 450, 0);
            drawDirtMover(m, reinterpret_cast<uint8_t*>(target.data()), 3200);
            // 30 strips at 120 a second take 0.25 s, or 62.5 steps, so 70 leaves a margin.
            EXPECT_LE(runOut(m), 70);
            // runOut steps the mover directly; the walk of the list has to follow before the next
            // combination is spawned.
            updateAllDirtMovers();
            EXPECT_FALSE(anyDirtMoverActive());
        }
}

} // namespace
