/*
 * Spawns magic walls on an empty field and steps them to their end, then counts the dirt and reads
 * the colours they leave. A wall grows upwards from the row above its start point, one row per
 * five or six updates, filling air and leaving existing dirt alone. A named emitter rides on its
 * top and goes away with it. The walls, their definitions and the emitters are globals which the
 * fixture clears, while the field keeps the dirt after a wall has ended.
 */
#include "src/battle/magicwall.h"

#include "engine/emitters.h"
#include "engine/particles.h"
#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

class MagicWallTest : public EmptyFieldTest
{
protected:
    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        // The colour checks read four bytes per pixel, which needs a field of 32 bits.
        makeField(32);
        freeEmitters();
    }
    void TearDown() override
    {
        // Running emitters go first, while the walls that hold handles to them and the emitter
        // definitions still exist.
        clearEmitterInstances();
        clearAllMagicWalls();
        freeMagicWallDefs();
        freeEmitters();
        EmptyFieldTest::TearDown();
    }
    // One section read as the file reader hands it over: its name line read already.
    const MagicWallDef& parse(const std::string& block)
    {
        // Held on the heap so the reader's pointer stays good as more texts are added.
        texts.push_back(std::make_unique<std::string>(block));
        BlockReader reader(texts.back()->c_str(), "test.wep");
        reader.beginSection("MAGICWALL:", "Wall");
        return *static_cast<const MagicWallDef*>(parseMagicWallDef(reader, "Wall"));
    }
    // Steps until no wall is left (at most `limit`); how many it took.
    int runToEnd(int limit = 100000)
    {
        // A result equal to the limit means a wall was still standing, so a caller that wants
        // proof of an end must check for less.
        int steps = 0;
        while (anyMagicWallActive() && steps < limit)
        {
            updateAllMagicWalls();
            ++steps;
        }
        return steps;
    }
    uint8_t red(int32_t x, int32_t y) const
    {
        uint32_t pixel;
        // Copied out because the image is an array of bytes, with no promise that a pixel can be
        // read in place as a 32-bit number. Red sits in bits 16 to 23.
        std::memcpy(&pixel, terrain.m_image.pixels + size_t(y) * terrain.m_image.pitch + x * 4, 4);
        return uint8_t(pixel >> 16);
    }
    // Dirt pixels of the mask in rows y1..y2, columns x1..x2.
    int32_t dirtIn(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        int32_t count = 0;
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x)
                count += mask(x, y) != 0;
        return count;
    }

    std::vector<std::unique_ptr<std::string>> texts;
};

TEST_F(MagicWallTest, ParsesItsKeys)
{
    const MagicWallDef& wall =
        parse("{\n WIDTH: 12\n HEIGHT: 30\n LOW_COLOR: 1 2 3\n HIGH_COLOR: 250 260 -1\n"
              " DIRT_INDEX: 300\n EMITTER_NAME: glow\n EMITTER_TYPE: GRAV\n"
              " EMITTER_TYPE: SIDEWAYS\n}\n");
    EXPECT_EQ(wall.width, 12);
    EXPECT_EQ(wall.height, 30);
    EXPECT_EQ(wall.lowColour.blue, 3);
    EXPECT_EQ(wall.highColour.green, 4); // 260 kept in a byte
    // 300 - 256 = 44 is what the byte keeps.
    EXPECT_EQ(wall.dirtIndex, 300 & 0xFF);
    EXPECT_STREQ(wall.emitterName, "glow");
    EXPECT_EQ(wall.emitterType, 3); // an unknown word leaves it
}

TEST_F(MagicWallTest, StopsFifteenRowsBelowTheTop)
{
    const MagicWallDef& wall = parse("{\n WIDTH: 10\n HEIGHT: 200\n DIRT_INDEX: 7\n}\n");
    spawnMagicWall(wall, 0, 400, 100);
    const int steps = runToEnd();
    // The key asks for 200 rows, but from row 99 up to row 15 there is room for 85. At five to six
    // updates a row that makes 425 to 510 steps.
    EXPECT_GE(steps, 85 * 5);
    EXPECT_LE(steps, 85 * 6);
    EXPECT_EQ(dirtIn(395, 15, 404, 99), 85 * 10); // rows 99 up to 15, all ten columns
    EXPECT_EQ(dirtIn(0, 0, 799, 14), 0);
    EXPECT_EQ(dirtIn(0, 100, 799, 449), 0);
    // A width of 10 around column 400 covers 395 to 404, so the columns on either side must stay
    // empty.
    EXPECT_EQ(dirtIn(394, 0, 394, 449) + dirtIn(405, 0, 405, 449), 0);
    EXPECT_EQ(mask(400, 50), 7);
}

TEST_F(MagicWallTest, FillsOnlyTheAir)
{
    // A block of 100 dirt pixels inside the wall's area of 800. The total afterwards cannot tell
    // old dirt from new, so the mask value 50 and the marked colour show that the block was left
    // as it was.
    fill(400, 200, 409, 209, 50);
    std::memset(terrain.m_image.pixels + size_t(205) * terrain.m_image.pitch + 405 * 4, 0x77, 4);
    spawnMagicWall(parse("{\n WIDTH: 40\n HEIGHT: 20\n LOW_COLOR: 9 9 9\n DIRT_INDEX: 3\n}\n"), 0,
                   400, 220);
    runToEnd();
    EXPECT_EQ(dirtIn(380, 200, 419, 219), 40 * 20);
    EXPECT_EQ(mask(405, 205), 50);
    EXPECT_EQ(red(405, 205), 0x77);
    EXPECT_EQ(mask(380, 205), 3);
    EXPECT_EQ(red(380, 205), 9);
}

TEST_F(MagicWallTest, TheColourClimbsByTheTruncatedStep)
{
    spawnMagicWall(parse("{\n WIDTH: 4\n HEIGHT: 100\n LOW_COLOR: 0 0 0\n HIGH_COLOR: 255 0 0\n"
                         " DIRT_INDEX: 1\n}\n"),
                   0, 300, 400);
    runToEnd();
    // The step is 255 / 100 cut to 2, so row 1 at y 399 has red 0 and row 100 at y 300 has 198:
    // the high colour is not reached.
    for (int32_t row = 1; row <= 100; ++row)
        ASSERT_EQ(red(300, 400 - row), 2 * (row - 1)) << row;
    EXPECT_EQ(mask(300, 299), 0);
}

TEST_F(MagicWallTest, AnEmitterRidesTheTopOnlyWhenNamed)
{
    parseEmitterText("<EMITTERS>\n<EMITTER name=\"glow\">\n<NODE />\n</EMITTER>\n</EMITTERS>\n");
    // A bystander with the same name as the wall's emitter, so that a wall which removed emitters
    // by name would be caught.
    EmitterInstance* other = createEmitter(particleSystems[1], 5, 5, 0, "glow");
    ASSERT_NE(other, nullptr);

    spawnMagicWall(parse("{\n WIDTH: 4\n HEIGHT: 10\n DIRT_INDEX: 1\n}\n"), 0, 300, 400);
    EXPECT_EQ(magicWalls.back().emitter, nullptr);
    runToEnd();
    EXPECT_EQ(emitterInstances.Count(), 1); // the other one is left alone

    spawnMagicWall(parse("{\n WIDTH: 4\n HEIGHT: 10\n DIRT_INDEX: 1\n EMITTER_NAME: glow\n"
                         " EMITTER_TYPE: GRAV_MASK\n}\n"),
                   0, 300, 400);
    const EmitterInstance* riding = magicWalls.back().emitter;
    ASSERT_NE(riding, nullptr);
    EXPECT_EQ(riding->system, &particleSystems[3]);
    EXPECT_EQ(emitterInstances.Count(), 2);
    // Twelve updates build two rows, which puts the top at 400 - 2 = 398.
    for (int i = 0; i < 12; ++i)
        updateAllMagicWalls();
    EXPECT_EQ(riding->y, 400 - magicWalls.back().rowsBuilt);
    EXPECT_EQ(riding->y, 398);
    runToEnd();
    // The wall's end takes its own emitter along; the one left is the bystander, known by its x of
    // 5.
    EXPECT_EQ(emitterInstances.Count(), 1);
    EXPECT_EQ(emitterInstances.head->element.x, 5);

    // A clear before the walls' own clears the handles; the walls' clear touches none.
    spawnMagicWall(parse("{\n WIDTH: 4\n HEIGHT: 10\n EMITTER_NAME: glow\n}\n"), 0, 300, 400);
    clearEmitterInstances();
    clearAllMagicWalls();
    EXPECT_FALSE(anyMagicWallActive());
}

TEST_F(MagicWallTest, HostileWallsStayInsideTheField)
{
    // The counts come from clipping to the field. Width 20 at column 0 covers -10 to 9, of which
    // 10 columns are inside; at 799 it covers 789 to 808, of which 11 are. The tall wall starts at
    // row 448 and stops at row 15, which is 434 rows.
    struct Case
    {
        const char* name;
        const char* keys;
        double x, y;
        int32_t dirt; // mask pixels the wall leaves
    } cases[] = {
        {"half past the left edge", "WIDTH: 20\n HEIGHT: 3", 0, 100, 10 * 3},
        {"half past the right edge", "WIDTH: 20\n HEIGHT: 3", 799, 100, 11 * 3},
        {"height 0 builds one row", "WIDTH: 5\n HEIGHT: 0", 100, 100, 5},
        {"negative height builds one row", "WIDTH: 5\n HEIGHT: -9", 100, 100, 5},
        {"width 2e9", "WIDTH: 2000000000\n HEIGHT: 2", 100, 100, 800 * 2},
        {"negative width", "WIDTH: -40\n HEIGHT: 2", 100, 100, 0},
        {"far right", "WIDTH: 2000000000\n HEIGHT: 2", 1e12, 100, 0},
        {"far left", "WIDTH: 2000000000\n HEIGHT: 2", -1e12, 100, 0},
        {"below the field", "WIDTH: 10\n HEIGHT: 5", 100, 1e12, 0},
        {"a NaN point reads 0", "WIDTH: 10\n HEIGHT: 5", std::nan(""), std::nan(""), 10},
        {"height 2e9 from the bottom", "WIDTH: 1\n HEIGHT: 2000000000", 10, 449, 449 - 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Dirt outlives the wall that made it, so the mask is emptied or the counts would add up
        // from case to case.
        std::memset(terrain.m_dirtMask.pixels, 0, size_t(terrain.m_dirtMask.pitch) * 450);
        spawnMagicWall(parse(std::string("{\n ") + c.keys + "\n DIRT_INDEX: 2\n}\n"), 0, c.x, c.y);
        EXPECT_LT(runToEnd(), 100000);
        EXPECT_EQ(dirtIn(0, 0, 799, 449), c.dirt);
    }
}

} // namespace
