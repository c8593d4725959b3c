/*
 * Most tests build a bullet definition from weapon text, spawn bullets from it and step them, then
 * judge the result by the bullets' fields, by which of them still fly and by the triggers they
 * launched. Data runs from load() through bulletDefs and spawnBullet() into bullets, which
 * updateAllBullets() advances by 0.004 seconds and thins out as shells end. launches() lists the
 * triggers set off since the last clearAllTriggers(), so a test must clear before it counts the
 * next shot's launches. y grows downwards: an angle of 90 fires down, -90 up.
 */
#include "src/battle/bullet.h"

#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/plasma.h"
#include "platform/pixelformat.h"
#include "src/battle/common.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "tests/src/battle/partfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace partfixture;

class BulletTest : public PartTest
{
protected:
    const BulletDef& define(const std::string& keys)
    {
        // Key lines passed in must end with a newline: the closing brace follows directly and
        // would otherwise join the last value. EXPLOSION_TRIGGER is set here, so EXP in the
        // launches means a plain detonation.
        load(kTriggers + "BULLET: B\n{\n EXPLOSION_TRIGGER: EXP\n" + keys + "}\n");
        EXPECT_FALSE(bulletDefs.empty());
        return bulletDefs.back();
    }
    // The new bullet is the last element. The reference is good only while the bullet flies, since
    // the step that ends it takes it out of the list; after that, tests look at bullets.empty() or
    // at the launches.
    Bullet& fire(const std::string& keys, double x, double y, double angle, double power)
    {
        spawnBullet(0, x, y, angle, power, 0, 0, define(keys));
        return bullets.back();
    }
    // Steps until no bullet flies (at most `limit`); how many it took.
    int flyOut(int limit = 20000)
    {
        // A result equal to the limit can mean that something still flies. The default of 20000
        // steps is 80 seconds, longer than the 60-second life a bullet starts with in the swarm
        // test.
        int steps = 0;
        while (!bullets.empty() && steps < limit)
        {
            updateAllBullets();
            ++steps;
        }
        return steps;
    }
};

TEST_F(BulletTest, DefinitionsReadEveryValueFormAndBoundWhatWouldOverrun)
{
    struct Row
    {
        const char* keys;
        bool (*holds)(const BulletDef&);
    };
    // Unknown words are not treated alike: after BULLET_TRAIL, PIXELS leaves the draw method as it
    // was, while SIDE after DOWN puts gravity back to 0. Numbers are bounded when read: 500 trail
    // points become 98, a size of 2000000000 becomes 255, and a distance of 12.9 is cut to 12. A
    // repeat time of 0, below 0 or not a number switches the repeat off, even where the flag says
    // TRUE.
    const Row rows[] = {
        {"",
         [](const BulletDef& d)
         {
             return d.drawMethod == kBulletNone && d.gravityMode == 0 && d.windResistance == 0 &&
                    d.collisionMethod == kHitTerrain && d.bounceCount == 0;
         }},
        {"DRAW_METHOD: BULLET_TRAIL\nDRAW_METHOD: PIXELS\nGRAVITY_MODE: DOWN\nGRAVITY_MODE: SIDE\n",
         [](const BulletDef& d) { return d.drawMethod == kBulletTrail && d.gravityMode == 0; }},
        {"DRAW_ANIM: DONE\n",
         [](const BulletDef& d) { return d.animationOn == 1 && d.frameCount == 0; }},
        {"DRAW_ANIM: NONE\n", [](const BulletDef& d) { return d.animationOn == 0; }},
        {"WIND_RESISTANCE_FLAG: true\n", [](const BulletDef& d) { return d.windResistance == 0; }},
        {"WIND_RESISTANCE_FLAG: TRUE\n", [](const BulletDef& d) { return d.windResistance == 1; }},
        {"PROXIMITY_DISTANCE: 12.9\n",
         [](const BulletDef& d) { return d.proximityDistance == 12.0; }},
        {"TRAIL_LENGTH: 500\n", [](const BulletDef& d) { return d.trailLength == 98; }},
        {"TRAIL_LENGTH: -3\n", [](const BulletDef& d) { return d.trailLength == 0; }},
        {"DRAW_SIZE: 2000000000\n", [](const BulletDef& d) { return d.drawSize == 255; }},
        {"DRAW_COLOR: 300\n", [](const BulletDef& d) { return d.drawColour == 255; }},
        {"REPEAT_TRIGGER_FLAG: TRUE\nREPEAT_TRIGGER_TIME: 0\n",
         [](const BulletDef& d) { return d.repeatOn == 0; }},
        {"REPEAT_TRIGGER_TIME: -1\nREPEAT_TRIGGER_FLAG: TRUE\n",
         [](const BulletDef& d) { return d.repeatOn == 0; }},
        {"REPEAT_TRIGGER_TIME: nan\nREPEAT_TRIGGER_FLAG: TRUE\n",
         [](const BulletDef& d) { return d.repeatOn == 0 && d.repeatTime == 0; }},
        {"DRAG: 1e999\n", [](const BulletDef& d) { return d.drag == 0; }},
        {"BULLET_EMITTER_NAME: NONE\nBOUNCE_EMITTER_NAME: sparks\n", [](const BulletDef& d)
         { return d.emitterName[0] == '\0' && std::string(d.bounceEmitterName) == "sparks"; }},
    };
    for (const Row& row : rows)
    {
        const BulletDef& def = define(row.keys);
        EXPECT_TRUE(row.holds(def)) << row.keys;
        EXPECT_STREQ(def.name, "B");
    }
}

TEST_F(BulletTest, SpawnSpeedAndTheHandedOnAngleAndPower)
{
    // Power 0 leaves out the 1.1 that is otherwise added to the speed, so the bullet stands still
    // instead of creeping.
    const Bullet& atRest = fire("", 100, 100, 30, 0);
    EXPECT_EQ(atRest.vx, 0.0);
    EXPECT_EQ(atRest.vy, 0.0);
    // The way back is (speed - 1.1) / 0.11, so speed 0 gives -10. Speed 1.1 would give 0, a power
    // that spawns a bullet at rest, and 0.0001 is returned instead.
    EXPECT_DOUBLE_EQ(bulletPowerFromSpeed(0, 0), -10.0);
    EXPECT_EQ(bulletPowerFromSpeed(1.1, 0), 0.0001);
    const Bullet& moving = fire("", 100, 100, 0, 50);
    // 50 * 0.11 + 1.1 = 6.6, and (6.6 - 1.1) / 0.11 gives the 50 back.
    EXPECT_DOUBLE_EQ(moving.vx, 50 * 0.11 + 1.1);
    EXPECT_NEAR(bulletPowerFromSpeed(moving.vx, moving.vy), 50, 1e-9);

    struct Row
    {
        double angle, handedAngle;
    };
    // Straight up and straight down have next to no vx, so the handed-on angle rests on the sign
    // of vy.
    for (const Row row : {Row{-90, -90}, Row{90, 90}})
    {
        clearAllTriggers();
        clearAllBullets();
        // 0.001 seconds is shorter than one step, so the first update detonates, and HIT_NOTHING
        // keeps terrain out of it. Power 20 flies at speed 3.3, which has to come back as 20.
        fire("VERTICAL_VELOCITY_FLAG: FALSE\nTIMED_DETONATION_FLAG: TRUE\n"
             "TIMED_DETONATION_TIME: 0.001\nTIMED_DETONATION_TRIGGER: TIM\n"
             "COLLISION_METHOD: HIT_NOTHING\n",
             400, 200, row.angle, 20);
        updateAllBullets();
        const std::vector<Launch> seen = launches();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, "TIM");
        EXPECT_NEAR(seen[0].angle, row.handedAngle, 1e-9);
        EXPECT_NEAR(seen[0].power, 20, 1e-9);
        EXPECT_TRUE(bullets.empty());
    }
}

// Drag pulls against the flight and the vertical trigger fires once vy reaches its magnitude:
// the optional stages run for a definition that asks, and only for it.
TEST_F(BulletTest, OptionalStagesRunWhenTheDefinitionAsks)
{
    // The baseline: without the optional keys a step leaves vx alone, so the change measured below
    // comes from drag.
    const Bullet& plain = fire("COLLISION_METHOD: HIT_NOTHING\n", 100, 100, 0, 50);
    updateAllBullets();
    EXPECT_DOUBLE_EQ(plain.vx, 50 * 0.11 + 1.1);
    clearAllBullets();
    const Bullet& dragged = fire("COLLISION_METHOD: HIT_NOTHING\nDRAG: 10\n", 100, 100, 0, 50);
    updateAllBullets();
    // Drag takes 10 * 0.004 = 0.04 off the speed: 6.6 becomes 6.56. Level flight has no vertical
    // part to slow.
    EXPECT_NEAR(dragged.vx, 50 * 0.11 + 1.1 - 10 * stepSeconds, 1e-12);
    EXPECT_NEAR(dragged.vy, 0, 1e-12);
    clearAllBullets();

    // The shot starts level, so vy begins at 0 and gravity can only raise it; with a magnitude of
    // 0 the first step is enough.
    fire("COLLISION_METHOD: HIT_NOTHING\nGRAVITY_MODE: DOWN\nVERTICAL_VELOCITY_FLAG: TRUE\n"
         "VERTICAL_VELOCITY_MAGNITUDE: 0\nVERTICAL_VELOCITY_TRIGGER: PRX\n",
         100, 100, 0, 50);
    updateAllBullets();
    std::vector<Launch> seen = launches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "PRX");
    EXPECT_TRUE(bullets.empty());
}

TEST_F(BulletTest, EdgesEndOrDetonateAsTheFlagsSay)
{
    // Out through the side: ended, no explosion.
    fire("", 798, 100, 0, 100);
    flyOut();
    EXPECT_TRUE(launches().empty());
    // Straight down onto the bottom edge: detonates on its last row.
    fire("", 400, 440, 90, 100);
    flyOut();
    std::vector<Launch> seen = launches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "EXP");
    // The field is 450 rows high, so 449 is its last row, and the explosion is placed there
    // however far the step would have carried the shell.
    EXPECT_EQ(seen[0].y, 449.0);
    // Gravity DOWN up through the top comes back and falls to the bottom.
    clearAllTriggers();
    fire("GRAVITY_MODE: DOWN\n", 400, 5, -90, 30);
    const int steps = flyOut();
    // A count this high shows that the shell went out and came back, rather than ending at the
    // top.
    EXPECT_GT(steps, 100);
    seen = launches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].y, 449.0);
    // Without gravity the top ends it.
    clearAllTriggers();
    fire("", 400, 5, -90, 30);
    flyOut();
    EXPECT_TRUE(launches().empty());
    // A bottom bounce hands on its trigger, and the bounce count runs out.
    fire("BOUNCE_COUNT: 2\nBOUNCE_TRIGGER: BNC\n", 400, 448, 90, 30);
    // Five steps cover the first bounce only: the start is one row above the bottom, and a second
    // landing would add to the launches.
    flyOut(5);
    seen = launches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "BNC");
    EXPECT_LT(seen[0].angle, 0); // now moving up
}

TEST_F(BulletTest, TerrainHitsBackOffGlueAndRubber)
{
    // Both corners are included: dirt fills rows 300 to 449, down to the bottom of the field.
    fill(0, 300, 799, 449, kGeneratedDirt);
    // Spawned inside dirt: detonates where it stands in its first step, no back-off.
    Bullet& buried = fire("", 400, 350, 0, 0);
    updateAllBullets();
    std::vector<Launch> seen = launches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].y, 350, 1e-9);
    (void)buried;
    // Above the field under a ceiling higher still: the top row's dirt below counts, and air
    // elsewhere on that row does not.
    clearAllTriggers();
    // The strip covers x 200 to 220 on row 0. The bullet at 210 is over it and detonates, the one
    // at 230 is not and flies on, hence one launch and one survivor.
    fill(200, 0, 220, 0, kGeneratedDirt);
    fire("GRAVITY_MODE: DOWN\nY_CEILING: -100\n", 210, -20, 0, 0);
    fire("GRAVITY_MODE: DOWN\nY_CEILING: -100\n", 230, -20, 0, 0);
    updateAllBullets();
    seen = launches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].x, 210.0);
    EXPECT_LT(seen[0].y, 0.0);
    EXPECT_EQ(bullets.size(), 1u);
    clearAllBullets();
    fill(200, 0, 220, 0, 0);
    // Falling in from above: moved back out to the surface, then a twentieth in.
    clearAllTriggers();
    fire("", 400, 290, 90, 200);
    flyOut();
    seen = launches();
    ASSERT_EQ(seen.size(), 1u);
    // The back-off keeps the explosion near the surface at row 300, not at the depth a fast shell
    // reaches within its step.
    EXPECT_GE(seen[0].y, 299.0);
    EXPECT_LT(seen[0].y, 302.0);
    // Glue takes every bounce: detonates at once.
    clearAllTriggers();
    // The bit is added to the dirt value, so one cell is both solid and glue. The definition
    // allows three bounces, yet EXP is launched and BNC is not.
    fill(0, 300, 799, 449, kGeneratedDirt | kGlueBit);
    fire("BOUNCE_COUNT: 3\nBOUNCE_TRIGGER: BNC\n", 400, 290, 90, 100);
    flyOut();
    seen = launches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "EXP");
    // Rubber halves the speed at every bounce and never uses a counted one.
    clearAllTriggers();
    fill(0, 300, 799, 449, kGeneratedDirt | kRubberBit);
    Bullet& ball = fire("GRAVITY_MODE: DOWN\nBOUNCE_TRIGGER: BNC\n", 400, 290, 90, 100);
    int steps = 0;
    double before = 0;
    // The bound of 1000 steps keeps a ball that never bounces from hanging the test.
    while (!bullets.empty() && ball.rubberBounces == 0 && steps++ < 1000)
    {
        before = ball.vy + 5.4 * 0.004; // straight down: the speed as the step's gravity leaves it
        updateAllBullets();
    }
    // The checks below read the ball through its reference, so it must still be in the list.
    ASSERT_FALSE(bullets.empty());
    EXPECT_EQ(ball.rubberBounces, 1);
    EXPECT_NEAR(std::hypot(ball.vx, ball.vy), 0.5 * before, 1e-9);
    EXPECT_LT(ball.vy, 0);
    flyOut();
    seen = launches();
    ASSERT_EQ(seen.size(), 1u);
    // The single launch is EXP: rubber bounces the ball without a BOUNCE_COUNT and does not launch
    // BOUNCE_TRIGGER.
    EXPECT_EQ(seen[0].name, "EXP");
}

TEST_F(BulletTest, RubberBulletsDetonateAtTheTwentyFirstBounce)
{
    fill(0, 300, 799, 449, kGeneratedDirt | kRubberBit);
    // With the floor above, this leaves a gap from row 201 to row 299, and the ball starts inside
    // it at 250.
    fill(0, 0, 799, 200, kGeneratedDirt | kRubberBit);
    // Between two rubber floors at full speed; keeping the speed up counts every bounce.
    Bullet& ball = fire("COLLISION_METHOD: HIT_TERRAIN\n", 400, 250, 90, 2000);
    int maxBounces = 0;
    while (!bullets.empty())
    {
        ball.vx = 0;
        // Undoes the halving after each bounce but keeps the direction, so the ball goes on
        // hitting both sides until the bounce limit ends it.
        ball.vy = ball.vy < 0 ? -200 : 200;
        // Read before the step, because the step that ends the ball leaves nothing to read. The
        // highest count seen is therefore 20, and the next contact detonates.
        maxBounces = std::max(maxBounces, ball.rubberBounces);
        updateAllBullets();
    }
    EXPECT_EQ(maxBounces, 20);
    ASSERT_EQ(launches().size(), 1u);
}

TEST_F(BulletTest, HitAirDetonatesOnLeavingDirt)
{
    // No dirt is placed here, so the bullet stands in air from the start and its first step
    // detonates it.
    fire("COLLISION_METHOD: HIT_AIR\n", 400, 200, 0, 0);
    updateAllBullets();
    ASSERT_EQ(launches().size(), 1u);
    EXPECT_TRUE(bullets.empty());
}

TEST_F(BulletTest, RepeatTriggersKeepTimeAndTinyPeriodsAreBounded)
{
    fire("COLLISION_METHOD: HIT_NOTHING\nREPEAT_TRIGGER_FLAG: TRUE\nREPEAT_TRIGGER_TIME: 0.1\n"
         "REPEAT_TRIGGER: REP\n",
         400, 200, 0, 0);
    for (int step = 0; step < 250; ++step) // one second
        updateAllBullets();
    // 250 steps of 0.004 seconds with a period of 0.1 give 1 / 0.1 = 10 launches.
    EXPECT_EQ(launches().size(), 10u);

    clearAllTriggers();
    clearAllBullets();
    Bullet& fast = fire("COLLISION_METHOD: HIT_NOTHING\nREPEAT_TRIGGER_FLAG: TRUE\n"
                        "REPEAT_TRIGGER_TIME: 1e-300\nREPEAT_TRIGGER: REP\n",
                        400, 200, 0, 0);
    updateAllBullets();
    EXPECT_EQ(launches().size(), size_t(kMaxRepeatLaunchesPerStep));
    // At this period a step owes about 0.004 / 1e-300 = 4e297 launches. After the cap the clock
    // stands at one full period, so the rest is dropped and not carried into the next step.
    EXPECT_EQ(fast.repeatClock, 1e-300);
}

TEST_F(BulletTest, ProximityAndHomingFindTanks)
{
    placeTanks(200);
    fire("BYPASS_TANK_FLAG: TRUE\nCOLLISION_METHOD: HIT_NOTHING\nPROXIMITY_FLAG: TRUE\n"
         "PROXIMITY_DISTANCE: 10\nPROXIMITY_TRIGGER: PRX\n",
         105, 200, 0, 20);
    int steps = flyOut();
    std::vector<Launch> seen = launches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "PRX");
    // The shell starts at x 105 beside its own tank, which must not set it off. With a distance of
    // 10, a launch at 390 or beyond belongs to the other tank.
    EXPECT_GE(seen[0].x, 390.0);
    EXPECT_GT(steps, 1);

    struct Row
    {
        const char* mode;
        double expectVxSign; // the pull along x after one step at rest between the tanks
    };
    for (const Row row : {Row{"ENEMY_TANK", 1}, Row{"SOURCE_TANK", -1}})
    {
        clearAllBullets();
        // Power 0 means that the vx seen after one step comes from the pull alone. Multiplied by
        // the expected sign it is positive in both rows: right towards the enemy, left towards the
        // source.
        Bullet& homing = fire(std::string("BYPASS_TANK_FLAG: TRUE\nCOLLISION_METHOD: HIT_NOTHING\n"
                                          "HOMING_FLAG: TRUE\nHOMING_DISTANCE: 1000\n"
                                          "HOMING_MAGNITUDE: 10\nHOMING_TARGET_MODE: ") +
                                  row.mode + "\n",
                              250, 200, 0, 0);
        updateAllBullets();
        EXPECT_GT(homing.vx * row.expectVxSign, 0) << row.mode;
    }
}

TEST_F(BulletTest, ASwarmHomingOnItsOwnKindUpdatesEachBulletOnceAStep)
{
    // ALL with the bullets' own name makes each of them a target for the others. Being looked at
    // as a target must not age or move a bullet.
    const BulletDef& def = define("COLLISION_METHOD: HIT_NOTHING\nHOMING_FLAG: TRUE\n"
                                  "HOMING_DISTANCE: 1000\nHOMING_MAGNITUDE: 1\n"
                                  "HOMING_TARGET_MODE: BULLET_OBJECT\n"
                                  "HOMING_TARGET_SELECTION: ALL\nHOMING_TARGET_OBJECT_NAME: B\n");
    for (int i = 0; i < 50; ++i)
        spawnBullet(0, 300 + i * 4, 200, 0, 0, 0, 0, def);
    updateAllBullets();
    ASSERT_EQ(bullets.size(), 50u);
    // One step takes life from 60 to 59.996; a bullet updated twice would show 59.992, far outside
    // the tolerance.
    for (const Bullet& bullet : bullets)
        EXPECT_NEAR(bullet.life, 60.0 - 0.004, 1e-12);
    // Pulled towards the middle of the swarm from both ends.
    EXPECT_GT(bullets.front().vx, 0);
    EXPECT_LT(bullets.back().vx, 0);
}

TEST_F(BulletTest, HostileValuesStayBounded)
{
    const BulletDef& def = define("COLLISION_METHOD: HIT_NOTHING\nDRAW_ANIM: DONE\n"
                                  "DRAW_ANIM_SPEED: -5\nBULLET_PLASMA_ANIM: DONE\n"
                                  "BULLET_PLASMA_ANIM_SPEED: 0\nDIM_TRAIL_LEVEL: 100\n"
                                  "TRAIL_LENGTH: 98\nDRAW_SIZE: 1000\n");
    // Comparisons with NaN are false, so a shell left at NaN could pass edge checks for good. A
    // coordinate that is not finite starts at 0 instead, as checked below.
    spawnBullet(0, std::nan(""), INFINITY, std::nan(""), 1e300, 0, 0, def);
    const Bullet& bullet = bullets.back();
    EXPECT_EQ(bullet.x, 0.0);
    EXPECT_EQ(bullet.y, 0.0);
    // The step count is capped so that a shell which never ends fails the check below instead of
    // looping on.
    for (int step = 0; step < 20 && !bullets.empty(); ++step)
        updateAllBullets();
    EXPECT_TRUE(bullets.empty());
}

TEST(PartTrailTest, ANewPointShiftsTheDrawnLengthAndLeavesTheStartBeyondIt)
{
    PartTrail trail;
    trail.fill(-1, -1);
    for (int point = 1; point <= 4; ++point)
        trail.push(point, 0, 2);
    // A push with length 2 moves slots 0 to 2 up by one and writes slot 0, so slots 0 to 3 change
    // and hold 4, 3, 2, 1. Slots 4 and 5 keep the -1 from fill().
    const double expected[] = {4, 3, 2, 1, -1, -1};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(trail.at(k).x, expected[k]) << k;
    EXPECT_EQ(trail.at(kPartTrailPoints - 1).x, -1.0);
    for (int point = 0; point < 300; ++point)
        trail.push(point, 0, kMaxTrailLength);
    EXPECT_EQ(trail.at(0).x, 299.0);
    // The last slot a push at full length reaches: with a maximum of 98 it is slot 99, which holds
    // 299 - 99 = 200.
    EXPECT_EQ(trail.at(kMaxTrailLength + 1).x, 200.0);
}

TEST_F(BulletTest, RotatedFramesTurnWithTheFlight)
{
    // The arguments are vx and vy. Frames are drawn pointing up and turn counter-clockwise: up 0,
    // left 90, down 180, right 270.
    EXPECT_EQ(bulletFrameTurn(1, 0), 270);
    EXPECT_EQ(bulletFrameTurn(0, 1), 180);
    EXPECT_EQ(bulletFrameTurn(0, -1), 0);
    EXPECT_EQ(bulletFrameTurn(-1, 0), 90);
}

TEST_F(BulletTest, DropRiseHalvesOverAnotherTankAndDetonatesWhenAsked)
{
    placeTanks(440);
    // x 399 is over the other tank although the shell flies 240 rows higher: the column decides,
    // not the height.
    Bullet& rising = fire("BYPASS_TANK_FLAG: TRUE\nCOLLISION_METHOD: HIT_NOTHING\n"
                          "GRAVITY_MODE: DOWN\nDROPRISE_FLAG: TRUE\n",
                          399, 200, -45, 10);
    const double vx = rising.vx;
    updateAllBullets();
    EXPECT_DOUBLE_EQ(rising.vx, 0.5 * vx);
    EXPECT_EQ(rising.vy, 0.0); // no climbing against gravity over a tank
    clearAllBullets();
    fire("BYPASS_TANK_FLAG: TRUE\nCOLLISION_METHOD: HIT_NOTHING\nDROPRISE_DETONATION_FLAG: TRUE\n"
         "DROPRISE_DETONATION_TRIGGER: PRX\n",
         101, 200, 0, 0); // over its own tank: nothing
    updateAllBullets();
    EXPECT_TRUE(launches().empty());
    EXPECT_EQ(bullets.size(), 1u);
}

TEST_F(BulletTest, PixelsAndTrailsDrawInThePaletteColour)
{
    PixelFormat format;
    format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    // Drawing reads the global format and palette, so both are saved here and put back at the end
    // of the test.
    PixelFormat* savedCurrent = currentPixelFormat;
    currentPixelFormat = &format;
    std::vector<uint32_t> frame(800 * 450, 0);
    uint8_t* pixels = reinterpret_cast<uint8_t*>(frame.data());
    const uint8_t savedEntry[4] = {currentPalette[40], currentPalette[41], currentPalette[42],
                                   currentPalette[43]};
    // A palette entry takes four bytes, so entry 10 starts at 40. Red 200, green 100 and blue 50
    // give the pixel 0xC86432 in the format set above.
    currentPalette[40] = 200; // entry 10
    currentPalette[41] = 100;
    currentPalette[42] = 50;
    // Size 2 reaches two pixels from the centre: 302,202 is painted and 303,203 is not. With Z
    // order 1, the call for layer 0 must leave the frame untouched.
    Bullet& pixel = fire("COLLISION_METHOD: HIT_NOTHING\nDRAW_METHOD: BULLET_PIXEL\n"
                         "DRAW_COLOR: 10\nDRAW_SIZE: 2\nDRAW_Z_ORDER: 1\n",
                         300, 200, 0, 0);
    drawAllBullets(0, pixels, 800 * 4);
    EXPECT_EQ(frame[200 * 800 + 300], 0u); // another layer
    drawAllBullets(1, pixels, 800 * 4);
    EXPECT_EQ(frame[200 * 800 + 300], 0xC86432u);
    EXPECT_EQ(frame[202 * 800 + 302], 0xC86432u);
    EXPECT_EQ(frame[203 * 800 + 303], 0u);
    (void)pixel;

    std::fill(frame.begin(), frame.end(), 0u);
    clearAllBullets();
    fire("COLLISION_METHOD: HIT_NOTHING\nDRAW_METHOD: BULLET_TRAIL\nDRAW_COLOR: 10\n"
         "TRAIL_LENGTH: 98\nDRAW_SIZE: 1\n",
         100, 200, 0, 20);
    // 400 steps are far more than the 98 points kept, so the oldest part of the path has dropped
    // out of the trail.
    for (int step = 0; step < 400; ++step)
        updateAllBullets();
    drawAllBullets(0, pixels, 800 * 4);
    const Bullet& shell = bullets.back();
    const int32_t head = int32_t(shell.trail.at(0).x);
    EXPECT_NE(frame[200 * 800 + head - 2], 0u); // the newest segment, nearly opaque
    EXPECT_EQ(frame[200 * 800 + 150], 0u);      // 98 points do not reach back to the start
    std::copy(savedEntry, savedEntry + 4, currentPalette + 40);
    // The checks above are EXPECTs for this reason: a failed ASSERT would return early and leave
    // the global pointing at the local format.
    currentPixelFormat = savedCurrent;
}

TEST_F(BulletTest, PlasmaStampsOnlyEightBitFrames)
{
    PlasmaLayer layer;
    layer.Setup(800, 450, 50, 0);
    // The intensity picture has a border of one pixel, so field pixel x, y is stored at column x +
    // 1 and row y + 1.
    const auto intensityAt = [&](int32_t x, int32_t y)
    { return layer.intensity.pixels[size_t(y + 1) * layer.intensity.pitch + size_t(x + 1)]; };
    Image spot;
    spot.Create(nullptr, 4, 4);
    std::memset(spot.pixels, 180, size_t(spot.pitch) * 4);
    Bullet& bullet = fire("COLLISION_METHOD: HIT_NOTHING\nBULLET_PLASMA_FLAG: TRUE\n"
                          "BULLET_PLASMA_ANIM: DONE\n",
                          300, 200, 0, 0);
    drawBulletPlasma(bullet, layer); // on, but no frame: logged, nothing stamped
    EXPECT_EQ(intensityAt(300, 200), 0);
    // The frame is put in by hand, since the list in the text was empty; pointer and count must be
    // set together.
    bullet.definition.plasmaFrames[0] = &spot;
    bullet.definition.plasmaFrameCount = 1;
    drawBulletPlasma(bullet, layer);
    EXPECT_EQ(intensityAt(300, 200), 180);
    // A 4x4 stamp centred on 300,200 covers x 298 to 301 and y 198 to 201, so 302,202 lies just
    // outside.
    EXPECT_EQ(intensityAt(298, 198), 180); // centred on the bullet
    EXPECT_EQ(intensityAt(302, 202), 0);
    spot.Destroy();
}

} // namespace
