// Plays matches between two computer players headless, on the null layer with the fake clock,
// and prints each match's figures; with --out it keeps each match's sync log and per-turn
// digest. Exit 0 when every match reached game over, 1 when a turn ran over its bound or a
// match did not end, 2 on bad arguments, 3 when the game's content is missing.
#include "tests/runner/headless_match.h"

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef VARDUNE_GAME_DIR
#define VARDUNE_GAME_DIR "."
#endif

namespace {

bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

} // namespace

int main(int argc, char** argv)
{
    // The game must print and read its numbers alike under any locale the user has.
    std::setlocale(LC_ALL, "");
    RunnerOptions options;
    options.game = VARDUNE_GAME_DIR;
    std::string error;
    if (!parseRunnerArguments(argc, argv, options, error))
    {
        std::fprintf(stderr, "matchrunner: %s\n%s", error.c_str(), runnerUsage());
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path game = fs::absolute(options.game, ignored);
    if (!fs::is_directory(game / "weapdata"))
    {
        std::fprintf(stderr, "matchrunner: no weapon folder \"weapdata\" in %s\n",
                     game.string().c_str());
        return 3;
    }
    fs::path out;
    if (!options.out.empty())
    {
        out = fs::absolute(options.out, ignored);
        fs::create_directories(out, ignored);
    }
    // A user folder of its own: the game's settings, logs and score table stay apart.
    const fs::path user =
        out.empty() ? fs::temp_directory_path() /
                          ("matchrunner-" + std::to_string(options.seed) + "-" +
                           std::to_string(options.levels[0]) + std::to_string(options.levels[1]))
                    : out / "user";
    fs::create_directories(user, ignored);
    setenv("XDG_DATA_HOME", user.c_str(), 1);

    MatchDriver driver;
    if (!driver.start(game) || enabledWeaponCount() < 1)
    {
        std::fprintf(stderr, "matchrunner: the game's content in %s could not be loaded\n",
                     game.string().c_str());
        return 3;
    }

    int failures = 0;
    for (int n = 0; n < options.matches; ++n)
    {
        const uint32_t seed = options.seed + uint32_t(n);
        FILE* digest = nullptr;
        if (!out.empty())
            digest = std::fopen((out / ("match-" + std::to_string(n) + ".digest")).c_str(), "w");
        const MatchResult r = playComputerMatch(driver, options, seed, digest);
        if (digest)
            std::fclose(digest);
        if (!out.empty() && options.syncLog)
            copyFile(user / "Vardune Plenar" / "synclog.txt",
                     out / ("match-" + std::to_string(n) + ".log"));
        std::printf("match %d seed %u levels %d,%d: steps %lld simulated %.3f s wall %.3f s "
                    "turns %d scores %d %d winner %d longest turn %lld steps%s\n",
                    n, seed, options.levels[0], options.levels[1], (long long)r.steps,
                    r.simulatedSeconds, r.wallSeconds, r.turns, r.scores[0], r.scores[1], r.winner,
                    (long long)r.longestTurn, r.gameOver ? "" : " (no game over)");
        std::fflush(stdout);
        if (r.stuck || !r.gameOver)
        {
            ++failures;
            break;
        }
    }
    driver.stop();
    if (out.empty())
        fs::remove_all(user, ignored);
    return failures ? 1 : 0;
}
