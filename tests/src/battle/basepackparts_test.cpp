// Our own pack's bolt, wall and jump weapons, read as the game reads them and run through the
// real rows of their kinds.
#include "src/battle/lightning.h"
#include "src/battle/magicwall.h"
#include "src/battle/tank.h"
#include "src/battle/tracer.h"
#include "tests/src/battle/triggerfixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace triggerfixture;

constexpr int kOwnRows[] = {10, 12, 13, 14}; // magic wall, tracer, jump jets, lightning

class BasePackPartsTest : public TriggerTest
{
protected:
    void SetUp() override
    {
        TriggerTest::SetUp();
        for (int row : kOwnRows)
            partKindTable[row] = savedRows[row];
        buildTrigTables();
        freeAllTanks();
        for (int i = 0; i < 2; ++i)
        {
            Tank& tank = *addTank();
            tank.x = 100 + 500 * i;
            tank.y = 300;
        }
        barrelPivotSource = [](int32_t tank) { return BarrelPivot{100.0 + 500 * tank, 290.0}; };
        writeWeaponFile("base.wep", readFile(VARDUNE_SOURCE_DIR "/data/weapons/base.wep"));
        loadWeapons();
    }
    void TearDown() override
    {
        clearAllLightning();
        clearAllTracers();
        clearAllMagicWalls();
        freeAllTanks();
        TriggerTest::TearDown();
    }
};

TEST_F(BasePackPartsTest, TheArcRodJoinsTheTwoTanks)
{
    launch("ArcFire", 100, 280);
    step();
    ASSERT_EQ(lightnings.size(), 1u);
    const Lightning& bolt = lightnings.front();
    EXPECT_EQ(bolt.x, 117); // 17 px ahead of the tank, towards the other one, so as not to hit it
    EXPECT_EQ(bolt.y, 282);
    EXPECT_EQ(bolt.x2, 600);
    EXPECT_EQ(bolt.y2, 282);
    EXPECT_EQ(bolt.definition.damage, 45);
    EXPECT_EQ(logSince().find("Unable to"), std::string::npos);
}

TEST_F(BasePackPartsTest, HopJetsThrowTheTankAndCountThreeLabels)
{
    launch("HopFire", 100, 280);
    int labels = 0;
    for (int s = 0; s < 1000 && (anyTriggerRunning() || !tracers.empty()); ++s)
    {
        const size_t before = tracers.size();
        step();
        labels += int(tracers.size() > before);
        updateAllTracers();
    }
    EXPECT_EQ(tankByIndex(0)->mode, TANK_THROWN);
    EXPECT_EQ(labels, 3);
    EXPECT_EQ(logSince().find("Unable to"), std::string::npos);
}

TEST_F(BasePackPartsTest, TheTowerNamesItsWallAndEmitter)
{
    launch("TowerRise", 300, 280);
    step();
    ASSERT_EQ(magicWalls.size(), 1u);
    EXPECT_EQ(magicWalls.front().definition.width, 24);
    EXPECT_STREQ(magicWalls.front().definition.emitterName, "wall_glow");
}

} // namespace
