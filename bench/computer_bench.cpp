// One turn of the computer player's search at level 9 on a fixed hilly field, beside the 2 ms
// a call of its thinking may take: the ratio says how many calls a turn's trials need on a
// clock that moves (under 1: the whole search fits in one).
#include "bench/ratio_reporter.h"
#include "engine/frame.h"
#include "platform/mathutil.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/screens/computerplayer.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t kWidth = 800, kHeight = 450;
constexpr double kCallBudgetNs = kComputerThinkMs * 1e6;

// Rolling hills with a ridge between the tanks.
void makeField()
{
    terrain.m_width = kWidth;
    terrain.m_height = kHeight;
    terrain.m_dirtMask.Create(nullptr, kWidth, kHeight);
    for (int32_t x = 0; x < kWidth; ++x)
    {
        const double ridge = 120 * std::exp(-std::pow((x - 400) / 60.0, 2));
        const int32_t surface = int32_t(300 + 30 * std::sin(x / 70.0) - ridge);
        for (int32_t y = 0; y < kHeight; ++y)
            terrain.m_dirtMask.pixels[size_t(y) * size_t(terrain.m_dirtMask.pitch) + size_t(x)] =
                y >= surface ? kGeneratedDirt : 0;
    }
}

void placeTank(int32_t column)
{
    Tank& tank = *addTank();
    tank.PlaceAtColumn(column);
    tank.m_centreX = tank.x;
    tank.m_centreY = tank.y - 8;
    tank.m_movesLeft = 4;
}

// The 400th trial's end decides and fires; the search ends one trial short of it.
void computerSearchTurn(benchmark::State& state)
{
    uint32_t seed = 0;
    for (auto _ : state)
    {
        seedComputerRandom(seed++ % 8);
        startComputerTurn(computerCountedTrials(9));
        while (computerPlayer.trialsDone < kComputerTrials - 1)
            advanceComputerSearch();
        benchmark::DoNotOptimize(computerPlayer.bestDistance);
    }
}

} // namespace

int main(int argc, char** argv)
{
    buildTrigTables();
    stepSeconds = 0.004;
    makeField();
    placeTank(150);
    placeTank(650);
    currentTankIndex = 0;

    RatioReporter reporter;
    runInRounds(argc, argv, {{"computer_search_turn", computerSearchTurn}}, reporter);
    double median = 0, lowest = 0, highest = 0;
    if (reporter.TimeOf("computer_search_turn", median, lowest, highest))
        std::printf("ratio computer_search_turn vs 2ms_call_budget: %.2f (%.2f-%.2f)\n",
                    median / kCallBudgetNs, lowest / kCallBudgetNs, highest / kCallBudgetNs);
    benchmark::Shutdown();
    freeAllTanks();
    terrain.m_dirtMask.Destroy();
    return 0;
}
