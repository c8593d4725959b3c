/*
 * Checks the wind's random draws, its limits and its on-screen readout, and the score given for
 * hits. The wind tests store three settings in the option rows, seed the shared generator, then
 * run initWind() before changeWind(), as the second works on the state the first sets up. The
 * draws are read back from the sync log, where each has its range and source line, so a changed
 * order or an extra draw fails the test. The drawing tests compare whole pixel buffers with copies
 * of a patterned frame image.
 */
#include "src/battle/common.h"

#include "engine/font.h"
#include "engine/frame.h"
#include "platform/dirtygrid.h"
#include "src/battle/netrandom.h"
#include "src/battle/synclog.h"
#include "src/settings/gamesettings.h"
#include "src/settings/players.h"
#include "tests/engine/widgettest.h"
#include "tests/src/settings/user_folder_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class WindTest : public UserFolderTest
{
protected:
    // The settings and the wind are globals, so they go back to zero for the next test. The logs
    // are closed before the base class clears up.
    void TearDown() override
    {
        closeSyncLogs();
        for (int row = 4; row <= 6; ++row)
            gameOptionRows[row].value = 0;
        battleWind = {0, 0, 0};
        UserFolderTest::TearDown();
    }
    // The values are stored as given, without limits, so a test can pass one beyond the range,
    // such as 9.
    void settings(int32_t speed, int32_t variability, int32_t change)
    {
        gameOptionRows[4].value = speed;
        gameOptionRows[5].value = variability;
        gameOptionRows[6].value = change;
    }
    // The generator's draws of `run` as "num@line".
    template <class Run> std::vector<std::string> draws(Run run)
    {
        // Opening and closing around each run leaves just that run's draws in the file, and
        // closing comes before reading so that the text is complete.
        openSyncLogs();
        run();
        closeSyncLogs();
        const std::string log = readUserFile("synclog.txt");
        std::vector<std::string> out;
        for (size_t at = log.find("<NETRND num=\""); at != std::string::npos;
             at = log.find("<NETRND num=\"", at + 1))
        {
            const size_t end = log.find('\n', at);
            const std::string line = log.substr(at, end - at);
            EXPECT_NE(line.find("file=\"common\""), std::string::npos) << line;
            const std::string num = line.substr(13, line.find('"', 13) - 13);
            const size_t l = line.find("line=\"") + 6;
            out.push_back(num + "@" + line.substr(l, line.find('"', l) - l));
        }
        return out;
    }
};

using Draws = std::vector<std::string>;

// The first draw's range is the maximum plus one: 30 gives 31 and 100 gives 101. A change setting
// of 1 acts on each turn, 2 on every second turn, and 3 draws its own number of turns. The row of
// nines behaves like the highest setting in each column.
TEST_F(WindTest, EachSettingDrawsAsItShould)
{
    const struct
    {
        int32_t speed, variability, windChange;
        Draws start;
        int32_t turnsBeforeChange; // changes before the one whose draws are checked
        Draws change;
    } cases[] = {
        {0, 0, 0, {"1@1422", "2@1423"}, 0, {}},
        {0, 3, 3, {"1@1422", "2@1423", "5@1444"}, 0, {}},
        {1, 1, 1, {"31@1422", "2@1423"}, 0, {"6@1527", "2@1528"}},
        {2, 0, 3, {"61@1422", "2@1423", "5@1444"}, -1, {"4@1500"}},
        {3, 3, 2, {"101@1422", "2@1423"}, 1, {"21@1527", "2@1528"}},
        {2, 2, 0, {"61@1422", "2@1423"}, 3, {}}, // "Never" changes nothing
        {9, 9, 9, {"101@1422", "2@1423", "5@1444"}, -1, {"4@1500", "21@1527", "2@1528"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.speed) + std::to_string(c.variability) +
                     std::to_string(c.windChange));
        settings(c.speed, c.variability, c.windChange);
        // The same seed for each row makes the results repeatable and independent of the rows
        // before.
        netRandomState = 4242;
        EXPECT_EQ(draws([] { initWind(); }), c.start);
        const double maximum[4] = {0, 30, 60, 100};
        EXPECT_EQ(battleWind.maximum, maximum[std::min(c.speed, 3)]);
        EXPECT_LE(std::fabs(battleWind.wind), battleWind.maximum);
        if (c.turnsBeforeChange < 0)
            battleWind.turnsUntilChange = 1; // the random count, brought to its last turn
        // The turns before a change must draw nothing at all, not merely leave the wind alone.
        for (int32_t i = 0; i < c.turnsBeforeChange; ++i)
            EXPECT_EQ(draws([] { changeWind(); }), Draws{});
        const double before = battleWind.wind;
        EXPECT_EQ(draws([] { changeWind(); }), c.change);
        // Fewer than two draws means that the wind itself was not drawn: either nothing happened
        // or just the next number of turns was chosen. The wind must then be exactly as before.
        if (c.change.size() < 2)
        {
            EXPECT_EQ(battleWind.wind, before);
        }
    }
}

// The largest variability meets the smallest maximum above zero: changes drawn from a range of 21
// against a limit of 30. Over 500 turns this puts the limit to the test again and again.
TEST_F(WindTest, TheWindStaysWholeAndWithinItsMaximum)
{
    settings(1, 3, 1);
    netRandomState = 77;
    initWind();
    for (int turn = 0; turn < 500; ++turn)
    {
        changeWind();
        ASSERT_LE(std::fabs(battleWind.wind), 30);
        ASSERT_EQ(battleWind.wind, std::trunc(battleWind.wind));
    }
}

// Points go to the player whose turn it is. Hitting the other tank adds them, 10 + 25 = 35;
// hitting oneself takes them away but not below 0, so 10 - 25 gives 0. Negative points change
// nothing, and a sum beyond INT32_MAX stays there. The other player's score is untouched in each
// case.
TEST(HitPoints, ScoreForTheShooterWithinRange)
{
    const struct
    {
        const char* name;
        int32_t score, points, hitTank, expected;
    } cases[] = {
        {"the other tank", 10, 25, 1, 35},
        {"a 25-point self hit on 10", 10, 25, 0, 0},
        {"no points", 10, 0, 1, 10},
        {"negative points", 10, -5, 1, 10},
        {"saturates", INT32_MAX - 3, 25, 1, INT32_MAX},
        {"INT32_MAX self hit", 5, INT32_MAX, 0, 0},
    };
    currentTankIndex = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        playerRecords[0].score = c.score;
        playerRecords[1].score = 3;
        awardHitPoints(c.points, c.hitTank);
        EXPECT_EQ(playerRecords[0].score, c.expected);
        EXPECT_EQ(playerRecords[1].score, 3);
    }
    // An index without a player must leave the first player's score alone.
    currentTankIndex = 7; // no such player
    playerRecords[0].score = 4;
    awardHitPoints(10, 1);
    EXPECT_EQ(playerRecords[0].score, 4);
    // This test has no fixture to restore the shared records, so it clears them itself.
    currentTankIndex = 0;
    playerRecords[0].score = 0;
    playerRecords[1].score = 0;
}

class WindDrawTest : public WindTest
{
protected:
    void SetUp() override
    {
        WindTest::SetUp();
        format = widgetFormat32();
        savedFont = treb11Font;
        font = std::make_unique<TestFont>(format);
        treb11Font = font->font;
        frameImage.Create(&format, 800, 600);
        // Multiplying by 7 and keeping the low byte gives neighbouring bytes different values, so
        // pixels restored from a wrong place would show.
        for (int32_t i = 0; i < frameImage.pitch * 600; ++i)
            frameImage.pixels[i] = uint8_t(i * 7);
        screenGrid.Allocate();
        screenGrid.Reset();
    }
    void TearDown() override
    {
        // The global font goes back before the test font it was taken from is destroyed with the
        // fixture.
        treb11Font = savedFont;
        screenGrid.Reset();
        frameImage.Destroy();
        frameImage.Init();
        WindTest::TearDown();
    }
    // A copy of the frame image is the screen with nothing drawn on it.
    std::vector<uint8_t> freshBuffer()
    {
        return std::vector<uint8_t>(frameImage.pixels, frameImage.pixels + frameImage.pitch * 600);
    }

    PixelFormat format;
    Font savedFont;
    std::unique_ptr<TestFont> font;
};

// The flush puts the background back over the first readout, so the second must look as if drawn
// on a clean screen. Comparing 5.9 with 5 also shows that the fraction is dropped, not rounded.
TEST_F(WindDrawTest, AReadoutLeavesNothingOfTheOneBefore)
{
    settings(3, 0, 0);
    std::vector<uint8_t> buffer = freshBuffer();
    battleWind.wind = -20;
    drawWind(buffer.data(), frameImage.pitch);
    EXPECT_NE(buffer, freshBuffer());
    flushDirtyRects(buffer.data(), frameImage.pitch); // the next frame's flush
    screenGrid.Reset();
    battleWind.wind = 5.9;
    drawWind(buffer.data(), frameImage.pitch);

    std::vector<uint8_t> fresh = freshBuffer();
    battleWind.wind = 5;
    drawWind(fresh.data(), frameImage.pitch);
    EXPECT_EQ(buffer, fresh);
    EXPECT_EQ(std::memcmp(frameImage.pixels, freshBuffer().data(), fresh.size()), 0);
}

// The speed setting decides, not the wind's value: with the setting at 0, a wind of 12 draws
// nothing and marks no cell as dirty.
TEST_F(WindDrawTest, NoWindNoReadout)
{
    settings(0, 0, 0);
    std::vector<uint8_t> buffer = freshBuffer();
    battleWind.wind = 12;
    drawWind(buffer.data(), frameImage.pitch);
    EXPECT_EQ(buffer, freshBuffer());
    for (const DirtyCell& cell : screenGrid.cells)
        EXPECT_EQ(cell.count, 0);
}

} // namespace
