// The game as the player starts it, but entering a hot-seat match from a fixed seed at once,
// each player holding three Heavy Shells. It prints what a screenshot should show: once the
// tanks have settled, where the surface lies with the backdrop's colour above it and the rock's
// below, each tank's position and colour ramp and the quit box's Yes; when the first
// explosion's disc has been drawn, its centre, radius and colour, and then it holds that frame
// for 3 s. The program's own main, renamed.
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "platform/os/clock.h"
#include "src/battle/explosion.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/weaponcatalogue.h"
#include "src/screens/common.h"
#include "src/screens/match.h"
#include "tests/support/match_setup.h"

#define main programMain
#include "src/main/vardune.cpp"
#undef main

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kSeed = 20261219;
constexpr int kSettleFrames = 150;
constexpr uint32_t kHoldMs = 3000;

int matchFrames = 0;
bool explosionDrawn = false;
bool held = false;

void rgbOf(const Image& image, int32_t x, int32_t y, int rgb[3])
{
    uint32_t pixel = 0;
    std::memcpy(&pixel, image.pixels + int64_t(y) * image.pitch + int64_t(x) * 4, 4);
    rgb[0] = int(pixel >> 16 & 0xFF);
    rgb[1] = int(pixel >> 8 & 0xFF);
    rgb[2] = int(pixel & 0xFF);
}

int32_t surfaceRow(int32_t column)
{
    for (int32_t y = 0; y < terrain.m_height; ++y)
        if (terrain.m_dirtMask.pixels[int64_t(y) * terrain.m_dirtMask.pitch + column] != 0)
            return y;
    return terrain.m_height;
}

void printField()
{
    for (int32_t column : {300, 400, 500})
    {
        const int32_t surface = surfaceRow(column);
        int sky[3], rock[3];
        rgbOf(backdropImage, column, surface - 12, sky);
        rgbOf(terrain.m_image, column, surface + 12, rock);
        std::printf("surface %d %d backdrop %d %d %d rock %d %d %d\n", column, surface, sky[0],
                    sky[1], sky[2], rock[0], rock[1], rock[2]);
    }
    for (int32_t n = 0; n < 2; ++n)
    {
        const Tank& tank = *tankByIndex(n);
        const uint8_t* ramp = colourCodePalettes[tank.m_colour].paletteEntries;
        std::printf("tank %d %d %d ramp", n, int(tank.x), int(tank.y));
        for (int entry : {96, 160, 224, 255})
            std::printf(" %d %d %d", ramp[4 * entry], ramp[4 * entry + 1], ramp[4 * entry + 2]);
        std::printf("\n");
    }
    const Rect& yes = endGameBox.buttons[0].rect;
    std::printf("yes %d %d\n", (yes.left + yes.right) / 2, (yes.top + yes.bottom) / 2);
    std::printf("ready\n");
    std::fflush(stdout);
}

void runnerUpdate()
{
    if (explosionDrawn && !held)
    {
        held = true;
        os::sleepMs(kHoldMs);
        std::printf("released\n");
        std::fflush(stdout);
    }
    gameUpdate();
    if (++matchFrames == kSettleFrames)
        printField();
}

// The outermost disc an explosion has drawn, with its colour from the palette it draws in.
bool drawnDisc(const Explosion& e, int& radius, int rgb[3])
{
    for (int32_t i = e.count - 1; i >= 0; --i)
        if (e.rings[size_t(i)] != 0)
        {
            const uint8_t* entry = currentPalette + 4 * size_t(e.rings[size_t(i)] & 0xFF);
            radius = i;
            rgb[0] = entry[0];
            rgb[1] = entry[1];
            rgb[2] = entry[2];
            return !e.finished && !e.def.paletteImage && !e.def.paletteMaskImage;
        }
    return false;
}

void runnerDraw()
{
    gameDraw();
    if (explosionDrawn || explosions.empty())
        return;
    int radius = 0, rgb[3] = {};
    if (!drawnDisc(*explosions.front(), radius, rgb) || radius < 6)
        return;
    explosionDrawn = true;
    std::printf("explosion %d %d radius %d colour %d %d %d\n", int(explosions.front()->x),
                int(explosions.front()->y), radius, rgb[0], rgb[1], rgb[2]);
    std::fflush(stdout);
}

// The weapons are known once the game has loaded them: the Heavy Shell's place among the
// enabled ones goes into both records.
void runnerInitialize()
{
    int32_t heavyShell = 0;
    for (int32_t n = 0; n < enabledWeaponCount(); ++n)
        if (std::strcmp(enabledWeaponAt(n)->name, "Heavy Shell") == 0)
            heavyShell = n;
    const int32_t weapons[3] = {heavyShell, heavyShell, heavyShell};
    pendingMatchSetup = hotSeatSetup(kSeed, weapons, 3);
    initializeSetUpMatch();
}

} // namespace

int main(int argc, char** argv)
{
    requestSetUpMatch(hotSeatSetup(kSeed));
    sceneTable[SCENE_GAME].initialize = runnerInitialize;
    sceneTable[SCENE_GAME].update = runnerUpdate;
    sceneTable[SCENE_GAME].draw = runnerDraw;
    return programMain(argc, argv);
}
