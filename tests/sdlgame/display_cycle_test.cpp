// The game's frame through the real window layer (SDL's dummy video driver) across display
// switches: every switch redraws everything, so the frame is on the window again afterwards.
#include "engine/frame.h"
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/display.h"
#include "platform/os/sdl/sdlwindow.h"
#include "platform/shell.h"
#include "src/core/core.h"
#include "src/core/displayhooks.h"
#include "tests/support/display_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

uint32_t patternAt(int x, int y)
{
    return (uint32_t(x * 7 + y * 13) << 8) | (uint32_t(x ^ y) & 0xFF);
}

uint32_t surfacePixel(SDL_Surface* surface, int x, int y)
{
    uint32_t value = 0;
    std::memcpy(&value, static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
    return value & 0xFFFFFF;
}

// The first pixel of the game area (placed at x0, y0 on the window) that differs from the frame.
std::string firstDifference(int x0, int y0)
{
    SDL_Surface* surface = SDL_GetWindowSurface(os::sdlWindow());
    if (!surface || surface->w < x0 + 800 || surface->h < y0 + 600)
        return "the window surface is too small";
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (surfacePixel(surface, x0 + x, y0 + y) != (patternAt(x, y) & 0xFFFFFF))
                return "game pixel " + std::to_string(x) + "," + std::to_string(y);
    return "";
}

void runFrameEnd()
{
    ASSERT_TRUE(flushFrameToBackBuffer());
    presentFrame();
}

} // namespace

TEST(DisplayCycle, TheFrameIsOnTheWindowAfterWindowFullScreenWindow)
{
    const TestHome home("cycle");
    shellState = ShellState{};
    cpConfig = CpConfig{};
    ASSERT_EQ(startTestDisplay(0, 1), 1);
    currentPixelFormat = &screenPixelFormat;
    createFrameImages();
    installDisplayHooks();
    ASSERT_EQ(frameImage.format.bitsPerPixel, 32);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
        {
            const uint32_t value = patternAt(x, y);
            std::memcpy(frameImage.pixels + y * frameImage.pitch + x * 4, &value, 4);
        }
    runFrameEnd();
    EXPECT_EQ(firstDifference(0, 0), "");

    // Over the 1024x768 desktop the area is centred in black margins.
    switchFullscreen();
    ASSERT_EQ(bbuf.fullscreenActive, 1);
    runFrameEnd();
    EXPECT_EQ(firstDifference(112, 84), "");
    SDL_Surface* surface = SDL_GetWindowSurface(os::sdlWindow());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surfacePixel(surface, 0, 0), 0u);
    EXPECT_EQ(surfacePixel(surface, 111, 400), 0u);
    EXPECT_EQ(surfacePixel(surface, 1023, 767), 0u);

    switchFullscreen();
    ASSERT_EQ(bbuf.fullscreenActive, 0);
    runFrameEnd();
    EXPECT_EQ(firstDifference(0, 0), "");

    bbuf.Destroy();
    os::destroyWindow();
}
