// Shrapnel bursts on an empty field: reach, damage, throws, lifetime and the emitter's system.
#include "src/battle/shrapnel.h"

#include "engine/emitters.h"
#include "engine/particles.h"
#include "platform/mathutil.h"
#include "src/battle/common.h"
#include "src/battle/explosion.h"
#include "src/battle/tank.h"
#include "src/settings/gamesettings.h"
#include "src/settings/players.h"
#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Tanks, scores, definitions and emitter instances are global, so they are cleared on both sides
// of a test. The trig tables are built first because the expected throws are read from them.
class ShrapnelTest : public EmptyFieldTest
{
protected:
    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        buildTrigTables();
        freeAllTanks();
        currentTankIndex = 0;
        playerRecords[0].score = playerRecords[1].score = 0;
    }
    void TearDown() override
    {
        freeShrapnelDefs();
        clearEmitterInstances();
        freeEmitterDefs();
        freeAllTanks();
        playerRecords[0].score = playerRecords[1].score = 0;
        EmptyFieldTest::TearDown();
    }
    // Wraps the keys in braces and reads them as the body of a section named Burst. The text is
    // gone when this returns, while the tests go on reading the definition, its emitter name
    // included. Definitions are freed only in TearDown, so a loop may parse many.
    static const ShrapnelDef& parse(const std::string& body)
    {
        const std::string text = "{ " + body + " }";
        BlockReader block(text.c_str(), "test.wep");
        block.beginSection("SHRAPNEL:", "Burst");
        return *static_cast<const ShrapnelDef*>(parseShrapnelDef(block, "Burst"));
    }
    // Tank 0 far off; tank 1 with its hit centre and base point at (x, y).
    static Tank& targetAt(double x, double y)
    {
        // currentTankIndex is 0, so this tank is the shooter and the points for hitting tank 1 go
        // to playerRecords[0]. It stands at 10000 to stay out of its own burst.
        Tank& far = *addTank();
        far.x = far.m_centreX = far.y = far.m_centreY = 10000;
        Tank& tank = *addTank();
        tank.x = tank.m_centreX = x;
        tank.y = tank.m_centreY = y;
        return tank;
    }
    static int stepsUntilGone()
    {
        // Counts the updates until no burst is left. The bound turns a burst that never ends into
        // a failed expectation instead of a hang.
        int steps = 0;
        while (anyShrapnelActive() && steps < 100000)
        {
            updateAllShrapnel();
            ++steps;
        }
        return steps;
    }
};

TEST_F(ShrapnelTest, SectionsReadTheirKeys)
{
    // A radius below 1 becomes 1 and a time of nan becomes 0. An unknown word for EMITTER_TYPE
    // keeps the value read before it, here the 2 of GRAV_MASK, and an unknown key is passed over.
    // The long name is cut after 55 characters.
    const struct
    {
        const char* body;
        int32_t radius, damage, throwStyle, emitterType;
        const char* emitter;
        double totalTime;
    } cases[] = {
        {"", 1, 0, 0, 0, "", 0},
        {"RADIUS: 0", 1, 0, 0, 0, "", 0},
        {"RADIUS: -3 DAMAGE: 7", 1, 7, 0, 0, "", 0},
        {"RADIUS: 20 DAMAGE: 30 THROW_TANK_STYLE: FIXED EMITTER_NAME: shrapnel_burst"
         " EMITTER_TYPE: GRAV TOTAL_TIME: 1.5",
         20, 30, 1, 3, "shrapnel_burst", 1.5},
        {"EMITTER_TYPE: GRAV_MASK EMITTER_TYPE: SIDEWAYS", 1, 0, 0, 2, "", 0},
        {"TOTAL_TIME: nan THROW_TANK_STYLE: SCALED UNKNOWN: 4", 1, 0, 0, 0, "", 0},
        {"EMITTER_NAME: "
         "a_name_that_is_far_longer_than_the_fifty_five_bytes_of_its_field_allows",
         1, 0, 0, 0, "a_name_that_is_far_longer_than_the_fifty_five_bytes_of_", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        const ShrapnelDef& d = parse(c.body);
        EXPECT_EQ(d.radius, c.radius);
        EXPECT_EQ(d.damage, c.damage);
        EXPECT_EQ(d.throwStyle, c.throwStyle);
        EXPECT_EQ(d.emitterType, c.emitterType);
        EXPECT_STREQ(d.emitterName, c.emitter);
        EXPECT_DOUBLE_EQ(d.totalTime, c.totalTime);
    }
}

TEST_F(ShrapnelTest, HitsTanksWithinRadiusPlusFourteenInTheFirstStep)
{
    // The expected points follow damage * (radius + 15 - distance) / radius, with the full damage
    // as the upper limit. For radius 20 and damage 100, distance 34 gives 100 * 1 / 20 = 5,
    // distance 16 gives 95, and 15 or less gives 100.
    const struct
    {
        const char* body;
        int32_t distance;
        int32_t points;
    } cases[] = {
        {"RADIUS: 20 DAMAGE: 100", 34, 100 * 1 / 20},
        {"RADIUS: 20 DAMAGE: 100", 35, 0},
        {"RADIUS: 20 DAMAGE: 100", 15, 100},
        {"RADIUS: 20 DAMAGE: 100", 16, 95},
        {"RADIUS: 0 DAMAGE: 100", 14, 100}, // bounded to 1: no division by zero
        {"RADIUS: 0 DAMAGE: 100", 16, 0},
        {"RADIUS: 49 DAMAGE: 1", 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.body) + " at " + std::to_string(c.distance));
        freeAllTanks();
        playerRecords[0].score = 0;
        targetAt(400 + c.distance, 200);
        spawnShrapnel(400, 200, parse(std::string(c.body) + " TOTAL_TIME: 0.1"));
        updateAllShrapnel();
        EXPECT_EQ(playerRecords[0].score, c.points);
        // A life of 0.1 seconds leaves some two dozen more steps, so a burst that hit again in a
        // later step would raise the score.
        stepsUntilGone();
        EXPECT_EQ(playerRecords[0].score, c.points); // once
    }
}

TEST_F(ShrapnelTest, LivesForItsTotalTime)
{
    // Zero, negative and nan times still give a burst one step, and that step is enough to award
    // its damage.
    const struct
    {
        const char* time;
        int steps;
    } cases[] = {{"0", 1}, {"-5", 1}, {"0.004", 1}, {"0.1", 25}, {"nan", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        freeAllTanks();
        playerRecords[0].score = 0;
        targetAt(400, 200);
        spawnShrapnel(400, 200, parse(std::string("DAMAGE: 9 TOTAL_TIME: ") + c.time));
        EXPECT_TRUE(anyShrapnelActive());
        const int steps = stepsUntilGone();
        // 0.1 seconds at 0.004 a step is 25 steps, but summed fractions may fall on either side of
        // the limit, hence the tolerance of one.
        EXPECT_NEAR(steps, c.steps, 1);
        EXPECT_EQ(playerRecords[0].score, 9);
    }
}

TEST_F(ShrapnelTest, ThrowsAwayFromTheBurst)
{
    // Rows grow downwards, so 270 degrees points up. A tank to the right of the burst is thrown up
    // and right at 315, one to the left up and left at 225. The angle flag replaces this direction
    // by the given angle.
    const struct
    {
        double dx, dy;
        const char* extra;
        int32_t angle;
    } cases[] = {
        {20, 0, "", 315},
        {-20, 0, "", 225},
        {0, -20, "", 270},
        {20, 0, "THROW_TANK_ANGLE_FLAG: TRUE THROW_TANK_ANGLE: 200", 200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        freeAllTanks();
        Tank& tank = targetAt(400 + c.dx, 200 + c.dy);
        spawnShrapnel(400, 200,
                      parse(std::string("RADIUS: 30 DAMAGE: 10 THROW_TANK_FLAG: TRUE"
                                        " THROW_TANK_STYLE: FIXED THROW_TANK_MAGNITUDE: 3 ") +
                            c.extra));
        updateAllShrapnel();
        EXPECT_EQ(tank.mode, TANK_THROWN);
        // With the FIXED style the speed is the whole magnitude of 3, although the tank stands 20
        // pixels from the centre.
        EXPECT_FLOAT_EQ(float(tank.m_vx), tableCos(c.angle) * 3);
        EXPECT_FLOAT_EQ(float(tank.m_vy), tableSin(c.angle) * 3);
    }
}

TEST_F(ShrapnelTest, EmitterTypesFeedTheirParticleSystems)
{
    parseEmitterText("<EMITTERS>\n<EMITTER name=\"shrapnel_burst\">\n<NODE/>\n</EMITTER>\n"
                     "</EMITTERS>\n");
    // The type number is no index into particleSystems: GRAV_MASK is read as 2 but feeds system 3,
    // and GRAV is read as 3 but feeds system 2.
    const struct
    {
        const char* type;
        int32_t system; // -1: nothing started
    } cases[] = {{"NOGRAV_MASK", 0}, {"NOGRAV", 1}, {"GRAV_MASK", 3}, {"GRAV", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        clearEmitterInstances();
        spawnShrapnel(300, 100,
                      parse(std::string("EMITTER_NAME: shrapnel_burst EMITTER_TIME: 2"
                                        " EMITTER_TYPE: ") +
                            c.type));
        updateAllShrapnel();
        ASSERT_NE(emitterInstances.head, nullptr);
        const EmitterInstance& instance = emitterInstances.head->element;
        EXPECT_EQ(instance.system, &particleSystems[c.system]);
        EXPECT_DOUBLE_EQ(instance.x, 300);
        EXPECT_DOUBLE_EQ(instance.lifetime, 2);
        EXPECT_EQ(emitterInstances.head->next, nullptr);
    }
    clearEmitterInstances();
    // A copy, because parse returns a const reference. Type 7 lies outside the four known types,
    // and like an unknown emitter name it must start nothing.
    ShrapnelDef unknownType = parse("EMITTER_NAME: shrapnel_burst");
    unknownType.emitterType = 7;
    spawnShrapnel(300, 100, unknownType);
    spawnShrapnel(300, 100, parse("EMITTER_NAME: no_such_emitter"));
    updateAllShrapnel();
    EXPECT_EQ(emitterInstances.head, nullptr);
}

TEST_F(ShrapnelTest, HostileCentresAndValuesRunOut)
{
    // Each number fits an int32_t, but radius times damage does not, and neither a nan nor a 1e300
    // centre has a whole-number column. The burst must still get through its step and end.
    for (double at : {std::nan(""), 1e300, -1e300})
        for (const char* body : {"RADIUS: 2000000000 DAMAGE: 2000000000 THROW_TANK_FLAG: TRUE",
                                 "RADIUS: -2000000000 DAMAGE: -2000000000 TOTAL_TIME: 1e300"})
        {
            SCOPED_TRACE(std::to_string(at) + " " + body);
            freeAllTanks();
            targetAt(400, 200);
            Shrapnel& burst = spawnShrapnel(at, at, parse(body));
            updateAllShrapnel();
            // The reference may be used only while the burst is active, since a finished burst
            // leaves the list. A total time of 1e300 would outlast the step bound, so it is cut to
            // 0 and the next step ends it.
            if (anyShrapnelActive())
                burst.def.totalTime = 0; // a long life is the pack's to choose
            EXPECT_LE(stepsUntilGone(), 1);
        }
}

} // namespace
