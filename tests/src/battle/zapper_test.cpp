/*
 * Fires zappers at tanks placed by their hit centres and checks the beam's end, the score, the
 * opacity and the lifetime. Each test places its tanks first, because spawnZapper() picks the
 * target and awards the points at once; the updates afterwards deal with opacity and removal. Tank
 * 0 is both the owner and the player whose turn it is, so the points appear in the first player
 * record.
 */
#include "src/battle/zapper.h"

#include "src/settings/players.h"
#include "tests/src/battle/partfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace partfixture;

class ZapperTest : public PartTest
{
protected:
    // The turn and the scores are globals shared with other tests, so they are saved here and put
    // back in TearDown().
    void SetUp() override
    {
        PartTest::SetUp();
        savedTurn = currentTankIndex;
        savedScores[0] = playerRecords[0].score;
        savedScores[1] = playerRecords[1].score;
        currentTankIndex = 0;
        playerRecords[0].score = 0;
    }
    void TearDown() override
    {
        currentTankIndex = savedTurn;
        playerRecords[0].score = savedScores[0];
        playerRecords[1].score = savedScores[1];
        PartTest::TearDown();
    }
    // Tanks with their hit centres at the given points; tank 0 owns the zapper.
    void centres(const std::vector<std::pair<double, double>>& points)
    {
        for (const auto& [x, y] : points)
        {
            Tank* tank = addTank();
            tank->m_centreX = x;
            tank->m_centreY = y;
        }
    }
    // Each line in keys must end with a line break, as the closing brace follows directly. The
    // newest definition and the newest zapper are used, so a test can call this several times.
    Zapper& zap(const std::string& keys, double x, double y)
    {
        load("ZAPPER: Z\n{\n DAMAGE: 30\n" + keys + "}\n");
        EXPECT_FALSE(zapperDefs.empty());
        spawnZapper(0, x, y, zapperDefs.back());
        return zappers.back();
    }
    int32_t savedTurn = 0;
    int32_t savedScores[2] = {};
};

// The owner is not a target for its own zapper. With nobody else there the zapper stays in state 0
// and is gone after one update, long before its active time is over.
TEST_F(ZapperTest, ALoneTankHasNoTarget)
{
    centres({{100, 300}});
    const Zapper& zapper = zap("ACTIVE_TIME: 1000\n", 200, 300);
    EXPECT_EQ(zapper.state, 0);
    EXPECT_EQ(playerRecords[0].score, 0);
    updateAllZappers();
    EXPECT_TRUE(zappers.empty());
}

TEST_F(ZapperTest, TheBeamStepsToTheTargetAndScoresWithinFourteenPixels)
{
    centres({{100, 300}, {400, 300}});
    const Zapper& zapper = zap("ACTIVE_TIME: 1000\n", 200.5, 300);
    // The distance of 199.5 is cut to 199, and 199 / 0.3 rounded up makes 664 steps. They cover
    // 199.2 pixels, so the beam ends at 399.7, close enough to the centre at 400 to score.
    const int32_t steps = int32_t(std::ceil(std::trunc(199.5) / 0.3));
    EXPECT_NEAR(zapper.endX, 200.5 + steps * 0.3, 1e-6);
    EXPECT_EQ(playerRecords[0].score, 30);

    // The beam stops at the first dirt: 20 pixels short is a miss, and inside dirt it is empty.
    playerRecords[0].score = 0;
    fill(380, 0, 799, 449, kGeneratedDirt);
    const Zapper& blocked = zap("ACTIVE_TIME: 1000\n", 200.5, 300);
    // The tolerance is a little more than one step of 0.3, since the beam can stop anywhere within
    // a step of the dirt's edge.
    EXPECT_NEAR(blocked.endX, 380, 0.31);
    EXPECT_EQ(playerRecords[0].score, 0);
    const Zapper& buried = zap("ACTIVE_TIME: 1000\n", 390, 300);
    EXPECT_EQ(buried.endX, 390.0);
    EXPECT_EQ(playerRecords[0].score, 30); // 10 pixels from the centre
}

// A full swing from 50 to 200 and back is 300 levels, and 0.8 swings a second make 240 levels a
// second. Updates of 1/240 second therefore move it by one level each, and 1000 of them cover more
// than three swings.
TEST_F(ZapperTest, TheOpacitySwingsBetweenItsLevelsOnceAStepAtMost)
{
    centres({{100, 300}, {400, 300}});
    // 150 steps each way a second: one step per game step of 4 ms at 0.8333 swings a second.
    Zapper& zapper = zap("ACTIVE_TIME: 100000\nLOW_ALPHA: 50\nHIGH_ALPHA: 200\n"
                         "FLASH_PER_SECOND: 0.8\n",
                         200, 300);
    std::vector<int32_t> seen;
    for (int step = 0; step < 1000; ++step)
    {
        updateZapper(zapper, 1.0 / 240);
        seen.push_back(zapper.alpha);
    }
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 200);
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 50);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(std::abs(seen[i] - seen[i - 1]), 1);

    struct Row
    {
        const char* keys;
    };
    // Equal levels, a rate of zero, a negative rate and an enormous one must all leave the opacity
    // at the low level.
    for (const Row row : {Row{"LOW_ALPHA: 80\nHIGH_ALPHA: 80\nFLASH_PER_SECOND: 3\n"},
                          Row{"LOW_ALPHA: 80\nHIGH_ALPHA: 90\nFLASH_PER_SECOND: 0\n"},
                          Row{"LOW_ALPHA: 80\nHIGH_ALPHA: 90\nFLASH_PER_SECOND: -3\n"},
                          Row{"LOW_ALPHA: 80\nHIGH_ALPHA: 90\nFLASH_PER_SECOND: 1e300\n"}})
    {
        Zapper& steady = zap(std::string("ACTIVE_TIME: 100000\n") + row.keys, 200, 300);
        for (int step = 0; step < 50; ++step)
            updateZapper(steady, 0.004);
        EXPECT_EQ(steady.alpha, 80) << row.keys;
    }
}

// A negative time is stored as 0, so the zapper ends at the first update although it has a target.
TEST_F(ZapperTest, WithoutActiveTimeItEndsAtItsFirstUpdate)
{
    centres({{100, 300}, {400, 300}});
    zap("ACTIVE_TIME: -5\n", 200, 300);
    EXPECT_EQ(zapperDefs.back().activeTime, 0);
    updateAllZappers();
    EXPECT_TRUE(zappers.empty());
}

} // namespace
