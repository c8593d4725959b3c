// Whole computer matches played headless on the null layer with our weapon set, beside the
// real time they stand for: simulated seconds per wall second, with the sync log off and on.
#include "bench/ratio_reporter.h"
#include "tests/runner/headless_match.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Plays one seeded match between computer players of levels 4 and 7 per iteration, on a driver
// that main starts once and both cases share. Each case leaves its match's simulated length in
// simulatedSeconds, and main divides that by the measured times once the rounds are over.
constexpr uint32_t kSeed = 21;
MatchDriver* driver = nullptr;
double simulatedSeconds[2] = {};

void playMatches(benchmark::State& state, bool syncLog)
{
    RunnerOptions options;
    options.levels[0] = 4;
    options.levels[1] = 7;
    options.draw = false;
    options.syncLog = syncLog;
    for (auto _ : state)
    {
        const MatchResult result = playComputerMatch(*driver, options, kSeed, nullptr);
        if (!result.gameOver)
            state.SkipWithError("the match did not end");
        // The flag is the index, 0 without the log and 1 with it; each iteration overwrites the
        // figure, so the last match's length is the one printed.
        simulatedSeconds[syncLog] = result.simulatedSeconds;
    }
}

void headlessMatch(benchmark::State& state)
{
    playMatches(state, false);
}

void headlessMatchSyncLog(benchmark::State& state)
{
    playMatches(state, true);
}

void printRealTimeRatio(const RatioReporter& reporter, const char* name, double simulated)
{
    double median = 0, lowest = 0, highest = 0;
    // Times are in nanoseconds, hence the 1e9: 600 simulated seconds in a median of 2e8 ns give
    // 3000. The slowest time gives the lowest ratio, so highest comes first in the range. A name
    // without times prints nothing.
    if (reporter.TimeOf(name, median, lowest, highest))
        std::printf("ratio %s vs real_time: %.0f (%.0f-%.0f)\n", name, simulated * 1e9 / median,
                    simulated * 1e9 / highest, simulated * 1e9 / lowest);
}

} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const fs::path user = fs::temp_directory_path() / "vardune-match-bench";
    fs::create_directories(user);
    // Set before the driver starts, so that user data looked up through this variable lands in the
    // temporary folder.
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    MatchDriver matchDriver;
    if (!matchDriver.start(VARDUNE_GAME_DIR))
    {
        std::fprintf(stderr, "the game in %s could not be started\n", VARDUNE_GAME_DIR);
        return 3;
    }
    driver = &matchDriver;

    RatioReporter reporter;
    runInRounds(
        argc, argv,
        {{"headless_match", headlessMatch}, {"headless_match_synclog", headlessMatchSyncLog}},
        reporter);
    printRealTimeRatio(reporter, "headless_match", simulatedSeconds[0]);
    printRealTimeRatio(reporter, "headless_match_synclog", simulatedSeconds[1]);
    benchmark::Shutdown();
    // The driver stops before its user folder is deleted.
    matchDriver.stop();
    fs::remove_all(user);
    return 0;
}
