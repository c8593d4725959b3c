/*
 * Parses lightning sections, spawns bolts from them and steps them until they expire, checking the
 * clamped keys, the timing of redraws and flashes, the score and the pixels drawn. A bolt does
 * nothing visible on its first update; the second brings the first redraw, and with it the score.
 * The bolts, their definitions, the tanks and the players' scores are globals, so the fixture
 * clears them after a test. Drawing goes into a copy of the frame image, which is compared with
 * the untouched image afterwards.
 */
#include "src/battle/lightning.h"

#include "engine/frame.h"
#include "platform/dirtygrid.h"
#include "platform/mathutil.h"
#include "src/battle/common.h"
#include "src/battle/tank.h"
#include "src/settings/players.h"

#include "tests/src/battle/framecanvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class LightningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        buildTrigTables();
        freeAllTanks();
        format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
        canvas = std::make_unique<FrameCanvas>(format);
        // Player 0 is the shooter in these tests, so hits show up in the first score.
        currentTankIndex = 0;
        playerRecords[0].score = playerRecords[1].score = 1000;
    }
    void TearDown() override
    {
        clearAllLightning();
        freeLightningDefs();
        freeAllTanks();
        canvas.reset();
        playerRecords[0].score = playerRecords[1].score = 0;
    }
    // One section read as the file reader hands it over: its name line read already.
    const LightningDef& parse(const std::string& block)
    {
        // The reader works on a bare pointer into this text. A separate heap string keeps that
        // pointer good when the vector grows, which a short string stored by value would not.
        texts.push_back(std::make_unique<std::string>(block));
        BlockReader reader(texts.back()->c_str(), "test.wep");
        reader.beginSection("LIGHTNING:", "Bolt");
        return *static_cast<const LightningDef*>(parseLightningDef(reader, "Bolt"));
    }
    Tank& tankCentredAt(double x, double y)
    {
        // Sets the centre alone, because that is the point the bolt's distance is measured to.
        Tank& tank = *addTank();
        tank.m_centreX = x;
        tank.m_centreY = y;
        return tank;
    }

    PixelFormat format;
    std::unique_ptr<FrameCanvas> canvas;
    std::vector<std::unique_ptr<std::string>> texts;
};

TEST_F(LightningTest, DefaultsAndClamps)
{
    const LightningDef& plain = parse("{\n}\n");
    EXPECT_EQ(plain.startColour.red, 200);
    EXPECT_EQ(plain.endColour.blue, 255);
    EXPECT_EQ(plain.runLengthMax, 3);
    EXPECT_EQ(plain.jumpMaxYDelta, 150);
    EXPECT_EQ(plain.vPositionTop, -5);
    EXPECT_EQ(plain.renderFrameWidth, 30);
    EXPECT_EQ(plain.duration, 150);
    EXPECT_EQ(plain.damage, 50);

    // Lengths, width and duration are raised to at least 1, while positions and damage may stay
    // negative. A colour keeps its low byte, so 257 becomes 1; a non-number reads as 0, and a
    // value too large for 32 bits stops at the maximum.
    const LightningDef& set =
        parse("{\n RUN_LENGTH_MIN: -4\n V_POSITION_TOP: -9\n DURATION: 0\n JUMP_LENGTH_MAX: 0\n"
              " RENDER_FRAME_WIDTH: -2000000000\n DAMAGE: -3\n COLOR_START_GREEN: 257\n"
              " COLOR_END_RED: nan\n V_POSITION_CENTER: 9999999999\n}\n");
    EXPECT_EQ(set.runLengthMin, 1);
    EXPECT_EQ(set.vPositionTop, -9);
    EXPECT_EQ(set.duration, 1);
    EXPECT_EQ(set.jumpLengthMax, 1);
    EXPECT_EQ(set.renderFrameWidth, 1);
    EXPECT_EQ(set.damage, -3);
    EXPECT_EQ(set.startColour.green, 1);
    EXPECT_EQ(set.endColour.red, 0);
    EXPECT_EQ(set.vPositionCenter, INT32_MAX);
}

TEST_F(LightningTest, RedrawResetFlashAndEndCountAsWritten)
{
    spawnLightning(parse("{\n DURATION: 20\n}\n"), 0, 100, 100, 300, 200);
    // This refers into the list itself, so it must not be read after the update that removes the
    // bolt.
    Lightning& bolt = lightnings.front();
    // Both countdowns start at -1 and are loaded on step 2, then lose one a step. The redraw count
    // goes from 10 on step 2 to 1 on step 11 and -1 on step 13, and step 14 loads it again, which
    // makes a cycle of 12 steps. The reset count runs on through that, from 1000 to 988.
    struct Row
    {
        int step;
        double redraw, reset;
        int32_t visible;
    } rows[] = {
        {1, -1, -1, 0},   {2, 10, 1000, 1}, {3, 9, 999, 1},  {10, 2, 992, 1}, {11, 1, 991, 0},
        {13, -1, 989, 0}, {14, 10, 988, 0}, {20, 4, 982, 1}, {21, 3, 981, 1},
    };
    int step = 0;
    for (const Row& row : rows)
    {
        while (step < row.step)
        {
            ASSERT_FALSE(lightnings.empty()) << step;
            updateAllLightning();
            ++step;
        }
        SCOPED_TRACE(row.step);
        ASSERT_FALSE(lightnings.empty());
        EXPECT_EQ(bolt.redrawCountdown, row.redraw);
        EXPECT_EQ(bolt.resetCountdown, row.reset);
        EXPECT_EQ(bolt.visible, row.visible);
        EXPECT_EQ(bolt.image.width, bolt.width + 1); // reset keeps the launch size
    }
    // The duration loses one an update: 20 less 21 steps is -1, and the next update removes the
    // bolt.
    EXPECT_EQ(bolt.durationLeft, -1);
    updateAllLightning(); // step 22 = DURATION + 2
    EXPECT_TRUE(lightnings.empty());

    // A duration of 0 is raised to 1, so this bolt goes on update 1 + 2 = 3.
    spawnLightning(parse("{\n DURATION: 0\n}\n"), 0, 100, 100, 300, 200);
    updateAllLightning();
    updateAllLightning();
    EXPECT_FALSE(lightnings.empty());
    updateAllLightning();
    EXPECT_TRUE(lightnings.empty());
}

TEST_F(LightningTest, ScoresOnceAlongTheStraightSegment)
{
    // The misses and hits bracket the reach: 9 pixels from the segment counts, 12 does not. The
    // far ends check that the distance is taken to the line as given, even though the bolt's
    // surface is cut down to its limit.
    struct Case
    {
        const char* name;
        double x, y, x2, y2;
        double tankX, tankY;
        bool hit;
    } cases[] = {
        {"9 px off", 100, 200, 500, 200, 300, 209, true},
        {"12 px off", 100, 200, 500, 200, 300, 212, false},
        {"coincident points", 400, 300, 400, 300, 405, 300, true},
        {"far x2, along the true segment", 100, 100, 1e9, 100, 790, 109, true},
        {"far x2, off the true segment", 100, 100, 1e9, 100, 790, 112, false},
        {"both far, the line crosses the field", -1e9, 225, 1e9, 225, 400, 230, true},
        {"both far off the field", -1e9, -1e9, 1e9, -1e9, 400, 230, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        freeAllTanks();
        // The shooter's own tank comes first and sits in a corner away from the bolts, because
        // hitting it would lower the score. The second tank is the target.
        tankCentredAt(10, 10);
        tankCentredAt(c.tankX, c.tankY);
        playerRecords[0].score = 1000;
        spawnLightning(parse("{\n DAMAGE: 40\n DURATION: 30\n}\n"), 0, c.x, c.y, c.x2, c.y2);
        const Lightning& bolt = lightnings.back();
        EXPECT_LE(bolt.width, kMaxBoltSurface);
        EXPECT_LE(bolt.height, kMaxBoltSurface);
        updateAllLightning();
        EXPECT_EQ(playerRecords[0].score, 1000); // not before the first redraw
        while (!lightnings.empty())
            updateAllLightning();
        // With duration 30 the bolt lives 32 updates and redraws on steps 2, 14 and 26. A score of
        // 1040 rather than 1120 shows that one redraw pays.
        EXPECT_EQ(playerRecords[0].score, c.hit ? 1040 : 1000);
    }
}

TEST_F(LightningTest, CoincidentPointsMoveX2AndVerticalBoltsTakeTheFrameWidth)
{
    // Equal end points get a second column so that the bolt has a length. The shift goes right
    // from 400 but left from 798, near the field's edge.
    const LightningDef& wide = parse("{\n RENDER_FRAME_WIDTH: 44\n}\n");
    spawnLightning(wide, 0, 400, 300, 400, 300);
    EXPECT_EQ(lightnings.back().x2, 401);
    spawnLightning(wide, 0, 798, 300, 798, 300);
    EXPECT_EQ(lightnings.back().x2, 797);
    spawnLightning(wide, 0, 300, 100, 300, 400);
    EXPECT_EQ(lightnings.back().width, 44);
    EXPECT_EQ(lightnings.back().height, 300);
    // The image has one pixel more than the bolt each way, so both end points fit.
    EXPECT_EQ(lightnings.back().image.width, 45);
    EXPECT_EQ(lightnings.back().image.height, 301);
}

TEST_F(LightningTest, DrawsInsideTheFieldAndTheNextFrameHoldsNothing)
{
    // The bolt runs ten rows above the field's bottom edge at row 450, so that any spill would
    // land in the rows below it.
    spawnLightning(parse("{\n DURATION: 30\n}\n"), 0, 100, 440, 700, 440);
    // The second step's reset empties the surface until the redraw of step 14; the flash shows
    // again from step 20.
    for (int step = 0; step < 20; ++step)
        updateAllLightning();
    std::vector<uint8_t> buffer = canvas->fresh();
    drawAllLightning(buffer.data(), frameImage.pitch);
    EXPECT_GT(canvas->changedBytes(buffer, 400, 450), 0u);
    EXPECT_EQ(canvas->changedBytes(buffer, 450, 600), 0u);
    while (!lightnings.empty())
        updateAllLightning();
    // The bolt has expired without being drawn again, so the flush restores just the rectangles
    // reported by the draw above. A pixel drawn outside them would survive and fail the last
    // comparison.
    flushDirtyRects(buffer.data(), frameImage.pitch);
    screenGrid.Reset();
    drawAllLightning(buffer.data(), frameImage.pitch);
    EXPECT_EQ(buffer, canvas->fresh());
}

TEST_F(LightningTest, TheScoreDoesNotDependOnTheEffectsSeed)
{
    std::vector<int32_t> scores;
    for (uint32_t seed : {1u, 987654u})
    {
        // The seed changes the bolt's random shape, while hits are judged on the straight line
        // between its ends.
        seedRandom(seed);
        freeAllTanks();
        tankCentredAt(300, 205);
        tankCentredAt(500, 208);
        playerRecords[0].score = 1000;
        spawnLightning(parse("{\n DAMAGE: 7\n DURATION: 3\n}\n"), 0, 100, 200, 700, 200);
        while (!lightnings.empty())
            updateAllLightning();
        scores.push_back(playerRecords[0].score);
    }
    // The line at y 200 passes 5 pixels from the shooter's own tank and 8 from the other: the
    // first costs 7, the second earns 7.
    EXPECT_EQ(scores[0], 1000 - 7 + 7);
    EXPECT_EQ(scores[0], scores[1]);
}

TEST_F(LightningTest, HostileShapesStayBounded)
{
    const char* keys[] = {
        "RUN_LENGTH_MIN: 2000000000\n RUN_LENGTH_MAX: 2000000000",
        "JUMP_LENGTH_MIN: 2000000000\n JUMP_LENGTH_MAX: 1",
        "JUMP_MAX_Y_DELTA: 2000000000\n V_POSITION_TOP: -2000000000\n V_POSITION_BOTTOM: 9",
        "V_POSITION_START: 2000000000\n V_POSITION_CENTER: -2000000000",
        "V_POSITION_TOP: 50\n V_POSITION_BOTTOM: -50\n RENDER_FRAME_WIDTH: 2000000000",
    };
    for (const char* key : keys)
    {
        SCOPED_TRACE(key);
        // The start lies far outside the field on both axes, on top of the extreme keys. Duration
        // 14 gives 16 updates, enough for the redraws on steps 2 and 14.
        spawnLightning(parse(std::string("{\n ") + key + "\n DURATION: 14\n}\n"), 0, -5e9, 3e9, 400,
                       200);
        ASSERT_EQ(lightnings.size(), 1u);
        EXPECT_LE(lightnings.back().width, kMaxBoltSurface);
        std::vector<uint8_t> buffer = canvas->fresh();
        while (!lightnings.empty())
        {
            updateAllLightning();
            drawAllLightning(buffer.data(), frameImage.pitch);
        }
        // The buffer is not restored between steps, so this one check covers what was drawn over
        // the bolt's whole life.
        EXPECT_EQ(canvas->changedBytes(buffer, 450, 600), 0u);
    }
}

} // namespace
