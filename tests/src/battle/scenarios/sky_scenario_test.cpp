// The cloud, bolt, wall and jump weapons fired on a generated field with fixed seeds for both
// generators: each frame, its dirt and the scores match what they were when committed, and two
// processes write the same sync log whatever the effects generator draws (puffs, flicker, bolt
// shapes) and whether frames are drawn.
#include "tests/src/battle/scenarios/battle.h"

#include <gtest/gtest.h>

namespace {

using namespace scenario;

const BattleSetup kSetup{"sky.wep", 99173u, 5u, 3};

constexpr Shot kGas{"Marsh Gas", 0, 300, 20};
constexpr Shot kArc{"Arc Rod", 1, 240, 20};
constexpr Shot kTower{"Tower", 0, 300, 20};
constexpr Shot kHop{"Hop Jets", 1, 240, 20};

TEST(SkyScenario, FramesDirtAndScoresStayAsCommitted)
{
    checkFrames(kSetup,
                {
                    {"gas_over_tank", kGas, 250, {0xAF2126F0, 85565, 0x6212EFA7, {10, 0}}},
                    {"bolt_between_tanks", kArc, 20, {0x82342502, 85565, 0x6212EFA7, {43, 45}}},
                    {"wall_growing", kTower, 60, {0x71C3B39D, 85805, 0x515F9242, {43, 45}}},
                    {"wall_settled", kTower, kTurnEnd, {0x61A73F4F, 87701, 0x65956A4A, {43, 45}}},
                    {"tracer_label", kHop, 70, {0x71B581E5, 87701, 0x65956A4A, {43, 45}}},
                    {"jump_in_flight", kHop, 120, {0x5840ED1D, 87701, 0x65956A4A, {43, 45}}},
                    {"jump_landed", kHop, kTurnEnd, {0x55AC83CE, 87701, 0x65956A4A, {43, 45}}},
                });
}

TEST(SkyScenario, TwoProcessesWriteTheSameSyncLog)
{
    const std::vector<Shot> shots{kGas, kArc, kTower, kHop};
    if (runAsOtherProcess(kSetup, shots))
        return;
    const LogRun first = checkLogAcrossProcesses(kSetup.effectsSeed);
    ASSERT_FALSE(first.log.empty());
    // The log as committed: any change to what a step does shows here.
    EXPECT_EQ(crcOf(first.log), 0x5C137239u);
    // These kinds write no lines of their own and never draw from the synchronised generator:
    // its only draws build the field and place the tanks. The jump's flight is logged by the
    // tank, and the dirt the finished wall hands to the falling dirt by the dirt.
    EXPECT_EQ(countLogLines(first.log, "<NETRND"),
              countLogLines(first.log, "<NETRND", {"file=\"terrain\""}) + 2);
    EXPECT_GT(countLogLines(first.log, "<TANKMOVEMENT", {"mode=\"2\""}), 0);
    EXPECT_EQ(countLogLines(first.log, "<DIRTZONE"), 1);
    EXPECT_EQ(countLogLines(first.log, "<ENDOFTURN", {"p1Score=\"43\"", "p2Score=\"45\""}), 3);
}

} // namespace
