// The game as a benchmark of the match needs it, on the real window layer under SDL's dummy
// drivers: the display with a private HOME, the game folder's banks, fonts, weapons, particle
// effects and common pictures, read as the program's start reads them.
#pragma once
#include "bench/bench_display.h"
#include "engine/effectsetup.h"
#include "engine/frame.h"
#include "platform/mathutil.h"
#include "platform/timer.h"
#include "src/battle/weaponfiles.h"
#include "src/core/core.h"
#include "src/core/startup.h"
#include "src/screens/common.h"
#include "src/settings/gameconfig.h"

#include <cstdlib>
#include <filesystem>

// The private HOME made for this run; empty when the display could not be set up.
inline std::filesystem::path startBenchMatch(const char* name)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("XDG_DATA_HOME");
    const std::filesystem::path home = startBenchDisplay(name);
    if (home.empty())
        return home;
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
    return home;
}
