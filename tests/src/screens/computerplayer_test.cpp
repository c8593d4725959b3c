// The computer player's search on hand-laid dirt with placed tanks and a seeded stream: which
// trials may be chosen, when it drives and where, digging out, aiming up, the clock budget,
// waiting for moving tanks, empty slots and the aiming fan.
#include "src/screens/computerplayer.h"

#include "engine/frame.h"
#include "platform/mathutil.h"
#include "platform/os/null/records.h"
#include "platform/timer.h"
#include "src/battle/blockreader.h"
#include "src/battle/common.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/weaponcatalogue.h"
#include "src/screens/common.h"
#include "src/screens/match.h"
#include "src/settings/gameconfig.h"
#include "src/settings/gamesettings.h"
#include "src/settings/players.h"
#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kTurretRow = 3;
constexpr int32_t kGround = 350;
constexpr int kStepLimit = 2000000;

struct WeaponSpec
{
    const char* name;
    int32_t lineOfSight;
    int32_t airDirtCount;
    double rating;
};

struct DirtBox
{
    int32_t x1, y1, x2, y2;
};

class ComputerPlayerTest : public EmptyFieldTest
{
protected:
    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        buildTrigTables();
        stepSeconds = 0.004;
        freeAllTanks();
        clearWeaponCatalogue();
        currentTankIndex = 0;
        gameConfig.logTxt = 0;
        gameConfig.syncLogTxt = 0;
        gameOptionRows[kTurretRow].value = 0;
        battleWind.wind = 0;
        allWeaponsMode = 0;
        shotInProgress = 0;
        gamePhase = PHASE_AIM;
        for (PlayerRecord& player : playerRecords)
            player = PlayerRecord{};
        timer.Start();
        os::fakeClock.script.clear();
        os::fakeClock.advance(1000); // past any grace an earlier test left running
        resetComputerPlayer();
        seedComputerRandom(17);
    }
    void TearDown() override
    {
        os::fakeClock.script.clear();
        freeAllTanks();
        clearWeaponCatalogue();
        gameConfig = GameConfig{};
        gameOptionRows[kTurretRow].value = 0;
        for (PlayerRecord& player : playerRecords)
            player = PlayerRecord{};
        EmptyFieldTest::TearDown();
    }

    void flat(int32_t row = kGround) { fill(0, row, 799, 449, kGeneratedDirt); }
    // No tanks or weapons yet, and the flat ground with these boxes of dirt beside it.
    void freshField(const std::vector<DirtBox>& dirt)
    {
        freeAllTanks();
        clearWeaponCatalogue();
        fill(0, 0, 799, 449, 0);
        flat();
        for (const DirtBox& box : dirt)
            fill(box.x1, box.y1, box.x2, box.y2, kGeneratedDirt);
    }
    // Dirt over the whole height of columns x1..x2: nothing flies over or through it.
    void wall(int32_t x1, int32_t x2) { fill(x1, 0, x2, 449, kGeneratedDirt); }
    Tank& tankAt(double x, int32_t movesLeft = 4)
    {
        Tank& tank = *addTank();
        tank.x = x;
        tank.y = kGround;
        tank.m_centreX = x;
        tank.m_centreY = kGround - 8;
        tank.m_movesLeft = movesLeft;
        tank.m_index = tankCount() - 1;
        return tank;
    }
    // Enabled weapons in this order; the player's slots hold them in the same order.
    void addWeapons(const std::vector<WeaponSpec>& specs)
    {
        for (const WeaponSpec& spec : specs)
        {
            const std::string text = "{\nLINE_OF_SIGHT: " + std::to_string(spec.lineOfSight) +
                                     "\nAIR_DIRT_COUNT: " + std::to_string(spec.airDirtCount) +
                                     "\nDIRT_REMOVAL_RATING: " + std::to_string(spec.rating) +
                                     "\n}\n";
            BlockReader reader(text.c_str(), "computer.wep");
            reader.beginSection("WEAPON:", spec.name);
            parseWeaponSection(weaponCount(), spec.name, reader);
        }
        for (PlayerRecord& player : playerRecords)
        {
            player.weaponCount = int32_t(specs.size());
            for (int32_t n = 0; n < player.weaponCount; ++n)
                player.weaponSlots[n] = n;
        }
    }
    // Steps the search until it fires or starts a drive.
    static void runUntilDecided()
    {
        for (int n = 0; n < kStepLimit && computerPlayer.thinking; ++n)
        {
            stepComputerTrial();
            if (currentTank()->m_driving)
                return;
        }
    }
    // The tanks' steps, with the clock, until every tank rests and the grace has passed.
    static void finishDrive()
    {
        for (int n = 0; n < 5000 && currentTank()->m_driving; ++n)
        {
            for (auto* node = tanks.head; node; node = node->next)
                node->element.Update(0.004);
            os::fakeClock.advance(4);
            EXPECT_FALSE(stepComputerTrial()); // the search waits
        }
        ASSERT_FALSE(currentTank()->m_driving);
        tanksStillMoving();
        os::fakeClock.advance(200);
    }
};

TEST_F(ComputerPlayerTest, CountedTrialsRuleWhatMayBeChosen)
{
    EXPECT_EQ(computerCountedTrials(0), 30);
    EXPECT_EQ(computerCountedTrials(9), 237);
    const int32_t levels[] = {0, 4, 9};
    for (const int32_t level : levels)
    {
        bool bestMovedLater = false;
        for (uint32_t seed = 1; seed <= 6; ++seed)
        {
            SCOPED_TRACE("level " + std::to_string(level) + " seed " + std::to_string(seed));
            freeAllTanks();
            clearWeaponCatalogue();
            flat();
            addWeapons({{"Lob", 0, 0, 1}});
            Tank& own = tankAt(200);
            tankAt(500);
            seedComputerRandom(seed);
            const int32_t counted = computerCountedTrials(level);
            startComputerTurn(counted);
            int32_t angleAtCount = -1, powerAtCount = -1, lastDone = 0;
            for (int n = 0; n < kStepLimit && computerPlayer.thinking; ++n)
            {
                const int32_t bestAngle = computerPlayer.bestAngle;
                stepComputerTrial();
                if (computerPlayer.trialsDone == lastDone)
                    continue;
                lastDone = computerPlayer.trialsDone;
                if (lastDone == counted)
                {
                    angleAtCount = computerPlayer.bestAngle;
                    powerAtCount = computerPlayer.bestPower;
                }
                if (lastDone > counted && computerPlayer.bestAngle != bestAngle)
                    bestMovedLater = true;
                if (lastDone < kComputerTrials)
                {
                    ASSERT_TRUE(computerPlayer.thinking);
                }
            }
            ASSERT_FALSE(computerPlayer.thinking);
            ASSERT_LT(computerPlayer.bestDistance, 100); // a clear field: it fires, no drive
            EXPECT_EQ(computerPlayer.trialsDone, kComputerTrials);
            EXPECT_EQ(computerPlayer.chosenAngle, angleAtCount);
            EXPECT_EQ(computerPlayer.chosenPower, powerAtCount);
            EXPECT_EQ(own.m_barrelAngle, angleAtCount);
            EXPECT_EQ(own.m_power, powerAtCount);
            EXPECT_EQ(shotInProgress, 1);
            shotInProgress = 0;
        }
        // Otherwise the case would not tell the counted trials from all of them.
        EXPECT_TRUE(bestMovedLater) << "level " << level;
    }
}

struct MoveCase
{
    const char* name;
    double ownX, targetX;
    std::vector<DirtBox> dirt; // beside the flat ground
    int32_t movesLeft;
    WeaponSpec weapon;
    double barrelAngle;
    int32_t expectedStep; // -1 left, +1 right, 0 no drive: it fires
};

DirtBox wallBox(int32_t x)
{
    return {x, 0, x + 20, 449};
}

TEST_F(ComputerPlayerTest, MoveTable)
{
    const WeaponSpec lob{"Lob", 0, 0, 1}, beam{"Beam", 1, 0, 1}, drill{"Drill", 1, 1, 1};
    // A wall between the tanks makes every trial end 100 px or more from the target.
    const DirtBox between = wallBox(290);
    const DirtBox leftBump{190, kGround - 3, 199, kGround - 1};  // (tx - 1, ty - 1) is dirt
    const DirtBox rightBump{201, kGround - 2, 210, kGround - 1}; // (tx + 2, ty - 2) is dirt
    const MoveCase cases[] = {
        {"target to the right goes left", 200, 600, {between}, 4, lob, 315, -1},
        {"target to the left goes right", 600, 200, {wallBox(490)}, 4, lob, 315, +1},
        {"left blocked goes right", 200, 600, {between, leftBump}, 4, lob, 315, +1},
        {"both blocked fires", 200, 600, {between, leftBump, rightBump}, 4, lob, 315, 0},
        {"at the left limit fires", 15, 600, {wallBox(300)}, 4, lob, 315, 0},
        {"one past the left limit drives", 16, 600, {wallBox(300)}, 4, lob, 315, -1},
        {"at the right limit fires", 785, 200, {wallBox(480)}, 4, lob, 315, 0},
        {"one short of the right limit drives", 784, 200, {wallBox(480)}, 4, lob, 315, +1},
        {"dirt at the barrel tip fires", 200, 600, {between}, 4, lob, 90, 0},
        {"no moves left fires", 200, 600, {between}, 0, lob, 315, 0},
        {"line of sight through dirt fires", 200, 600, {between}, 4, drill, 315, 0},
        {"line of sight without dirt passage drives", 200, 600, {between}, 4, beam, 315, -1},
    };
    for (const MoveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        freshField(c.dirt);
        addWeapons({c.weapon});
        Tank& own = tankAt(c.ownX, c.movesLeft);
        tankAt(c.targetX);
        own.m_barrelAngle = c.barrelAngle;
        shotInProgress = 0;
        startComputerTurn(computerCountedTrials(5));
        runUntilDecided();
        ASSERT_GE(computerPlayer.bestDistance, 100);
        if (c.expectedStep == 0)
        {
            EXPECT_FALSE(own.m_driving);
            EXPECT_FALSE(computerPlayer.thinking);
            EXPECT_EQ(shotInProgress, 1);
            continue;
        }
        ASSERT_TRUE(own.m_driving);
        EXPECT_EQ(own.m_driveStep, c.expectedStep);
        EXPECT_EQ(computerPlayer.moved, 1);
        EXPECT_TRUE(computerPlayer.thinking);
        EXPECT_EQ(shotInProgress, 0);
    }
}

// After its one drive the search starts again from where the tank stopped, and then fires
// even though every trial still misses.
TEST_F(ComputerPlayerTest, OneDrivePerTurnThenTrialsFromTheNewPlace)
{
    flat();
    wall(290, 310);
    addWeapons({{"Lob", 0, 0, 1}});
    Tank& own = tankAt(200);
    tankAt(600);
    startComputerTurn(computerCountedTrials(9));
    runUntilDecided();
    ASSERT_TRUE(own.m_driving);
    const double startX = own.x;
    finishDrive();
    ASSERT_LT(own.x, startX - 20); // the drive took it well away
    const double tipX = own.BarrelTipX();
    ASSERT_TRUE(stepComputerTrial());
    // One step out from the barrel tip at the new place.
    EXPECT_LT(std::abs(computerPlayer.trialX - tipX), 25) << computerPlayer.trialX;
    runUntilDecided();
    EXPECT_FALSE(own.m_driving);
    EXPECT_FALSE(computerPlayer.thinking);
    EXPECT_GE(computerPlayer.bestDistance, 100);
    EXPECT_EQ(shotInProgress, 1);
}

struct BuriedCase
{
    const char* name;
    int allWeapons;
    std::vector<int32_t> slots;
    int32_t selected;
    int32_t expectedSlot;
    double expectedPower; // -1: the chosen power
};

// Dirt over the tank: every trial starts in dirt, and the tip at any upward angle is dirt.
TEST_F(ComputerPlayerTest, BuriedTankDigsOutWithItsLowestRatedWeaponAtPowerOne)
{
    const std::vector<WeaponSpec> weapons = {
        {"Heavy", 0, 0, 5}, {"Light A", 0, 0, 2}, {"Light B", 0, 0, 2},
        {"Huge", 0, 0, 9},  {"Drill", 1, 2, 0},
    };
    const BuriedCase cases[] = {
        // Slot 1 holds Light B, slot 3 Light A: the first of equal ratings wins.
        {"own slots", 0, {3, 2, 0, 1}, 0, 1, 1},
        {"every weapon", 1, {3}, 0, 4, 1},
        {"a held drill is the lowest", 0, {0, 4, 1}, 0, 1, 1},
        // A line-of-sight weapon passing more than one dirt crossing is not buried.
        {"line of sight through dirt keeps its aim", 0, {0, 4}, 1, 1, -1},
    };
    for (const BuriedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        freeAllTanks();
        clearWeaponCatalogue();
        fill(0, 0, 799, 449, 0);
        flat();
        fill(150, 250, 250, kGround, kGeneratedDirt);
        addWeapons(weapons);
        PlayerRecord& player = playerRecords[0];
        player.weaponCount = int32_t(c.slots.size());
        for (size_t n = 0; n < c.slots.size(); ++n)
            player.weaponSlots[n] = c.slots[n];
        allWeaponsMode = c.allWeapons;
        Tank& own = tankAt(200);
        tankAt(600);
        own.m_weapon = c.selected;
        shotInProgress = 0;
        startComputerTurn(computerCountedTrials(3));
        runUntilDecided();
        ASSERT_FALSE(computerPlayer.thinking);
        EXPECT_FALSE(own.m_driving); // no drive with the barrel tip in dirt
        EXPECT_EQ(shotInProgress, 1);
        EXPECT_EQ(own.m_weapon, c.expectedSlot);
        EXPECT_EQ(own.m_power, c.expectedPower < 0 ? computerPlayer.chosenPower : c.expectedPower);
    }
}

// A line-of-sight weapon without dirt passage aims nearly straight up when its best trial
// missed by more than 200 px, and keeps its best trial otherwise.
TEST_F(ComputerPlayerTest, WideLineOfSightMissAimsUp)
{
    const struct
    {
        const char* name;
        bool walled;
        bool up;
    } cases[] = {{"wall between", true, true}, {"clear line", false, false}};
    for (const auto& c : cases)
        for (uint32_t seed = 1; seed <= 5; ++seed)
        {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            freeAllTanks();
            clearWeaponCatalogue();
            fill(0, 0, 799, 449, 0);
            flat();
            if (c.walled)
                wall(380, 400);
            addWeapons({{"Beam", 1, 0, 1}});
            Tank& own = tankAt(100, 0);
            tankAt(700);
            seedComputerRandom(seed);
            shotInProgress = 0;
            startComputerTurn(computerCountedTrials(9));
            runUntilDecided();
            ASSERT_FALSE(computerPlayer.thinking);
            EXPECT_EQ(shotInProgress, 1);
            if (c.up)
            {
                EXPECT_GT(computerPlayer.bestDistance, 200);
                EXPECT_GE(own.m_barrelAngle, 260);
                EXPECT_LE(own.m_barrelAngle, 279);
            }
            else
            {
                EXPECT_LT(computerPlayer.bestDistance, 20);
                EXPECT_EQ(own.m_barrelAngle, computerPlayer.chosenAngle);
                EXPECT_TRUE(own.m_barrelAngle < 260 || own.m_barrelAngle > 279);
            }
        }
}

// The budget is 2 ms of the timer per call; a reading that goes back ends the call at once.
TEST_F(ComputerPlayerTest, ClockEndsTheCall)
{
    flat();
    addWeapons({{"Lob", 0, 0, 1}});
    tankAt(200);
    Tank& other = tankAt(600);
    // Once a tank has moved, the call's rest test reads the clock first: the same in every
    // process, whichever tests ran before.
    other.m_driving = 1;
    tanksStillMoving();
    other.m_driving = 0;
    os::fakeClock.advance(200);
    const struct
    {
        const char* name;
        // After a second: the rest test, the start, then a check before each step.
        std::vector<uint32_t> readings;
        int steps;
    } cases[] = {
        {"one millisecond a reading", {1000, 1000, 1001, 1002, 1003}, 1},
        {"a reading goes back", {1000, 1000, 1000, 1000, 999, 1000}, 2},
        {"two milliseconds at once", {1000, 1000, 1002, 1002}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        seedComputerRandom(3);
        startComputerTurn(100);
        const ComputerPlayer before = computerPlayer;
        for (int n = 0; n < c.steps; ++n)
            stepComputerTrial();
        const ComputerPlayer expected = computerPlayer;

        seedComputerRandom(3);
        startComputerTurn(100);
        ASSERT_EQ(computerPlayer.trialX, before.trialX);
        const uint32_t base = os::fakeClock.now;
        for (const uint32_t reading : c.readings)
            os::fakeClock.script.push_back(base + reading);
        thinkComputerPlayer();
        EXPECT_EQ(computerPlayer.trialX, expected.trialX);
        EXPECT_EQ(computerPlayer.trialY, expected.trialY);
        EXPECT_EQ(computerPlayer.trialsDone, expected.trialsDone);
        os::fakeClock.script.clear();
    }
    // A clock that stands still within the step: the call runs the search to its shot.
    shotInProgress = 0;
    startComputerTurn(100);
    thinkComputerPlayer();
    EXPECT_FALSE(computerPlayer.thinking);
    EXPECT_EQ(computerPlayer.trialsDone, kComputerTrials);
    EXPECT_EQ(shotInProgress, 1);
}

// On a clock that stands still a moving tank would keep the call waiting forever.
TEST_F(ComputerPlayerTest, MovingTankEndsTheCall)
{
    flat();
    addWeapons({{"Lob", 0, 0, 1}});
    tankAt(200);
    Tank& other = tankAt(600);
    const struct
    {
        const char* name;
        std::function<void(Tank&)> move;
    } cases[] = {
        {"driving", [](Tank& t) { t.m_driving = 1; }},
        {"thrown", [](Tank& t) { t.mode = TANK_THROWN; }},
        {"sliding", [](Tank& t) { t.sliding = 1; }},
        {"damage to take", [](Tank& t) { t.m_pendingDamage = 5; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        startComputerTurn(100);
        const ComputerPlayer before = computerPlayer;
        c.move(other);
        thinkComputerPlayer();
        EXPECT_TRUE(computerPlayer.thinking);
        EXPECT_EQ(computerPlayer.trialX, before.trialX);
        EXPECT_EQ(computerPlayer.trialsDone, 0);
        other.m_driving = 0;
        other.mode = TANK_RESTING;
        other.sliding = 0;
        other.m_pendingDamage = 0;
        // Still within the grace after the tank stopped.
        thinkComputerPlayer();
        EXPECT_EQ(computerPlayer.trialsDone, 0);
        os::fakeClock.advance(200);
        thinkComputerPlayer();
        EXPECT_FALSE(computerPlayer.thinking);
    }
}

// A slot without a weapon: no dirt passage, no line of sight, and the search still ends in
// a shot, which fires nothing.
TEST_F(ComputerPlayerTest, SlotWithoutWeaponSearchesAndFires)
{
    flat();
    addWeapons({{"Beam", 1, 3, 1}});
    const int32_t emptySlots[] = {1, 9, -1};
    for (const int32_t slot : emptySlots)
    {
        SCOPED_TRACE(slot);
        freeAllTanks();
        Tank& own = tankAt(200, 0);
        tankAt(600);
        own.m_weapon = slot;
        shotInProgress = 0;
        startComputerTurn(50);
        EXPECT_EQ(computerPlayer.weapon, nullptr);
        EXPECT_EQ(computerPlayer.dirtCrossingsLeft, 0);
        EXPECT_GE(computerPlayer.trialAngle, 225); // the lob's angles, not the beam's fan
        EXPECT_LE(computerPlayer.trialAngle, 314);
        runUntilDecided();
        EXPECT_FALSE(computerPlayer.thinking);
        EXPECT_EQ(shotInProgress, 0); // the shot fires nothing
    }
}

// The fan around the direct line up and to the left reaches below 0 degrees: each trial's
// angle is wrapped into 0 to 359, and its flight keeps the fan's direction.
TEST_F(ComputerPlayerTest, AimingFanWrapsIntoWholeCircle)
{
    flat();
    addWeapons({{"Beam", 1, 0, 1}});
    const struct
    {
        const char* name;
        int32_t orientation;
        double bodyAngle;
    } cases[] = {{"absolute", 0, 0}, {"relative, level", 1, 0}, {"relative, tilted", 1, 20}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        freeAllTanks();
        gameOptionRows[kTurretRow].value = c.orientation;
        Tank& own = tankAt(600);
        own.m_bodyAngle = c.bodyAngle;
        Tank& target = tankAt(200);
        target.y = 50; // up and to the left: the direct line is -135 degrees
        const double direct = std::atan2(target.y - own.y, target.x - own.x) * 180 / 3.1415927;
        startComputerTurn(50);
        int32_t lowest = 360, highest = -1;
        for (int n = 0; n < 300; ++n)
        {
            startComputerTrial();
            const double angle = computerPlayer.trialAngle;
            ASSERT_GE(angle, 0);
            ASSERT_LT(angle, 360);
            ASSERT_EQ(angle, std::trunc(angle));
            lowest = std::min(lowest, int32_t(angle));
            highest = std::max(highest, int32_t(angle));
            const double flight =
                std::atan2(computerPlayer.trialVy, computerPlayer.trialVx) * 180 / 3.1415927;
            // Within the fan (a degree lost to truncation each way).
            EXPECT_GE(flight, direct - 37);
            EXPECT_LE(flight, direct + 36);
        }
        // The whole fan, shifted by the body in the relative orientation, without a wrap
        // through 0.
        const double shifted = wrapAngle360(direct - c.bodyAngle);
        EXPECT_LE(lowest, int32_t(shifted) - 30);
        EXPECT_GE(highest, int32_t(shifted) + 30);
        EXPECT_GT(highest - lowest, 60);
        EXPECT_LT(highest - lowest, 72);
    }
}

// The turn starts 2 s into a computer player's turn, with its level's counted trials.
TEST_F(ComputerPlayerTest, TurnStartsTwoSecondsIn)
{
    flat();
    addWeapons({{"Lob", 0, 0, 1}});
    tankAt(200);
    tankAt(600);
    const struct
    {
        const char* name;
        int32_t computer;
        int32_t phase;
        bool starts;
    } cases[] = {{"computer", 1, PHASE_AIM, true},
                 {"human", 0, PHASE_AIM, false},
                 {"game over", 1, PHASE_GAME_OVER, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        resetComputerPlayer();
        computerWaitClock = 0;
        computerTurnStarted = 0;
        controlsLocked = 0;
        gamePhase = c.phase;
        playerRecords[0].computer = c.computer;
        playerRecords[0].difficulty = 9;
        int steps = 0;
        while (!computerTurnStarted && steps < 1000)
        {
            updateComputerWait();
            ++steps;
        }
        EXPECT_EQ(controlsLocked, c.starts ? 1 : 0);
        if (!c.starts)
        {
            EXPECT_FALSE(computerPlayer.thinking);
            continue;
        }
        EXPECT_EQ(steps, 500); // the sum of 500 steps of 4 ms lies just past 2.0 s
        EXPECT_TRUE(computerPlayer.thinking);
        EXPECT_EQ(computerPlayer.countedTrials, 237);
        EXPECT_LT(computerWaitClock, 0.01);
        updateComputerWait(); // started: nothing more this turn
        EXPECT_LT(computerWaitClock, 0.01);
    }
    gamePhase = PHASE_AIM;
}

} // namespace

namespace {

// The turn's end: the wait starts again, and a computer takes a random slot of its choices
// from its own stream.
TEST_F(ComputerPlayerTest, TurnEndDealsTheComputerARandomSlot)
{
    addWeapons({{"A", 0, 0, 1}, {"B", 0, 0, 1}, {"C", 0, 0, 1}, {"D", 0, 0, 1}});
    Tank& own = tankAt(200);
    const struct
    {
        const char* name;
        int32_t computer;
        int32_t weaponCount;
        int allWeapons;
        int32_t choices; // 0: the slot stays
    } cases[] = {
        {"computer, own slots", 1, 3, 0, 3},
        {"computer, every weapon", 1, 0, 1, 4},
        {"computer without weapons", 1, 0, 0, 1},
        {"human", 0, 3, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        playerRecords[0].computer = c.computer;
        playerRecords[0].weaponCount = c.weaponCount;
        allWeaponsMode = c.allWeapons;
        std::vector<int32_t> slots, again;
        for (auto* run : {&slots, &again})
        {
            seedComputerRandom(9);
            for (int n = 0; n < 40; ++n)
            {
                own.m_weapon = 7;
                computerWaitClock = 1.5;
                computerTurnStarted = 1;
                prepareComputerTurn();
                EXPECT_EQ(computerWaitClock, 0.0);
                EXPECT_EQ(computerTurnStarted, 0);
                run->push_back(own.m_weapon);
            }
        }
        EXPECT_EQ(slots, again);
        std::vector<int32_t> seen;
        for (const int32_t slot : slots)
        {
            if (c.choices == 0)
            {
                EXPECT_EQ(slot, 7);
                continue;
            }
            EXPECT_GE(slot, 0);
            EXPECT_LT(slot, c.choices);
            if (std::find(seen.begin(), seen.end(), slot) == seen.end())
                seen.push_back(slot);
        }
        if (c.choices > 0)
        {
            EXPECT_EQ(int32_t(seen.size()), c.choices); // every choice comes up in 40 draws
        }
    }
}

} // namespace

namespace {

// A tank angle that is no number turns the whole trial point into none in the relative
// turret orientation: each trial still ends, and a call on a clock that stands still returns
// with the search done.
TEST_F(ComputerPlayerTest, PointThatIsNoNumberEndsItsTrial)
{
    flat();
    addWeapons({{"Lob", 0, 0, 1}, {"Beam", 1, 0, 1}});
    gameOptionRows[kTurretRow].value = 1;
    for (const int32_t slot : {0, 1})
    {
        SCOPED_TRACE(slot);
        freeAllTanks();
        Tank& own = tankAt(200, 0);
        tankAt(600);
        own.m_weapon = slot;
        own.m_bodyAngle = std::nan("");
        startComputerTurn(50);
        ASSERT_TRUE(std::isnan(computerPlayer.trialX + computerPlayer.trialVx));
        thinkComputerPlayer();
        EXPECT_FALSE(computerPlayer.thinking);
        EXPECT_EQ(computerPlayer.trialsDone, kComputerTrials);
    }
}

} // namespace

namespace {

// Every step of a trial that goes on lands where its state says: in the field, in dirt
// exactly when the mask holds dirt there, outside both tanks' outlines unless it crossed the
// dirt's edge. Dirt high over the
// ground, in the top rows and in the last columns of a field whose width is no multiple of 8,
// and air below the ground, each passed by a shot through dirt in a lob and a straight line.
TEST_F(ComputerPlayerTest, TrialStepsFollowTheFieldWhereverItsDirtLies)
{
    const struct
    {
        const char* name;
        int32_t width;
        std::vector<DirtBox> dirt; // over flat ground
    } fields[] = {
        {"bars over the ground", 800, {{250, 100, 550, 102}, {320, 200, 330, 260}}},
        {"dirt in the top rows", 800, {{300, 0, 310, 5}, {420, 1, 430, 1}, {500, 0, 500, 0}}},
        {"pockets under the ground", 800, {{0, 250, 799, kGround - 1}}},
        {"a field 797 wide", 797, {{790, 60, 796, 70}, {793, 0, 796, 300}}},
    };
    const WeaponSpec weapons[] = {{"Lob", 0, 3, 1}, {"Beam", 1, 3, 1}};
    for (const auto& field : fields)
        for (const WeaponSpec& weapon : weapons)
        {
            SCOPED_TRACE(std::string(field.name) + ", " + weapon.name);
            freshField(field.dirt);
            fill(300, 300, 500, 320, 0); // under the pockets' dirt: air again
            terrain.m_width = field.width;
            addWeapons({weapon});
            tankAt(200, 0);
            tankAt(600);
            seedComputerRandom(5);
            startComputerTurn(computerCountedTrials(9));
            int64_t dirtSteps = 0, steps = 0;
            for (int n = 0; n < kStepLimit && computerPlayer.trialsDone < 80; ++n)
            {
                const int32_t done = computerPlayer.trialsDone, inDirt = computerPlayer.inDirt;
                ASSERT_TRUE(stepComputerTrial());
                if (computerPlayer.trialsDone != done)
                    continue; // a new trial stands at its start
                const double x = computerPlayer.trialX, y = computerPlayer.trialY;
                ASSERT_TRUE(x >= 0 && x < field.width && y < 450) << x << ", " << y;
                if (weapon.lineOfSight)
                {
                    ASSERT_GE(y, 0);
                }
                const int32_t row = y > 0 ? int32_t(y) : 0;
                ASSERT_EQ(computerPlayer.inDirt, mask(int32_t(x), row) != 0 ? 1 : 0)
                    << x << ", " << y;
                // A crossing of the dirt's edge is counted before any tank.
                for (auto* node = tanks.head; node && computerPlayer.inDirt == inDirt;
                     node = node->next)
                    ASSERT_EQ(Tank::DeflectProjectile(node->element, x, y), 0) << x << ", " << y;
                dirtSteps += computerPlayer.inDirt;
                ++steps;
            }
            EXPECT_EQ(computerPlayer.trialsDone, 80);
            EXPECT_GT(dirtSteps, 0); // the field was flown through, not only over
            EXPECT_GT(steps - dirtSteps, 0);
        }
    terrain.m_width = 800;
}

} // namespace
