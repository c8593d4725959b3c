// Every weapon of our packs in a target-practice match on the real window layer under SDL's
// dummy video driver, as the headless scenarios play it (fixed seed, the Flats ground, no wind,
// the tanks at columns 200 and 600, aimed from design.tsv), fired half a second into the match
// and played until its turn ends. Two figures, each the worst over the whole set: a frame (16 ms
// of steps, the match's draw and the present) beside the 16.7 ms a frame has at 60 Hz, and one
// 4 ms step without drawing beside the step's own length. The weapon behind each is named after
// the ratio lines.
#include "bench/bench_match.h"
#include "bench/ratio_reporter.h"
#include "engine/frame.h"
#include "platform/mathutil.h"
#include "src/battle/netrandom.h"
#include "src/battle/partkinds.h"
#include "src/battle/tank.h"
#include "src/battle/weaponcatalogue.h"
#include "src/core/core.h"
#include "src/core/scenes.h"
#include "src/screens/common.h"
#include "src/screens/match.h"
#include "src/screens/turns.h"
#include "src/settings/gamesettings.h"
#include "src/settings/players.h"
#include "tests/support/design_table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kFrameBudgetNs = 1e9 / 60.0;
constexpr double kStepNs = 4e6;
constexpr int kFrameMs = 16;
constexpr int kStepMs = 4;
constexpr uint32_t kSeed = 31;
constexpr int kTurnLimitMs = 60000;

std::vector<DesignRow> design;

// Per case and weapon, the worst time of its turn in each round.
std::map<std::string, std::map<std::string, std::vector<double>>> worstTimes;

void enterPractice(const DesignRow& row)
{
    gameMode = MODE_TARGET_PRACTICE;
    netRandomState = kSeed;
    seedRandom(kSeed);
    const int values[kGameOptionCount] = {3, 1, 1, 0, 0, 0, 0}; // Flats, Medium, Medium, no wind
    for (int i = 0; i < kGameOptionCount; ++i)
        gameOptionRows[i].value = values[i];
    resetPlayers();
    gameInitialize();
    Tank& own = *tankByIndex(0);
    own.PlaceAtColumn(200);
    tankByIndex(1)->PlaceAtColumn(600);
    own.m_barrelAngle = row.angle;
    own.m_power = row.power;
    own.m_weapon = 0;
    for (int n = 0; const WeaponInfo* weapon = enabledWeaponAt(n); ++n)
        if (row.name == weapon->name)
            own.m_weapon = n;
}

void frame(int ms, bool drawn)
{
    frameTimeMs = ms;
    gameUpdate();
    if (drawn)
    {
        gameDraw();
        presentFrame();
    }
}

// Anything of the shot still running. The tanks' grace time after they stop runs on the wall
// clock, which a benchmark outruns by far: only their own motion counts here.
bool shotRunning()
{
    for (const PartKindRow& row : partKindTable)
        if (row.anyActive && row.anyActive())
            return true;
    if (terrainFallingTest && terrainFallingTest())
        return true;
    for (int32_t i = 0; i < tankCount(); ++i)
        if (const Tank* tank = tankByIndex(i);
            tank->mode != TANK_RESTING || tank->sliding || tank->slidefall || tank->m_driving)
            return true;
    return false;
}

// One weapon's turn from the shot to its end, in frames of `ms`, drawn or not; the worst
// frame's time.
double worstOfTurn(const DesignRow& row, int ms, bool drawn)
{
    enterPractice(row);
    // Half a second before the shot: the match's first frame repaints the whole screen, which
    // is the set-up's cost and not the weapon's.
    for (int elapsed = 0; elapsed < 500; elapsed += ms)
        frame(ms, drawn);
    fireShot();
    double worst = 0;
    for (int elapsed = 0; shotInProgress && shotRunning() && elapsed < kTurnLimitMs; elapsed += ms)
    {
        const auto start = std::chrono::steady_clock::now();
        frame(ms, drawn);
        worst = std::max(worst, std::chrono::duration<double, std::nano>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
    }
    gameTerminate();
    return worst;
}

void worstOverTheSet(benchmark::State& state, const char* name, int ms, bool drawn)
{
    std::map<std::string, double> round;
    for (auto _ : state)
        for (const DesignRow& row : design)
            round[row.name] = std::max(round[row.name], worstOfTurn(row, ms, drawn));
    for (const auto& [weapon, ns] : round)
        worstTimes[name][weapon].push_back(ns);
}

void worstFrame(benchmark::State& state)
{
    worstOverTheSet(state, "worst_weapon_frame", kFrameMs, true);
}

void worstStep(benchmark::State& state)
{
    worstOverTheSet(state, "worst_weapon_step", kStepMs, false);
}

// The weapon whose median over the rounds is the worst, against `budget`, with the range of its
// rounds: a stall of the shared machine in one round does not make a weapon the worst.
void printRatio(const std::string& name, const char* peer, double budget)
{
    std::string worst;
    double worstMedian = -1, lowest = 0, highest = 0;
    for (auto [weapon, rounds] : worstTimes[name])
    {
        std::sort(rounds.begin(), rounds.end());
        const size_t n = rounds.size();
        const double median = n % 2 ? rounds[n / 2] : (rounds[n / 2 - 1] + rounds[n / 2]) / 2;
        if (median > worstMedian)
        {
            worst = weapon;
            worstMedian = median;
            lowest = rounds.front();
            highest = rounds.back();
        }
    }
    if (worst.empty())
        return;
    std::printf("ratio %s vs %s: %.2f (%.2f-%.2f)\n", name.c_str(), peer, worstMedian / budget,
                lowest / budget, highest / budget);
    std::printf("%s: %s\n", name.c_str(), worst.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    design = readDesignTable();
    const std::filesystem::path home = startBenchMatch("ourweapons");
    if (home.empty() || design.empty())
        return 1;

    RatioReporter reporter;
    runInRounds(argc, argv, {{"worst_weapon_frame", worstFrame}, {"worst_weapon_step", worstStep}},
                reporter);
    printRatio("worst_weapon_frame", "60hz_budget", kFrameBudgetNs);
    printRatio("worst_weapon_step", "4ms_step", kStepNs);
    benchmark::Shutdown();
    unloadWeapons();
    killCommonGfx();
    std::filesystem::remove_all(home);
    return 0;
}
