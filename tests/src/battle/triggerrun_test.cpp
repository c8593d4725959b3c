/*
 * Runs trigger scripts and checks which parts they start, in what order and with what values. A
 * test writes a pack with load, launches a trigger by name, steps it, and then reads the global
 * list that recordSpawn fills instead of starting real parts. The first tests cover delays, loops,
 * conditions and field expressions; later ones feed broken or endless scripts and check the limits
 * and the log lines. The last test calls the expression evaluator directly, without a pack or a
 * fixture.
 */
#include "src/battle/netrandom.h"
#include "tests/src/battle/triggerfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace triggerfixture;
using Names = std::vector<std::string>;

// Counts how often a text occurs, resuming one character past the last hit, so overlapping hits
// count too. The tests use it on the log to show that a warning is written once and not per
// command.
size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Parts every test may name.
const std::string kParts = "EXPLOSION: A\n{\n}\nEXPLOSION: B\n{\n}\nEXPLOSION: C\n{\n}\n"
                           "EXPLOSION: D\n{\n}\nEXPLOSION: E\n{\n}\nEXPLOSION: F\n{\n}\n";

TEST_F(TriggerTest, CommandsRunWhenTheirDelaysHaveRunOut)
{
    // Delays of 0 let A and B run in the same step. The delay of 10 outlasts two further steps but
    // not three, so C comes in step four and the trigger is then done.
    load(kParts + "TRIGGER: T\n{\n TIMEDELAY: 0\n COMMAND: A\n TIMEDELAY: 0\n COMMAND: B\n"
                  " TIMEDELAY: 10\n COMMAND: C\n}\n");
    launch("T");
    step();
    EXPECT_EQ(spawnedNames(), (Names{"A", "B"}));
    step();
    step();
    EXPECT_EQ(spawned.size(), 2u);
    step();
    EXPECT_EQ(spawnedNames(), (Names{"A", "B", "C"}));
    EXPECT_FALSE(anyTriggerRunning());
}

TEST_F(TriggerTest, LoopsRunTheirBodyAtLeastOnceAndCountPasses)
{
    // LOOP 0 and LOOP 1 both give a single pass, since the count is tested at ENDLOOP, after the
    // body. Two nested loops of 2 give four D.
    load(kParts + "TRIGGER: T\n{\n"
                  " LOOP 3\n  TIMEDELAY: 0\n  COMMAND: A\n  AX: INFIX LOOP_COUNT\n ENDLOOP\n"
                  " LOOP 0\n  TIMEDELAY: 0\n  COMMAND: B\n ENDLOOP\n"
                  " LOOP 1\n  TIMEDELAY: 0\n  COMMAND: C\n ENDLOOP\n"
                  " LOOP 2\n  LOOP 2\n   TIMEDELAY: 0\n   COMMAND: D\n   BX: INFIX LOOP_COUNT\n"
                  "  ENDLOOP\n ENDLOOP\n}\n");
    launch("T");
    runToEnd();
    ASSERT_EQ(spawnedNames(), (Names{"A", "A", "A", "B", "C", "D", "D", "D", "D"}));
    // LOOP_COUNT starts at 0, so the three passes see 0, 1 and 2.
    EXPECT_EQ(spawned[0].request.ax, 0.0);
    EXPECT_EQ(spawned[1].request.ax, 1.0);
    EXPECT_EQ(spawned[2].request.ax, 2.0);
    // Entry 6 is the second D: outer pass 0, inner pass 1. A 0 here would mean that the outer loop
    // had been counted.
    EXPECT_EQ(spawned[6].request.bx, 1.0); // the innermost loop's pass
}

TEST_F(TriggerTest, ConditionsTakeOneBranchAndSkipNestedOnesWhole)
{
    // The inner ELSE and ENDIF must not be taken for the outer ones. With AX at 1 the whole first
    // branch is skipped; stopping at the inner ELSE would run C.
    load(kParts + "TRIGGER: T\n{\n"
                  " IF AX == 0\n"
                  "  TIMEDELAY: 0\n  COMMAND: A\n"
                  "  IF 1\n   TIMEDELAY: 0\n   COMMAND: B\n  ELSE\n   TIMEDELAY: 0\n"
                  "   COMMAND: C\n  ENDIF\n"
                  " ELSE\n"
                  "  IF 1\n   TIMEDELAY: 0\n   COMMAND: D\n  ENDIF\n"
                  "  TIMEDELAY: 0\n  COMMAND: E\n"
                  " ENDIF\n"
                  " TIMEDELAY: 0\n COMMAND: F\n}\n");
    launch("T", 0, 0, 0);
    runToEnd();
    EXPECT_EQ(spawnedNames(), (Names{"A", "B", "F"}));
    // The list gathers across launches, so it is emptied before the second branch is tried.
    spawned.clear();
    launch("T", 0, 0, 1);
    runToEnd();
    EXPECT_EQ(spawnedNames(), (Names{"D", "E", "F"}));
}

TEST_F(TriggerTest, FieldsCarryFromPassToPassUntilReset)
{
    // A field belongs to the running trigger and not to one command: + 10 works on the value the
    // last pass left, giving 110, 120 and 130. RESET then returns to the launch's x of 100, where
    // a plain command would still see 130.
    load(kParts + "TRIGGER: T\n{\n LOOP 3\n  TIMEDELAY: 0\n  COMMAND: A\n  XOFFSET: + 10\n"
                  " ENDLOOP\n TIMEDELAY: 0\n COMMAND: A\n XOFFSET: RESET\n}\n");
    launch("T", 100, 50);
    runToEnd();
    ASSERT_EQ(spawned.size(), 4u);
    std::vector<double> xs;
    for (const Spawned& part : spawned)
        xs.push_back(part.request.x);
    EXPECT_EQ(xs, (std::vector<double>{110, 120, 130, 100}));
}

// The parent's launch ends the walk of that step: the instance after it and the child first
// run in the next step, in list order.
TEST_F(TriggerTest, NestedTriggersStartFromTheParentAndJoinTheWalkOrder)
{
    load(kParts + "TRIGGER: Parent\n{\n TIMEDELAY: 0\n COMMAND: Child\n XOFFSET: SET 50\n"
                  " AX: SET 7\n POWER: SET 3\n}\n"
                  "TRIGGER: Child\n{\n TIMEDELAY: 0\n COMMAND: A\n}\n"
                  "TRIGGER: Other\n{\n TIMEDELAY: 0\n COMMAND: B\n}\n");
    launch("Parent", 10, 20, 0, 1);
    launch("Other");
    // Parent runs and launches Child, which ends this walk before Other has its turn; hence
    // nothing is recorded yet.
    step();
    EXPECT_TRUE(spawned.empty());
    step();
    ASSERT_EQ(spawnedNames(), (Names{"B", "A"}));
    // The child starts with the parent's fields as they stand at the launch: x, ax and power as
    // the script set them, y, angle and tank as the parent itself was launched. The second x and y
    // equal the first pair.
    const SpawnRequest& child = spawned[1].request;
    EXPECT_EQ(child.x, 50.0);
    EXPECT_EQ(child.x2, 50.0);
    EXPECT_EQ(child.y, 20.0);
    EXPECT_EQ(child.y2, 20.0);
    EXPECT_EQ(child.ax, 7.0);
    EXPECT_EQ(child.power, 3.0);
    EXPECT_EQ(child.angle, 45.0);
    EXPECT_EQ(child.tank, 1);
}

// Places the launching tank 0 at (100, 200) and the other tank at (300, 100), which makes the
// expected angles below easy to work out.
BarrelPivot testPivots(int32_t tank)
{
    return tank == 0 ? BarrelPivot{100, 200} : BarrelPivot{300, 100};
}

TEST_F(TriggerTest, MatchCurrentAndTheTankCodes)
{
    barrelPivotSource = testPivots;
    load(kParts + "TRIGGER: T\n{\n"
                  " TIMEDELAY: 0\n COMMAND: A\n AX: STANK_VERT\n BX: CTANK_VERT\n"
                  " ANGLE: INFIX CTANK_X + STANK_Y\n POWER: INFIX STANK_DIRECT\n"
                  " TIMEDELAY: 0\n COMMAND: B\n AX: CTANK_HORIZ\n BX: STANK_HORIZ\n"
                  " ANGLE: CTANK_DIRECT\n POWER: RPN CTANK_Y STANK_X -\n XOFFSET2: SET 5\n"
                  " TIMEDELAY: 0\n COMMAND: C\n XOFFSET: MATCH\n"
                  " YOFFSET: INFIX CURRENT * 2\n YOFFSET2: MATCH\n"
                  " TIMEDELAY: 0\n COMMAND: D\n XOFFSET: - 400\n AX: CTANK_HORIZ\n}\n");
    launch("T", 100, 100);
    runToEnd();
    ASSERT_EQ(spawned.size(), 4u);
    // The launch point is (100, 100). The STANK codes refer to tank 0, which launched the trigger,
    // and the CTANK codes to the other one, so CTANK_X + STANK_Y is 300 + 200 = 500. Tank 0 lies
    // straight along y, at 90 degrees.
    const SpawnRequest& a = spawned[0].request;
    EXPECT_EQ(a.ax, 90.0);
    EXPECT_EQ(a.bx, 270.0);
    EXPECT_EQ(a.angle, 500.0);
    EXPECT_NEAR(a.power, 90.0, 1e-5);
    // The other tank lies level and to the right, so its direction is 0. The RPN line gives
    // CTANK_Y - STANK_X = 100 - 100 = 0.
    const SpawnRequest& b = spawned[1].request;
    EXPECT_EQ(b.ax, 0.0);
    EXPECT_EQ(b.bx, 0.0);
    EXPECT_EQ(b.angle, 0.0);
    EXPECT_EQ(b.power, 0.0);
    // MATCH copies the partner field: x takes the 5 that the command before left in x2. CURRENT is
    // the field's own value, so y becomes 100 * 2 = 200, and y2 then matches that new y.
    const SpawnRequest& c = spawned[2].request;
    EXPECT_EQ(c.x2, 5.0);
    EXPECT_EQ(c.x, 5.0);
    EXPECT_EQ(c.y, 200.0);
    EXPECT_EQ(c.y2, 200.0);
    const SpawnRequest& d = spawned[3].request;
    EXPECT_EQ(d.x, -395.0); // 5 - 400: the other tank is now to the right
    EXPECT_EQ(d.ax, 0.0);
    // Seen from far right, the other tank is behind: horizontal 180.
    spawned.clear();
    load(kParts + "TRIGGER: R\n{\n TIMEDELAY: 0\n COMMAND: A\n AX: CTANK_HORIZ\n}\n");
    launch("R", 1000, 100);
    runToEnd();
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].request.ax, 180.0);
}

TEST_F(TriggerTest, RandomRemainderGivesWholeNumbersBelowItsDivisor)
{
    // A fixed seed makes the 200 draws the same on each run, so finding all six remainders is a
    // settled result and not a matter of luck.
    netRandomState = 12345;
    load(kParts + "TRIGGER: T\n{\n LOOP 200\n  TIMEDELAY: 0\n  COMMAND: A\n"
                  "  AX: INFIX RND % 6\n ENDLOOP\n}\n");
    launch("T");
    runToEnd();
    ASSERT_EQ(spawned.size(), 200u);
    std::set<double> seen;
    for (const Spawned& part : spawned)
    {
        const double value = part.request.ax;
        EXPECT_EQ(value, std::floor(value));
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 6.0);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST_F(TriggerTest, APileDriverPlaysItsSoundAndSpawnsNothing)
{
    startSound();
    std::ofstream(root / "weapdata" / "boom.wav") << "data";
    // The first command names no part and still plays its sound; the second plays the same file
    // and starts A. That makes two plays but one spawn.
    load(kParts + "TRIGGER: T\n{\n TIMEDELAY: 0\n COMMAND: NONE\n TYPE: PILEDRIVER\n"
                  " SOUND_EFFECT: boom.wav\n TIMEDELAY: 0\n COMMAND: A\n"
                  " SOUND_EFFECT: boom.wav\n}\n");
    launch("T");
    runToEnd();
    EXPECT_EQ(spawnedNames(), (Names{"A"}));
    EXPECT_EQ(
        std::count(os::audioRecord.plays.begin(), os::audioRecord.plays.end(), "weapdata/boom.wav"),
        2);
    // NONE means that no part is wanted, so it must not be logged as a part that could not be
    // found.
    EXPECT_EQ(logSince().find("Unable to launch"), std::string::npos);
}

TEST_F(TriggerTest, MalformedScriptsEndCleanlyWithLogLines)
{
    // TIMEDELAY opens a command, so the leading COMMAND and AX belong to none. The stray ENDLOOP
    // is passed over, the unknown part is logged and the script goes on, and the IF without ENDIF
    // skips to the end of the section.
    load(kParts + "TRIGGER: T\n{\n COMMAND: A\n AX: SET 3\n"
                  " ENDLOOP\n TIMEDELAY: 0\n COMMAND: A\n"
                  " TIMEDELAY: 0\n COMMAND: Missing\n"
                  " TIMEDELAY: 0\n COMMAND: B\n POWER: RPN + ABS\n"
                  " IF 0\n TIMEDELAY: 0\n COMMAND: C\n}\n");
    launch("T");
    launch("Nowhere");
    launch("NONE");
    // Whatever is broken, the delays are 0, so the script is through in a single step.
    EXPECT_EQ(runToEnd(), 1);
    EXPECT_EQ(spawnedNames(), (Names{"A", "B"}));
    EXPECT_EQ(spawned[0].request.ax, 0.0);    // the key before any command did nothing
    EXPECT_EQ(spawned[1].request.power, 0.0); // popped from nothing
    const std::string log = logSince();
    EXPECT_NE(log.find("COMMAND: before the first command of trigger T is ignored"),
              std::string::npos);
    EXPECT_NE(log.find("ERROR: Unable to launch Missing in triggers:2133\n"), std::string::npos);
    EXPECT_NE(log.find("Unable to launch trigger Nowhere in triggers:2297\n"), std::string::npos);
    EXPECT_EQ(log.find("Unable to launch trigger NONE"), std::string::npos);
    // Both + and ABS find too few values, yet the log gets one line.
    EXPECT_EQ(countOf(log, "takes more values than it gave"), 1u);
}

TEST_F(TriggerTest, AZeroDelayLoopStopsAtTheStepBudgetAndGoesOn)
{
    load(kParts + "TRIGGER: T\n{\n LOOP 2000000000\n  TIMEDELAY: 0\n  COMMAND: A\n"
                  " ENDLOOP\n}\n"
                  "TRIGGER: Late\n{\n TIMEDELAY: 0\n COMMAND: B\n}\n");
    launch("T");
    launch("Late");
    step();
    // The LOOP, then body and ENDLOOP in turn: 100,000 commands.
    EXPECT_EQ(spawned.size(), 50000u);
    EXPECT_EQ(std::count_if(spawned.begin(), spawned.end(),
                            [](const Spawned& part) { return part.name == "B"; }),
              0); // behind the one that met the budget: waits too
    step();
    // The second step resumes at an ENDLOOP, so its 100,000 commands again hold 50,000 bodies.
    EXPECT_EQ(spawned.size(), 100000u);
    EXPECT_TRUE(anyTriggerRunning());
    EXPECT_EQ(countOf(logSince(), "commands ran in one step"), 1u);
}

TEST_F(TriggerTest, ATriggerThatRelaunchesItselfStopsAtTheInstanceCap)
{
    // Instances breed here: a running T launches T up to 10,000 times, and the delayed last
    // command keeps it alive after its loop.
    load(kParts + "TRIGGER: T\n{\n LOOP 10000\n  TIMEDELAY: 0\n  COMMAND: T\n ENDLOOP\n"
                  " TIMEDELAY: 4\n COMMAND: A\n}\n");
    launch("T");
    for (int i = 0; i < 5; ++i)
    {
        step();
        EXPECT_LE(triggerInstances.size(), size_t(kMaxRunningTriggers));
    }
    EXPECT_EQ(countOf(logSince(), "are running; the launch of T"), 1u);
}

TEST_F(TriggerTest, TheExecutedListKeepsItsCap)
{
    gameConfig.syncLogTxt = 1; // records kept; the file is not open, so nothing is written
    // The script needs 1 + 2 * 150,000 = 300,001 commands, one more than three steps allow, so a
    // fourth step finishes the loop. The delay of 100 then keeps the instance alive, and its list
    // can be inspected.
    load(kParts + "TRIGGER: T\n{\n LOOP 150000\n  TIMEDELAY: 0\n  COMMAND: A\n ENDLOOP\n"
                  " TIMEDELAY: 100\n COMMAND: A\n}\n");
    launch("T");
    for (int i = 0; i < 4; ++i)
        step();
    ASSERT_EQ(triggerInstances.size(), 1u);
    EXPECT_EQ(triggerInstances[0]->executed.size(), size_t(kMaxExecutedRecords));
    EXPECT_EQ(countOf(logSince(), "the sync log keeps no more of them"), 1u);
}

TEST_F(TriggerTest, AllInstancesTogetherKeepAtMostTheirCapOfRecords)
{
    gameConfig.syncLogTxt = 1;
    load(kParts + "TRIGGER: T\n{\n LOOP 90000\n  TIMEDELAY: 0\n  COMMAND: A\n ENDLOOP\n"
                  " TIMEDELAY: 100\n COMMAND: A\n}\n");
    for (int i = 0; i < 12; ++i)
        launch("T");
    // One instance needs 1 + 2 * 90,000 = 180,001 commands, which is two steps at 100,000 each.
    // Twelve instances in turn are through after 24.
    for (int i = 0; i < 24; ++i)
        step();
    size_t held = 0;
    for (const auto& instance : triggerInstances)
        held += instance->executed.size();
    // This cap is shared by the instances, so their lists are added up; the warning too comes once
    // for all twelve.
    EXPECT_EQ(held, size_t(kMaxExecutedRecordsHeld));
    EXPECT_EQ(countOf(logSince(), "the sync log keeps no more of them"), 1u);
}

} // namespace

namespace {

// Our own pack, read as the game reads it: the cluster's burst blasts, then fans five bomblets
// out.
TEST_F(TriggerTest, TheBasePacksClusterBurstFansOut)
{
    // The shipped file is copied in, so a change to its ClusterBurst needs the same change in the
    // numbers below.
    writeWeaponFile("base.wep", readFile(VARDUNE_SOURCE_DIR "/data/weapons/base.wep"));
    loadWeapons();
    launch("ClusterBurst", 300, 200);
    runToEnd();
    ASSERT_EQ(spawned.size(), 6u);
    EXPECT_EQ(spawned[0].keyword, "EXPLOSION:");
    EXPECT_EQ(spawned[0].name, "SmallBlast");
    for (size_t i = 1; i < spawned.size(); ++i)
    {
        EXPECT_EQ(spawned[i].keyword, "BULLET:");
        EXPECT_EQ(spawned[i].name, "Bomblet");
        // Five bomblets, 30 degrees apart: 210, 240, 270, 300 and 330.
        EXPECT_EQ(spawned[i].request.angle, 210.0 + 30.0 * double(i - 1));
        EXPECT_EQ(spawned[i].request.power, 6.0);
    }
    EXPECT_EQ(logSince().find("Unable to"), std::string::npos);
}

} // namespace

// A pack may divide by 0: the field takes the floating-point value (an infinity, or NaN for
// 0 / 0) without a division, so both computers agree and nothing traps.
TEST(TriggerDivision, ByZeroGivesTheFloatingPointResult)
{
    const TriggerInstance instance;
    const std::vector<float> divideByZero = {4, 0, 0};
    const struct
    {
        double before;
        double after;
    } rows[] = {{5, INFINITY}, {-5, -INFINITY}, {0, NAN}, {9, INFINITY}};
    for (const auto& row : rows)
    {
        double field = row.before;
        int32_t position = 0;
        evaluateExpression(instance, divideByZero, position, 0, 0, 0, field);
        // NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
        if (std::isnan(row.after))
            EXPECT_TRUE(std::isnan(field)) << row.before;
        else
            EXPECT_EQ(field, row.after) << row.before;
        // All three values are consumed for a divisor of 0 too, so whatever is read next starts at
        // the right place.
        EXPECT_EQ(position, 3);
    }
    // Any other divisor divides.
    double field = 9;
    int32_t position = 0;
    // The same shape with the divisor 2: 9 / 2 = 4.5.
    evaluateExpression(instance, {4, 2, 0}, position, 0, 0, 0, field);
    EXPECT_EQ(field, 4.5);
}
