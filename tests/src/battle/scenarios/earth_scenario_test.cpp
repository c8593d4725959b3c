// The explosion and dirt weapons fired on a generated field: each frame, its dirt and the scores
// match what they were when committed, and two processes write the same sync log whatever the
// effects generator draws and whether frames are drawn.
#include "tests/src/battle/scenarios/battle.h"

#include <gtest/gtest.h>

namespace {

using namespace scenario;

const BattleSetup kSetup{"earth.wep", 20261219u, 77u, 0};

constexpr Shot kCrater{"Crater", 0, 300, 20};
constexpr Shot kClod{"Clod", 0, 300, 20};
constexpr Shot kRampart{"Rampart", 1, 240, 20};
constexpr Shot kWedge{"Wedge Toss", 1, 240, 20};
constexpr Shot kDrill{"Drill", 1, 240, 20};

TEST(EarthScenario, FramesDirtAndScoresStayAsCommitted)
{
    checkFrames(
        kSetup,
        {
            {"explosion_growing", kCrater, 60, {0xC148D75D, 166388, 0x7033E33A, {0, 0}}},
            {"explosion_grown", kCrater, 200, {0x10A83110, 164697, 0xE1E23468, {25, 0}}},
            {"explosion_after_fall", kCrater, kTurnEnd, {0xC7CE5053, 164697, 0x7AEEFE2F, {25, 0}}},
            {"dirtball_growing", kClod, 40, {0x2C5149D9, 164759, 0xACADDAC8, {25, 0}}},
            {"dirtball_landed", kClod, kTurnEnd, {0x34B4F31D, 166613, 0xCAC7B49C, {25, 0}}},
            {"slinger_wall_rising", kRampart, 60, {0x07FD1DAB, 166630, 0xB9B2323A, {25, 0}}},
            {"slinger_wall", kRampart, kTurnEnd, {0xA054F8AB, 167071, 0x503708AB, {25, 0}}},
            {"slinger_wedge", kWedge, kTurnEnd, {0xBE871359, 168400, 0x9DA4B7D6, {25, 0}}},
            {"mover_blade", kDrill, 200, {0x3D7BEEC6, 167008, 0xB82B24E5, {25, 0}}},
            {"mover_channel", kDrill, kTurnEnd, {0xF3E38C6A, 166418, 0x0A923ACE, {25, 0}}},
        });
}

TEST(EarthScenario, TwoProcessesWriteTheSameSyncLog)
{
    const std::vector<Shot> shots{kCrater, kClod, kRampart, kWedge, kDrill};
    if (runAsOtherProcess(kSetup, shots))
        return;
    const LogRun first = checkLogAcrossProcesses(kSetup.effectsSeed);
    ASSERT_FALSE(first.log.empty());
    // The log as committed: any change to what a step does shows here.
    EXPECT_EQ(crcOf(first.log), 0xC1D833CAu);
    // What the log holds: a shot and a turn's end per weapon, the slingers' jitter draws
    // (Rampart's jitter 0 still writes its line), and the dirt the crater and the drill let fall.
    EXPECT_EQ(countLogLines(first.log, "<FIRE"), 5);
    EXPECT_EQ(countLogLines(first.log, "<ENDOFTURN", {"p1Score=\"25\"", "p2Score=\"0\""}), 5);
    EXPECT_EQ(countLogLines(first.log, "<NETRND", {"file=\"dirtslinger\"", "line=\"124\""}), 2);
    EXPECT_EQ(countLogLines(first.log, "<NETRND", {"num=\"0\"", "file=\"dirtslinger\""}), 1);
    EXPECT_GT(countLogLines(first.log, "<DIRTZONE"), 0);
}

} // namespace
