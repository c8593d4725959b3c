/*
 * Runs fires through their life on an emptied field: a definition is read from text, a fire is
 * spawned from it, and updateAllFires moves, burns and removes it in steps of 4 ms. The tests set
 * up dirt or tanks around the fire first, then look at its state, the damage left on the tanks, or
 * the shared random state after a number of steps.
 */
#include "src/battle/fire.h"

#include "src/battle/netrandom.h"
#include "tests/src/battle/partfixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace partfixture;

class FireTest : public PartTest
{
protected:
    // The reference points into `fires`, so it must not be used once that fire has gone out or the
    // list is cleared.
    Fire& light(const std::string& keys, double x, double y, double angle, double power)
    {
        load("FIRE: F\n{\n" + keys + "}\n");
        EXPECT_FALSE(fireDefs.empty());
        spawnFire(0, fireDefs.back(), x, y, angle, power);
        return fires.back();
    }
};

TEST_F(FireTest, DefinitionsFallBackAndANoneFrameListIsRefused)
{
    light("BLIT_MODE: COPY\nPLASMA_TYPE: SMOKE\nBURN_TIME: -5\nSOLID_COLOR: 99.9\n", 0, 0, 0, 0);
    const FireDef& def = fireDefs.back();
    EXPECT_EQ(def.blitMode, kFireTrans);
    EXPECT_EQ(def.plasmaType, 1);
    EXPECT_EQ(def.burnTime, 0);
    EXPECT_EQ(def.solidIntensity, 99);

    // NONE refuses the whole section despite its valid burn time, yet reading goes on with the
    // next one. The size of 1 also shows that the definition loaded earlier is gone, so `def` must
    // not be used from here on.
    load("FIRE: Refused\n{\n DRAW_ANIM: NONE\n BURN_TIME: 100\n}\nFIRE: Kept\n{\n DRAW_ANIM: "
         "DONE\n}\n");
    ASSERT_EQ(fireDefs.size(), 1u);
    EXPECT_STREQ(fireDefs.front().name, "Kept");
}

TEST_F(FireTest, WithoutBurnTimeItGoesOutAtOnce)
{
    light("", 400, 100, 0, 0);
    updateAllFires();
    EXPECT_TRUE(fires.empty());
}

TEST_F(FireTest, ItRestsOnDirtAndFallsAgainWhenTheDirtGoes)
{
    fill(0, 300, 799, 449, kGeneratedDirt);
    Fire& fire = light("BURN_TIME: 100000\nGRAVITY_FLAG: TRUE\n", 400, 290, 90, 10);
    int steps = 0;
    // The step limit turns a fire that never lands into a failed check instead of an endless loop.
    while (fire.state == 1 && steps++ < 1000)
        updateAllFires();
    ASSERT_EQ(fire.state, 2);
    EXPECT_LT(fire.y, 301.0);
    fill(0, 300, 799, 449, 0);
    updateAllFires();
    EXPECT_EQ(fire.state, 1);
    EXPECT_EQ(fire.vy, 0.0); // it falls from rest, not at its old speed
    EXPECT_EQ(fire.vx, 0.0);
    while (fire.state == 1 && steps++ < 5000)
        updateAllFires();
    EXPECT_EQ(fire.state, 2);
    EXPECT_EQ(fire.y, 449.0);
}

TEST_F(FireTest, TheFlickerDrawsOnlyWhenTheFrameAdvances)
{
    const uint32_t savedRandom = netRandomState;
    netRandomState = 12345;
    light("BURN_TIME: 100000\nFLICKER_FLAG: TRUE\nDRAW_ANIM_SPEED: 0\n", 400, 100, 0, 0);
    // Read after the spawn, so that whatever loading and spawning do to the state is not counted.
    const uint32_t before = netRandomState;
    for (int step = 0; step < 100; ++step)
        updateAllFires();
    EXPECT_EQ(netRandomState, before);
    clearAllFires();
    light("BURN_TIME: 100000\nFLICKER_FLAG: TRUE\nDRAW_ANIM_SPEED: 25\n", 400, 100, 0, 0);
    const uint32_t start = netRandomState;
    updateAllFires(); // 4 ms of a 40 ms frame: no draw yet
    EXPECT_EQ(netRandomState, start);
    for (int step = 0; step < 10; ++step)
        updateAllFires();
    EXPECT_NE(netRandomState, start);
    netRandomState = savedRandom;
}

TEST_F(FireTest, ItBurnsEveryTankInRangeItsOwnerToo)
{
    for (const double x : {400.0, 430.0, 600.0})
    {
        Tank* tank = addTank();
        tank->m_centreX = x;
        tank->m_centreY = 100;
        tank->m_pendingDamage = 0;
    }
    light("BURN_TIME: 100000\nDAMAGE_PER_SECOND: 250\nDAMAGE_RADIUS: 20\n", 400, 100, 0, 0);
    updateAllFires();
    // One step deals 250 * 0.004 = 1. The second tank is hit 30 pixels away with a radius of 20,
    // so the reach is longer than the key alone.
    EXPECT_NEAR(tankByIndex(0)->m_pendingDamage, 1.0, 1e-12);
    EXPECT_NEAR(tankByIndex(1)->m_pendingDamage, 1.0, 1e-12);
    EXPECT_EQ(tankByIndex(2)->m_pendingDamage, 0.0);
}

} // namespace
