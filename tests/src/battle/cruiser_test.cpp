/*
 * Runs cruisers over small hand-made landscapes and checks where they go and which triggers they
 * launch when they end. A test writes its definition as text, spawns a cruiser from it, steps
 * updateAllCruisers, and then reads the cruiser or the recorded launches. Cruisers, triggers and
 * the dirt mask are shared state, so a test with several scenes clears or refills what the
 * previous scene left.
 */
#include "src/battle/cruiser.h"

#include "tests/src/battle/partfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace partfixture;

class CruiserTest : public PartTest
{
protected:
    // Puts the keys into a CRUISER block behind the common trigger text, so that EXP can be
    // resolved, and returns the newest definition.
    const CruiserDef& define(const std::string& keys)
    {
        load(kTriggers + "CRUISER: C\n{\n EXPLOSION_TRIGGER: EXP\n" + keys + "}\n");
        EXPECT_FALSE(cruiserDefs.empty());
        return cruiserDefs.back();
    }
    // The result refers to the newest entry of cruisers. An update can remove that entry, so tests
    // read through it while the cruiser still lives.
    Cruiser& crawl(const std::string& keys, double x, double y, double angle, double power)
    {
        spawnCruiser(0, x, y, angle, power, 0, 0, define(keys));
        return cruisers.back();
    }
    // The limit keeps a cruiser that never ends from hanging the test; the step count is returned
    // in both cases.
    int runOut(int limit = 20000)
    {
        int steps = 0;
        while (!cruisers.empty() && steps < limit)
        {
            updateAllCruisers();
            ++steps;
        }
        return steps;
    }
};

TEST_F(CruiserTest, DefinitionsBoundTheirMovesAndTrails)
{
    // Out-of-range values are bounded, not rejected: a trail of 99 becomes 98 and a draw size of
    // -4 becomes 0. A repeat time of -1 switches repeating off despite its flag, an unknown mode
    // means forward, and 1500.7 and 8.9 lose their fractions.
    const CruiserDef& def =
        define("PIXEL_MOVE_SPEED: 2000000000\nTRAIL_LENGTH: 99\nDRAW_SIZE: -4\n"
               "REPEAT_TRIGGER_FLAG: TRUE\nREPEAT_TRIGGER_TIME: -1\nDIRECTION_MODE: UPHILL\n"
               "ACTIVE_TIME: 1500.7\nPROXIMITY_DISTANCE: 8.9\n");
    EXPECT_EQ(def.moveSize, kMaxCruiserMoveSize);
    EXPECT_EQ(def.trailLength, 98);
    EXPECT_EQ(def.drawSize, 0);
    EXPECT_EQ(def.repeatOn, 0);
    EXPECT_EQ(def.directionMode, kCruiseForward);
    EXPECT_EQ(def.activeTime, 1500.0);
    EXPECT_EQ(def.proximityDistance, 8.0);
}

TEST_F(CruiserTest, WithoutActiveTimeItEndsInItsFirstStep)
{
    struct Row
    {
        const char* keys;
        const char* launched;
    };
    // The explosion trigger is the fallback; a timeout trigger, when given, is launched in its
    // place.
    for (const Row row : {Row{"", "EXP"}, Row{"TIMEOUT_TRIGGER: TIM\n", "TIM"}})
    {
        clearAllTriggers();
        fill(0, 300, 799, 449, kGeneratedDirt);
        crawl(row.keys, 400, 300, 0, 0);
        updateAllCruisers();
        EXPECT_TRUE(cruisers.empty());
        const std::vector<Launch> seen = launches();
        ASSERT_EQ(seen.size(), 1u) << row.keys;
        EXPECT_EQ(seen[0].name, row.launched);
        EXPECT_EQ(seen[0].power, 1.0);
    }
}

TEST_F(CruiserTest, TheDirectionFollowsTheModeAndTheSpeed)
{
    fill(0, 300, 799, 449, kGeneratedDirt);
    struct Row
    {
        const char* mode;
        double angle, power;
        int32_t direction;
    };
    // At power 0 the mode picks the direction. With power 5 the horizontal motion picks it: angle
    // 0 gives 1 and angle 180 gives 0, even in FORWARD mode.
    const Row rows[] = {
        {"FORWARD", 0, 0, 0},   {"REVERSE", 0, 0, 1},  {"FORWARD", 0, 5, 1},
        {"FORWARD", 180, 5, 0}, {"DOWNHILL", 0, 5, 1}, {"DOWNHILL", 180, 5, 0},
    };
    for (const Row& row : rows)
    {
        clearAllCruisers();
        const Cruiser& cruiser =
            crawl(std::string("ACTIVE_TIME: 100000\nDIRECTION_MODE: ") + row.mode + "\n", 400, 300,
                  row.angle, row.power);
        EXPECT_NEAR(cruiser.surfaceAngle, 1.0, 0.01) << row.mode;
        EXPECT_EQ(cruiser.direction, row.direction) << row.mode << " " << row.angle;
    }
    // On flat ground the anticlockwise walker goes right.
    clearAllCruisers();
    Cruiser& right = crawl("ACTIVE_TIME: 100000\n", 400, 300, 0, 5);
    for (int step = 0; step < 100; ++step)
        updateAllCruisers();
    EXPECT_GT(right.x, 420);
    EXPECT_NEAR(right.y, 300, 1);
}

TEST_F(CruiserTest, InTheAirItFallsThenSlidesOutAlongTheBottom)
{
    Cruiser& cruiser = crawl("ACTIVE_TIME: 1000000\nPIXEL_MOVE_SPEED: 10\n", 700, 100, 0, 5);
    for (int step = 0; step < 10; ++step)
        updateAllCruisers();
    // A surface angle of 90 is what a cruiser has while it touches no ground.
    EXPECT_EQ(cruiser.surfaceAngle, 90.0);
    EXPECT_GT(cruiser.y, 100.0);
    runOut();
    EXPECT_TRUE(cruisers.empty());
    EXPECT_TRUE(launches().empty()); // out through the side: no explosion
}

TEST_F(CruiserTest, GlueAndBurialDetonate)
{
    fill(0, 300, 799, 449, kGeneratedDirt | kGlueBit);
    crawl("ACTIVE_TIME: 100000\n", 400, 300, 0, 5);
    runOut(10);
    ASSERT_EQ(launches().size(), 1u);

    clearAllTriggers();
    fill(0, 300, 799, 449, kGeneratedDirt | kGlueBit);
    Cruiser& ignoring = crawl("ACTIVE_TIME: 100000\nIGNORE_GLUE_FLAG: TRUE\n", 400, 300, 0, 5);
    for (int step = 0; step < 10; ++step)
        updateAllCruisers();
    // Ten steps were enough for the cruiser without the flag to detonate on the same glue; this
    // one is still running.
    EXPECT_EQ(ignoring.state, 1);
    clearAllCruisers();

    // Solid dirt all round: buried at once.
    clearAllTriggers();
    fill(0, 300, 799, 449, kGeneratedDirt);
    // Row 351 lies 51 rows below the surface at 300, so no air touches the cruiser.
    crawl("ACTIVE_TIME: 100000\n", 400, 351, 0, 5);
    runOut(10);
    EXPECT_TRUE(cruisers.empty());
    EXPECT_EQ(launches().size(), 1u);
}

TEST_F(CruiserTest, ABumpDeltaDetonatesOnADrop)
{
    fill(0, 300, 399, 449, kGeneratedDirt);
    fill(400, 400, 799, 449, kGeneratedDirt);
    // The cruiser starts ten columns left of the ledge and moves right. The ground there drops by
    // 100 rows, well over the delta of 20.
    crawl("ACTIVE_TIME: 100000\nBUMP_DELTA: 20\nPIXEL_MOVE_SPEED: 10\n", 390, 300, 0, 5);
    runOut(2000);
    EXPECT_TRUE(cruisers.empty());
    const std::vector<Launch> seen = launches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_LT(seen[0].y, 400.0); // before it reached the lower step
}

TEST_F(CruiserTest, HostileSpawnValuesAreZeroAndAPastTheEdgeProbeStaysInTheField)
{
    // NaN and infinite coordinates become 0. The ten steps that follow show that a power of 1e300
    // does not break the movement either.
    const Cruiser& lost =
        crawl("ACTIVE_TIME: 100000\n", std::nan(""), INFINITY, std::nan(""), 1e300);
    EXPECT_EQ(lost.x, 0.0);
    EXPECT_EQ(lost.y, 0.0);
    for (int step = 0; step < 10; ++step)
        updateAllCruisers();
    clearAllCruisers();
    fill(0, 0, 799, 449, kGeneratedDirt);
    // Column -1 is just outside the field while the field itself is solid, so looking around the
    // cruiser crosses the left edge.
    crawl("ACTIVE_TIME: 100000\n", -1, 200, 0, 5);
    runOut(10);
    EXPECT_TRUE(cruisers.empty());
}

} // namespace
