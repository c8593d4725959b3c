/*
 * Fires the jump jets part at one of two resting tanks and checks the push it gets: a lift of
 * three pixels along the angle, then a throw whose speed grows with the power. Two tests call the
 * spawn function directly with a default definition. The last one goes through weapon text, a
 * launched trigger and a step, so the command's path to the part is covered as well.
 */
#include "src/battle/jumpjets.h"

#include "platform/mathutil.h"
#include "src/battle/tank.h"
#include "tests/src/battle/triggerfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace triggerfixture;

constexpr int kJumpJetsRow = 13;

class JumpJetsTest : public TriggerTest
{
protected:
    void SetUp() override
    {
        TriggerTest::SetUp();
        partKindTable[kJumpJetsRow] = savedRows[kJumpJetsRow];
        buildTrigTables();
        freeAllTanks();
        for (int i = 0; i < 2; ++i)
        {
            Tank& tank = *addTank();
            tank.x = 200 + 400 * i;
            tank.y = 300;
        }
    }
    void TearDown() override
    {
        freeAllTanks();
        TriggerTest::TearDown();
    }

    JumpJetsDef jets;
};

TEST_F(JumpJetsTest, LiftsThreePixelsAlongTheAngleAndThrows)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        double angle, power;
        // The angle loses its fraction and a negative one gains 360 when it needs it, so -90 reads
        // entry 270, while -360 stays at the table's far end.
        int32_t entry; // of the tables
        // The throw is (power + 10) * 0.11: power 0 gives 1.1, power 10 gives 2.2 and power 100
        // gives 12.1.
        double magnitude;
    } cases[] = {
        {"up", 270, 0, 270, 1.1},
        {"up, power 100", 270, 100, 270, 12.1},
        {"-90 is 270", -90, 10, 270, 2.2},
        {"right", 0, 10, 0, 2.2},
        {"a fraction is cut", 180.9, 0, 180, 1.1},
        {"-360 is entry 360", -360, 0, 360, 1.1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tank& tank = *tankByIndex(0);
        tank.x = 200;
        tank.y = 300;
        // The case before left the tank thrown, so the mode check below would pass by itself
        // without this.
        tank.mode = TANK_RESTING;
        spawnJumpJets(jets, 0, c.angle, c.power);
        const double cosine = double(float(cosTable[c.entry]) / 1024.0f);
        const double sine = double(float(sinTable[c.entry]) / 1024.0f);
        EXPECT_EQ(tank.mode, TANK_THROWN);
        EXPECT_NEAR(tank.m_vx, cosine * c.magnitude, 1e-9);
        EXPECT_NEAR(tank.m_vy, sine * c.magnitude, 1e-9);
        // The spawn also moves the tank by one step of its new velocity. Taking that off leaves
        // the bare lift of 3.
        EXPECT_NEAR(tank.x - tank.m_vx, 200 + 3 * cosine, 1e-9);
        EXPECT_NEAR(tank.y - tank.m_vy, 300 + 3 * sine, 1e-9);
        EXPECT_EQ(tankByIndex(1)->x, 600);
    }
    // Hostile angles and powers: bounded lifts, no flight from a non-number.
    for (double angle : {1e300, -1e300, std::nan(""), inf})
        for (double power : {0.0, std::nan(""), -inf, 2e9})
        {
            Tank& tank = *tankByIndex(0);
            tank.x = 200;
            tank.y = 300;
            spawnJumpJets(jets, 0, angle, power);
            EXPECT_TRUE(std::isfinite(tank.x) && std::isfinite(tank.y));
            if (std::isfinite(angle) && std::isfinite(power))
            {
                EXPECT_LE(std::hypot(tank.x - tank.m_vx - 200, tank.y - tank.m_vy - 300), 3.01);
            }
        }
}

TEST_F(JumpJetsTest, AnIndexWithoutATankMovesNothing)
{
    // With two tanks, 2 is the first index past the end.
    for (int32_t index : {5, -1, 2})
    {
        spawnJumpJets(jets, index, 270, 50);
        for (int32_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(tankByIndex(i)->x, 200 + 400 * i);
            EXPECT_EQ(tankByIndex(i)->y, 300);
            EXPECT_EQ(tankByIndex(i)->m_vy, 0);
        }
    }
}

TEST_F(JumpJetsTest, ACommandJumpsTheTriggersOwnTank)
{
    load("JUMPJETS: Hop\n{\n SOUND_EFFECT: NONE\n}\n"
         "TRIGGER: T\n{\n TIMEDELAY: 0\n COMMAND: Hop\n}\n");
    // The last argument picks tank 1 as the owner.
    launch("T", 0, 0, 0, 1); // angle 45, power 10
    step();
    const Tank& jumped = *tankByIndex(1);
    EXPECT_EQ(jumped.mode, TANK_THROWN);
    EXPECT_NEAR(jumped.m_vx, double(tableCos(45)) * 2.2, 1e-9);
    EXPECT_NEAR(jumped.x, 600 + 3 * double(tableCos(45)) + jumped.m_vx, 1e-9);
    EXPECT_EQ(tankByIndex(0)->x, 200);
}

} // namespace
