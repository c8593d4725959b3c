// Plays matches between two computer players headless, on the null layer with the fake clock
// (matchrunner), or in a window in real time (matchrunner_window), and prints each match's
// figures; with --out it keeps each match's sync log and per-turn
// digest. Exit 0 when every match reached game over, 1 when a turn ran over its bound or a
// match did not end, 2 on bad arguments, 3 when the game's content is missing.
#include "tests/runner/headless_match.h"

#ifdef VARDUNE_RUNNER_WINDOW
#include "platform/os/clock.h"
#include "src/battle/bullet.h"
#include "src/battle/explosion.h"
#endif

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifndef VARDUNE_GAME_DIR
#define VARDUNE_GAME_DIR "."
#endif

namespace {

#ifdef VARDUNE_RUNNER_WINDOW
// The game in a real window in real time: each frame waits out its milliseconds on the clock,
// with the window's messages pumped, before the core runs it.
class WindowDriver
{
public:
    bool start(const std::filesystem::path& folder)
    {
        std::filesystem::current_path(folder);
        shellState.runAppInBackground = 1; // frames run without the input focus
        timer.Start();
        if (startTestDisplay(0, 0) != 1)
            return false;
        setWindowSize(shellState.winWidth, shellState.winHeight); // shows it, as the game does
        currentPixelFormat = &screenPixelFormat;
        createFrameImages();
        installDisplayHooks();
        lastFrameMs = elapsedMs();
        startSoundSystem();
        resetInput();
        requestedScene = SCENE_TRAILER;
        currentScene = -1;
        startGame();
        m_started = true;
        return true;
    }
    void stop()
    {
        if (!m_started)
            return;
        m_started = false;
        terminateGame();
        killSoundSystem();
    }
    bool enter(const MatchSetup& setup)
    {
        requestSetUpMatch(setup);
        for (int n = 0; n < 2000; ++n)
        {
            if (currentScene == SCENE_GAME && !transitionRunning)
                return true;
            frame(16);
        }
        return false;
    }
    void frame(int ms)
    {
        const uint32_t start = elapsedMs();
        do
        {
            pump();
            os::sleepMs(1);
        } while (elapsedMs() - start < uint32_t(ms));
        runGameFrame();
    }
    // The last frame stays on the screen for `ms` while nothing steps.
    void hold(uint32_t ms)
    {
        const uint32_t start = elapsedMs();
        while (elapsedMs() - start < ms)
        {
            pump();
            os::sleepMs(10);
        }
    }

private:
    bool m_started = false;
};
using RunnerDriver = WindowDriver;

// --hold-at shot,explosion: the first frame that draws a bullet, and the first with an
// explosion grown whole, printed and held on the screen.
struct Holds
{
    bool shot = false;
    bool explosion = false;
};

bool parseHolds(const std::vector<std::string>& words, Holds& holds)
{
    for (const std::string& list : words)
    {
        size_t from = 0;
        while (from <= list.size())
        {
            const size_t comma = std::min(list.find(',', from), list.size());
            const std::string word = list.substr(from, comma - from);
            if (word == "shot")
                holds.shot = true;
            else if (word == "explosion")
                holds.explosion = true;
            else
                return false;
            from = comma + 1;
        }
    }
    return true;
}

// The first dirt row of a column from the top, the height when it has none.
int32_t surfaceRow(int32_t column)
{
    int32_t row = 0;
    while (row < terrain.m_height && !terrain.ClampedMask(column, row))
        ++row;
    return row;
}

void holdWhereDrawn(WindowDriver& driver, Holds& holds)
{
    if (holds.shot && !bullets.empty())
    {
        holds.shot = false;
        const Bullet& bullet = bullets.front();
        const int32_t x = truncateToInt32(bullet.x), y = truncateToInt32(bullet.y);
        std::printf("hold shot: bullet at %d %d", x, y);
        for (auto* node = tanks.head; node; node = node->next)
            std::printf("; tank %d at %d %d colour %d", node->element.m_index,
                        truncateToInt32(node->element.x), truncateToInt32(node->element.y),
                        node->element.m_colour);
        // A column away from the tanks and the bullet, for the ground and the sky.
        int32_t column = 100;
        const auto clear = [x](int32_t c)
        {
            if (std::abs(c - x) < 40)
                return false;
            for (auto* node = tanks.head; node; node = node->next)
                if (std::abs(c - truncateToInt32(node->element.x)) < 40)
                    return false;
            return true;
        };
        while (column < 700 && !clear(column))
            column += 20;
        std::printf("; surface at column %d row %d\n", column, surfaceRow(column));
        std::fflush(stdout);
        driver.hold(3000);
    }
    // An explosion starts as a point: it is held once its rings are all drawn.
    if (holds.explosion && !explosions.empty() &&
        explosions.front()->drawIndex == explosions.front()->drawEnd)
    {
        holds.explosion = false;
        const Explosion& explosion = *explosions.front();
        std::printf("hold explosion: at %d %d radius %d\n", truncateToInt32(explosion.x),
                    truncateToInt32(explosion.y), explosion.def.radius);
        std::fflush(stdout);
        driver.hold(3000);
    }
}
#else
using RunnerDriver = MatchDriver;
#endif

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
    std::vector<std::string> holdWords;
#ifdef VARDUNE_RUNNER_WINDOW
    Holds holds;
    const bool parsed = parseRunnerArguments(argc, argv, options, error, &holdWords) &&
                        (parseHolds(holdWords, holds) || (error = "bad --hold-at", false));
#else
    const bool parsed = parseRunnerArguments(argc, argv, options, error);
#endif
    if (!parsed)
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

    RunnerDriver driver;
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
#ifdef VARDUNE_RUNNER_WINDOW
        const MatchResult r = playComputerMatch(driver, options, seed, digest,
                                                [&] { holdWhereDrawn(driver, holds); });
#else
        const MatchResult r = playComputerMatch(driver, options, seed, digest);
#endif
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
