// A frame of the match on the real window layer under SDL's dummy video driver: its update over
// 16 ms (four steps), its draw and the present, from a fixed seed, while a big blast digs the
// ground beside a tank with confetti in the air and the loosened dirt falling; and the first
// frame after the match's set-up, which presents the whole screen. Their peer is the 16.7 ms a
// frame has at 60 Hz.
#include "bench/bench_display.h"
#include "bench/ratio_reporter.h"
#include "engine/effectsetup.h"
#include "engine/emitters.h"
#include "engine/frame.h"
#include "engine/particles.h"
#include "platform/mathutil.h"
#include "platform/timer.h"
#include "src/battle/dirtfall.h"
#include "src/battle/explosion.h"
#include "src/battle/netrandom.h"
#include "src/battle/tank.h"
#include "src/battle/triggerrun.h"
#include "src/battle/weaponcatalogue.h"
#include "src/battle/weaponfiles.h"
#include "src/core/core.h"
#include "src/core/scenes.h"
#include "src/core/startup.h"
#include "src/screens/common.h"
#include "src/screens/match.h"
#include "src/settings/gameconfig.h"
#include "src/settings/players.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Times single frames with its own clock, because a benchmark iteration also holds the match's
// set-up, its settling and its end. Each case enters a freshly seeded match per iteration, gathers
// frame times and adds their median to frameTimes, once per round. main loads the art, fonts,
// weapons and effects once for all rounds and prints from frameTimes at the end, so the reporter's
// own times are not used for the ratios.
constexpr double kFrameBudgetNs = 1e9 / 60.0;
constexpr int kFrameMs = 16;
constexpr uint32_t kSeed = 20261219;
constexpr int kBlastFrames = 20;

std::map<std::string, std::vector<double>> frameTimes; // per case, one figure per round

// The frame's length is put into frameTimeMs by hand, so the game moves on by 16 ms however long
// the frame takes to compute. The time returned is in nanoseconds.
double timedFrame()
{
    const auto start = std::chrono::steady_clock::now();
    frameTimeMs = kFrameMs;
    gameUpdate();
    gameDraw();
    presentFrame();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

void untimedFrames(int count)
{
    for (int n = 0; n < count; ++n)
    {
        frameTimeMs = kFrameMs;
        gameUpdate();
        gameDraw();
        presentFrame();
    }
}

// Both generators are seeded before gameInitialize, so whatever the set-up draws from them repeats
// in each match.
void enterMatch()
{
    gameMode = MODE_TWO_PLAYERS;
    netRandomState = kSeed;
    seedRandom(kSeed);
    resetPlayers();
    gameInitialize();
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. An even
// count averages the middle two: 1, 2, 4, 9 gives 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void firstFrame(benchmark::State& state)
{
    std::vector<double> frames;
    for (auto _ : state)
    {
        enterMatch();
        // Only this frame is timed; entering and ending the match stay outside the figure.
        frames.push_back(timedFrame());
        gameTerminate();
    }
    frameTimes["match_first_frame"].push_back(median(frames));
}

void blastFrame(benchmark::State& state)
{
    std::vector<double> frames;
    for (auto _ : state)
    {
        enterMatch();
        // That is 60 * 16 = 960 ms of game time, left out of the figures.
        untimedFrames(60); // the tanks settle
        const Tank& tank = *tankByIndex(0);
        launchTrigger("HeavyBoom", tank.x + 40.0, tank.y, 270.0, 20.0, 0.0, 0.0, 0);
        for (int n = 0; n < 8; ++n)
            createEmitter(gravParticles, tank.x + 40.0, tank.y - 40.0, 0.5,
                          n % 2 ? "confetti1" : "confetti2");
        // Each flag stays set once its effect has been seen, since the three need not be active in
        // the same frame. They are read between timed frames and add nothing to the figures.
        bool blast = false, falling = false, confetti = false;
        for (int n = 0; n < kBlastFrames; ++n)
        {
            frames.push_back(timedFrame());
            blast = blast || anyExplosionActive();
            falling = falling || anyDirtFalling();
            // An m_first of -1 means that the pool has no live particle.
            confetti = confetti || gravParticles.m_first != -1;
        }
        // Without all three effects the median would describe a lighter frame than the one meant.
        if (!blast || !falling || !confetti)
            state.SkipWithError("the frames missed the blast, the falling dirt or the confetti");
        gameTerminate();
    }
    frameTimes["match_frame"].push_back(median(frames));
}

} // namespace

int main(int argc, char** argv)
{
    // SDL reads its driver names from the environment when it starts, so these come before the
    // display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("XDG_DATA_HOME");
    const std::filesystem::path home = startBenchDisplay("match");
    if (home.empty())
        return 1;
    std::filesystem::current_path(VARDUNE_GAME_DIR);
    timer.Start();
    currentPixelFormat = &screenPixelFormat;
    buildTrigTables();
    createFrameImages();
    loadArtBanks();
    buildArtSpanLists();
    bindFonts();
    loadWeapons();
    resetGameConfig();
    setUpParticleEffects(nullptr, 0);
    loadCommonGfx();

    RatioReporter reporter;
    runInRounds(argc, argv, {{"match_frame", blastFrame}, {"match_first_frame", firstFrame}},
                reporter);
    // A case that did not run has no entry and prints no line. After sorting, front and back are
    // the fastest and slowest rounds; a median of 8e6 ns prints as 0.48 of the budget.
    for (auto& [name, times] : frameTimes)
    {
        std::sort(times.begin(), times.end());
        std::printf("ratio %s vs 60hz_budget: %.2f (%.2f-%.2f)\n", name.c_str(),
                    median(times) / kFrameBudgetNs, times.front() / kFrameBudgetNs,
                    times.back() / kFrameBudgetNs);
    }
    benchmark::Shutdown();
    killCommonGfx();
    std::filesystem::remove_all(home);
    return 0;
}
