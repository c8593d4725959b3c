// The slowest frame of a scripted visit to the title, to the menu's set-up and to the weapon
// shop, each frame 16 ms
// of steps, the draw and the present through the real window layer under SDL's dummy video
// driver; its peer is the 16.7 ms a frame has at 60 Hz.
#include "bench/ratio_reporter.h"
#include "engine/font.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/display.h"
#include "platform/shell.h"
#include "platform/timer.h"
#include "src/battle/weaponfiles.h"
#include "src/core/core.h"
#include "src/core/scenes.h"
#include "src/core/startup.h"
#include "src/screens/common.h"
#include "src/screens/menu.h"
#include "src/screens/shop.h"
#include "src/screens/title.h"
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

constexpr double kFrameBudgetNs = 1e9 / 60.0;
constexpr int kFrameMs = 16;

// Per case, the slowest frame of each benchmark run (one run per round).
std::map<std::string, std::vector<double>> slowestFrames;

// One frame as the core runs it for the scene: its update over 16 ms, its draw, the present.
double timedFrame(const SceneEntry& scene)
{
    const auto start = std::chrono::steady_clock::now();
    frameTimeMs = kFrameMs;
    scene.update();
    scene.draw();
    presentFrame();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

// From the moment the upper line arrives, while the logo bounces and the ring drops.
void titleFrame(benchmark::State& state)
{
    const SceneEntry& title = sceneTable[SCENE_TITLE];
    double worst = 0;
    for (auto _ : state)
    {
        titleInitialize();
        stepAccumulator = 0;
        while (!titleActive)
        {
            frameTimeMs = kFrameMs;
            title.update();
        }
        double slowest = 0;
        while (!titleLogoLanded)
            slowest = std::max(slowest, timedFrame(title));
        titleTerminate();
        worst = std::max(worst, slowest);
    }
    slowestFrames["title_frame"].push_back(worst);
}

// The fourteen set-up items flying in.
void menuFrame(benchmark::State& state)
{
    const SceneEntry& menu = sceneTable[SCENE_MENU];
    double worst = 0;
    for (auto _ : state)
    {
        menuInitialize();
        menuState = MENU_SETUP;
        openSetup();
        stepAccumulator = 0;
        double slowest = 0;
        while (!setupAllArrived)
            slowest = std::max(slowest, timedFrame(menu));
        menuTerminate();
        worst = std::max(worst, slowest);
    }
    slowestFrames["menu_frame"].push_back(worst);
}

// From the shop's start until the random button has arrived: the titles, then the 20 offers
// flying in while both ramps turn.
void shopFrame(benchmark::State& state)
{
    const SceneEntry& shop = sceneTable[SCENE_SHOP];
    double worst = 0;
    for (auto _ : state)
    {
        shopInitialize();
        stepAccumulator = 0;
        double slowest = 0;
        while (!pickingEnabled)
            slowest = std::max(slowest, timedFrame(shop));
        shopTerminate();
        worst = std::max(worst, slowest);
    }
    slowestFrames["shop_frame"].push_back(worst);
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "vardune-screens";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::filesystem::current_path(VARDUNE_GAME_DIR);
    timer.Start();
    shellState.gameWidth = shellState.winWidth = 800;
    shellState.gameHeight = shellState.winHeight = 600;
    shellState.gameDepth = 32;
    shellState.windowStyle = kWindowStyle;
    cpConfig.fullscreen = 0;
    cpConfig.wave = cpConfig.music = 0;
    enumerateDisplayList();
    if (!setupGraphicsMode())
    {
        std::fprintf(stderr, "screens bench: no display\n");
        return 1;
    }
    currentPixelFormat = &screenPixelFormat;
    createFrameImages();
    loadArtBanks();
    bindFonts();
    loadCommonGfx();
    resetGameConfig();
    resetPlayers();
    gameMode = MODE_TWO_PLAYERS;
    loadWeapons();

    // The table shows whole visits; the ratios take the slowest frame of each round's run.
    RatioReporter reporter;
    runInRounds(argc, argv,
                {{"title_frame", titleFrame}, {"menu_frame", menuFrame}, {"shop_frame", shopFrame}},
                reporter);
    for (auto& [name, frames] : slowestFrames)
    {
        std::sort(frames.begin(), frames.end());
        const double median = frames.size() % 2
                                  ? frames[frames.size() / 2]
                                  : (frames[frames.size() / 2 - 1] + frames[frames.size() / 2]) / 2;
        std::printf("ratio %s vs 60hz_budget: %.2f (%.2f-%.2f)\n", name.c_str(),
                    median / kFrameBudgetNs, frames.front() / kFrameBudgetNs,
                    frames.back() / kFrameBudgetNs);
    }
    benchmark::Shutdown();
    unloadWeapons();
    killCommonGfx();
    return 0;
}
