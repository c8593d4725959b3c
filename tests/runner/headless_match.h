// Matches between two computer players played to their end through the game's own frames on
// the null layer with the fake clock: the arguments of the runner, one match with its
// figures, its kept sync log and its per-turn digest. The runner and the bench share it.
#pragma once
#include "platform/mathutil.h"
#include "src/battle/common.h"
#include "src/battle/partkinds.h"
#include "src/battle/synclog.h"
#include "src/battle/tank.h"
#include "src/battle/weaponcatalogue.h"
#include "src/screens/computerplayer.h"
#include "src/settings/gamesettings.h"
#include "tests/support/match_driver.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

struct RunnerOptions
{
    uint32_t seed = 1;
    int levels[2] = {0, 0};
    int matches = 1;
    std::string out;           // each match's files; none when empty
    std::string settings;      // a settings file read before each match
    std::string game;          // the game folder
    bool dealtWeapons = false; // ten each dealt from the seed, else every weapon
    int frameMs = 16;          // 0: a seeded sequence of 1 to 250 ms
    bool draw = true;
    bool syncLog = true;
    int64_t turnBound = 30000; // steps
};

struct MatchResult
{
    int64_t steps = 0;
    double simulatedSeconds = 0;
    double wallSeconds = 0;
    int turns = 0;
    int scores[2] = {};
    int winner = -1;
    int64_t longestTurn = 0;
    bool gameOver = false;
    bool stuck = false; // a turn ran over its bound
};

// A small generator of the runner's own for the frame sequence and the dealt weapons.
struct RunnerRandom
{
    uint64_t state;
    int32_t next(int32_t n)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return int32_t((state >> 33) % uint64_t(n));
    }
};

inline bool parseNumber(const char* text, long long low, long long high, long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && value >= low && value <= high;
}

inline bool parseOnOff(const char* text, bool& value)
{
    if (std::strcmp(text, "on") == 0 || std::strcmp(text, "off") == 0)
    {
        value = text[1] == 'n';
        return true;
    }
    return false;
}

// The runner's arguments; false with a message on a bad one.
inline bool parseRunnerArguments(int argc, char** argv, RunnerOptions& options, std::string& error,
                                 std::vector<std::string>* extra = nullptr)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (extra && name == "--hold-at" && i + 1 < argc)
        {
            extra->push_back(argv[++i]);
            continue;
        }
        if (i + 1 >= argc)
        {
            error = "missing value after " + name;
            return false;
        }
        const char* value = argv[++i];
        long long number = 0;
        bool ok = true;
        if (name == "--seed")
        {
            ok = parseNumber(value, 0, UINT32_MAX, number);
            options.seed = uint32_t(number);
        }
        else if (name == "--levels")
        {
            const char* comma = std::strchr(value, ',');
            long long second = 0;
            ok = comma && parseNumber(std::string(value, comma).c_str(), 0, 9, number) &&
                 parseNumber(comma + 1, 0, 9, second);
            options.levels[0] = int(number);
            options.levels[1] = int(second);
        }
        else if (name == "--matches")
        {
            ok = parseNumber(value, 1, 100000, number);
            options.matches = int(number);
        }
        else if (name == "--out")
            options.out = value;
        else if (name == "--settings")
            options.settings = value;
        else if (name == "--game")
            options.game = value;
        else if (name == "--weapons")
        {
            ok = std::strcmp(value, "all") == 0 || std::strcmp(value, "dealt") == 0;
            options.dealtWeapons = std::strcmp(value, "dealt") == 0;
        }
        else if (name == "--frames")
        {
            if (std::strcmp(value, "seeded") == 0)
                options.frameMs = 0;
            else
            {
                ok = parseNumber(value, 1, 1000, number);
                options.frameMs = int(number);
            }
        }
        else if (name == "--draw")
            ok = parseOnOff(value, options.draw);
        else if (name == "--synclog")
            ok = parseOnOff(value, options.syncLog);
        else if (name == "--turn-bound")
        {
            ok = parseNumber(value, 1, INT32_MAX, number);
            options.turnBound = number;
        }
        else
        {
            error = "unknown argument " + name;
            return false;
        }
        if (!ok)
        {
            error = "bad value \"" + std::string(value) + "\" for " + name;
            return false;
        }
    }
    return true;
}

inline const char* runnerUsage()
{
    return "usage: matchrunner [--seed N] [--levels A,B] [--matches N] [--out DIR]\n"
           "       [--settings FILE] [--game DIR] [--weapons all|dealt] [--frames MS|seeded]\n"
           "       [--draw on|off] [--synclog on|off] [--turn-bound STEPS]\n"
           "  levels 0-9 (shown 1-10); frames 1-1000 ms, or seeded 1-250 ms\n";
}

// The state both computers must agree on after a turn: the mask, the columns, the tanks'
// doubles bit for bit, the scores, the wind and the generator.
inline uint32_t matchStateDigest()
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto add = [&crc](const void* data, size_t size)
    { crc = crc32(crc, static_cast<const Bytef*>(data), uInt(size)); };
    if (terrain.m_dirtMask.pixels)
        for (int32_t y = 0; y < terrain.m_height; ++y)
            add(terrain.m_dirtMask.pixels + size_t(y) * size_t(terrain.m_dirtMask.pitch),
                size_t(terrain.m_width));
    // The columns' simulation fields; their repaint marks follow the drawing.
    for (const TerrainColumn& column : terrain.m_columns)
        for (const int32_t value : {column.Active, column.y, column.top, column.bottom})
            add(&value, sizeof value);
    for (auto* node = tanks.head; node; node = node->next)
    {
        const Tank& t = node->element;
        for (const double value : {t.x, t.y, t.m_vx, t.m_vy, t.m_bodyAngle, t.m_barrelAngle,
                                   t.m_power, t.m_centreX, t.m_centreY})
            add(&value, sizeof value);
        add(&t.mode, sizeof t.mode);
        add(&t.m_movesLeft, sizeof t.m_movesLeft);
    }
    for (const PlayerRecord& player : playerRecords)
        add(&player.score, sizeof player.score);
    add(&battleWind.wind, sizeof battleWind.wind);
    add(&netRandomState, sizeof netRandomState);
    return uint32_t(crc);
}

// Why a turn did not end: the phase, the kinds still running, the tanks and the computer.
inline void reportStuckTurn(FILE* to, int64_t steps)
{
    std::fprintf(to, "turn over its bound after %lld steps: phase %d", (long long)steps, gamePhase);
    std::fprintf(to, ", running:");
    for (const PartKindRow& row : partKindTable)
        if (row.anyActive && row.anyActive())
            std::fprintf(to, " %s", row.keyword);
    if (terrainFallingTest && terrainFallingTest())
        std::fprintf(to, " falling-dirt");
    std::fprintf(to, ", tanksStillMoving %d, shotInProgress %d", tanksStillMoving() ? 1 : 0,
                 shotInProgress);
    const ComputerPlayer& c = computerPlayer;
    std::fprintf(to,
                 ", computer: thinking %d trials %d/%d moved %d weapon %s best %.1f"
                 " wait %.3f started %d\n",
                 c.thinking, c.trialsDone, c.trials, c.moved, c.weapon ? c.weapon->name : "(none)",
                 c.bestDistance, computerWaitClock, computerTurnStarted);
}

inline MatchSetup computerMatchSetup(const RunnerOptions& options, uint32_t seed)
{
    MatchSetup setup;
    setup.mode = MODE_ONE_PLAYER;
    setup.seed = seed;
    RunnerRandom deal{seed};
    const int32_t weapons = enabledWeaponCount();
    const char* names[2] = {"LEFT CPU", "RIGHT CPU"};
    for (int n = 0; n < 2; ++n)
    {
        PlayerRecord& player = setup.players[n];
        std::snprintf(player.name, sizeof player.name, "%s", names[n]);
        player.colour = 2 + 3 * n;
        player.slotKind = SLOT_TAKEN;
        player.computer = 1;
        player.difficulty = options.levels[n];
        if (options.dealtWeapons && weapons > 0)
        {
            player.weaponCount = kWeaponSlotCount;
            for (int32_t& slot : player.weaponSlots)
                slot = deal.next(weapons);
        }
    }
    return setup;
}

// One match from `seed` played to game over (or to a turn over its bound) with `driver`
// started (the null layer's MatchDriver, or a window's with the same enter and frame). The
// digest file gets a line per turn; `afterFrame` runs after every frame.
template <class Driver>
MatchResult playComputerMatch(Driver& driver, const RunnerOptions& options, uint32_t seed,
                              FILE* digest, const std::function<void()>& afterFrame = {})
{
    MatchResult result;
    const auto wallStart = std::chrono::steady_clock::now();
    if (!options.settings.empty())
        loadGameSettings(options.settings.c_str(), catalogueSettingsWeapons());
    gameConfig.syncLogTxt = options.syncLog ? 1 : 0;
    gameConfig.logTxt = 0;
    seedRandom(seed);
    seedComputerRandom(seed);
    sceneTable[SCENE_GAME].draw = options.draw ? gameDraw : nullptr;
    // The next match enters the scene afresh, as the first did.
    if (currentScene == SCENE_GAME)
    {
        gameTerminate();
        currentScene = -1;
    }
    driver.enter(computerMatchSetup(options, seed));

    RunnerRandom frames{seed ^ 0x9E3779B9u};
    int32_t turnTank = currentTankIndex;
    int64_t turnSteps = 0;
    while (gamePhase != PHASE_GAME_OVER)
    {
        const int ms = options.frameMs > 0 ? options.frameMs : 1 + frames.next(250);
        const double before = stepAccumulator;
        driver.frame(ms);
        if (afterFrame)
            afterFrame();
        const int64_t steps =
            std::llround((before + frameTimeMs / 1000.0 - stepAccumulator) / 0.004);
        result.steps += steps;
        result.simulatedSeconds += frameTimeMs / 1000.0;
        turnSteps += steps;
        if (currentTankIndex != turnTank || gamePhase == PHASE_GAME_OVER)
        {
            ++result.turns;
            result.longestTurn = std::max(result.longestTurn, turnSteps);
            if (digest)
                std::fprintf(digest, "turn %d: %08x\n", result.turns, matchStateDigest());
            turnTank = currentTankIndex;
            turnSteps = 0;
        }
        else if (turnSteps > options.turnBound)
        {
            reportStuckTurn(stdout, turnSteps);
            result.stuck = true;
            break;
        }
    }
    result.longestTurn = std::max(result.longestTurn, turnSteps);
    result.gameOver = gamePhase == PHASE_GAME_OVER;
    result.scores[0] = playerRecords[0].score;
    result.scores[1] = playerRecords[1].score;
    result.winner = winner;
    flushSyncLogs();
    result.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return result;
}
