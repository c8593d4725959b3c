// The flying weapons fired on a generated field: shells with trails, a bouncer, a crawler, a
// rubber ball, a zapper and napalm. Each frame, its dirt and the scores match what they were
// when committed, and two processes write the same sync log whatever the effects generator
// draws and whether frames are drawn.
#include "tests/src/battle/scenarios/battle.h"

#include <gtest/gtest.h>

namespace {

using namespace scenario;

const BattleSetup kSetup{"shots.wep", 4411u, 91u, 1};

constexpr Shot kShell{"Tracer Shell", 0, 305, 55};
constexpr Shot kHopper{"Hopper", 1, 230, 45};
constexpr Shot kCrawler{"Crawler", 0, 300, 20};
constexpr Shot kRubber{"Rubber Coat", 0, 300, 20};
constexpr Shot kZap{"Zap Gun", 1, 240, 20};
constexpr Shot kNapalm{"Napalm", 0, 300, 20};

TEST(ShotsScenario, FramesDirtAndScoresStayAsCommitted)
{
    checkFrames(kSetup,
                {
                    {"shell_in_flight", kShell, 150, {0x96635DFE, 143712, 0xF93BC474, {0, 0}}},
                    {"shell_landed", kShell, kTurnEnd, {0x72FCAB2D, 142517, 0x15D9793D, {0, 0}}},
                    {"hopper_bounce", kHopper, 532, {0x936A2052, 142517, 0x15D9793D, {0, 0}}},
                    {"hopper_done", kHopper, kTurnEnd, {0xE4F4FF14, 141374, 0xC3379410, {0, 0}}},
                    {"cruiser_crawling", kCrawler, 800, {0x5553C201, 141374, 0xC3379410, {0, 0}}},
                    {"rubber_splat", kRubber, 360, {0x5D192E8B, 140440, 0x7FBDE203, {0, 0}}},
                    {"zapper_beam", kZap, 100, {0x226CA04C, 140440, 0x62BD38C8, {0, 30}}},
                    {"napalm_burning", kNapalm, 300, {0x037FABE3, 140440, 0x62BD38C8, {0, 30}}},
                    {"napalm_out", kNapalm, kTurnEnd, {0xDB180877, 140440, 0x62BD38C8, {183, 30}}},
                });
}

TEST(ShotsScenario, TwoProcessesWriteTheSameSyncLog)
{
    const std::vector<Shot> shots{kShell, kHopper, kCrawler, kRubber, kZap, kNapalm};
    if (runAsOtherProcess(kSetup, shots))
        return;
    const LogRun first = checkLogAcrossProcesses(kSetup.effectsSeed);
    ASSERT_FALSE(first.log.empty());
    // The log as committed: any change to what a step does shows here.
    EXPECT_EQ(crcOf(first.log), 0xEA3B3F3Fu);
    // The fires' flicker and the napalm's spread are the only draws of the shots.
    EXPECT_EQ(countLogLines(first.log, "<FIRE"), 6);
    EXPECT_GT(countLogLines(first.log, "<NETRND", {"num=\"100\"", "file=\"fire\""}), 0);
    EXPECT_EQ(countLogLines(first.log, "<NETRND", {"file=\"triggers\""}), 24);
    EXPECT_EQ(countLogLines(first.log, "<NETRND"),
              countLogLines(first.log, "<NETRND", {"file=\"fire\""}) +
                  countLogLines(first.log, "<NETRND", {"file=\"triggers\""}) +
                  countLogLines(first.log, "<NETRND", {"file=\"terrain\""}) +
                  countLogLines(first.log, "<NETRND", {"file=\"game\""}));
}

} // namespace
