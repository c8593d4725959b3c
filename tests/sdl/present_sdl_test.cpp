// The back buffer presented through the real window layer under SDL's dummy video driver.
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/dirtygrid.h"
#include "platform/display.h"
#include "platform/os/sdl/sdlwindow.h"
#include "platform/os/sdl/translate.h"
#include "platform/shell.h"
#include "tests/support/display_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class PresentSdlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shellState = ShellState{};
        cpConfig = CpConfig{};
        ASSERT_EQ(startTestDisplay(0, 0), 1);
        ASSERT_NE(os::sdlWindow(), nullptr);
    }
    void TearDown() override
    {
        bbuf.Destroy();
        presentGrid.Free();
        os::destroyWindow();
    }

    static uint32_t surfacePixel(int x, int y)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(os::sdlWindow());
        uint32_t value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
        return value & 0xFFFFFF;
    }

    static void fillBuffer(uint32_t colour)
    {
        LockInfo lock;
        ASSERT_EQ(bbuf.Lock(lock), 1);
        for (int y = 0; y < lock.height; ++y)
            for (int x = 0; x < lock.width; ++x)
                std::memcpy(lock.pixels + y * lock.pitch + x * 4, &colour, 4);
        bbuf.Unlock();
    }

    TestHome home{"present"};
};

} // namespace

TEST_F(PresentSdlTest, OnlyThePresentedRectanglesChangeOnTheWindow)
{
    SDL_Surface* surface = SDL_GetWindowSurface(os::sdlWindow());
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, 800);
    ASSERT_EQ(SDL_BYTESPERPIXEL(surface->format->format), 4);
    fillBuffer(0x00102030);
    ASSERT_EQ(bbuf.Present(0, 1), 1);
    EXPECT_EQ(surfacePixel(0, 0), 0x102030u);
    EXPECT_EQ(surfacePixel(799, 599), 0x102030u);

    // Two rectangles in two present cells: (60, 70) 10x5 and the one around (420, 333).
    fillBuffer(0x00A0B0C0);
    presentGrid.AddRect(60, 70, 10, 5);
    presentGrid.AddRect(420, 333, 3, 3);
    ASSERT_EQ(bbuf.Present(kPresentReported, 0), 1);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
        {
            const bool inside = (x >= 60 && x < 70 && y >= 70 && y < 75) ||
                                (x >= 420 && x < 423 && y >= 333 && y < 336);
            const uint32_t expected = inside ? 0xA0B0C0u : 0x102030u;
            if (surfacePixel(x, y) != expected)
            {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                              << surfacePixel(x, y);
                return;
            }
        }
}

TEST_F(PresentSdlTest, PresentWhileLockedKeepsTheRectanglesForTheNextOne)
{
    fillBuffer(0);
    ASSERT_EQ(bbuf.Present(0, 1), 1);
    fillBuffer(0x00FFFFFF);
    presentGrid.AddRect(5, 5, 2, 2);
    LockInfo lock;
    ASSERT_EQ(bbuf.Lock(lock), 1);
    EXPECT_EQ(bbuf.Present(kPresentReported, 0), 0);
    EXPECT_EQ(surfacePixel(5, 5), 0u);
    bbuf.Unlock();
    ASSERT_EQ(bbuf.Present(kPresentReported, 0), 1);
    EXPECT_EQ(surfacePixel(5, 5), 0xFFFFFFu);
    EXPECT_EQ(surfacePixel(7, 7), 0u);
}

TEST_F(PresentSdlTest, TheDummyDisplayOffersNo800x600ModeSoFullScreenStaysAWindow)
{
    cpConfig.fullscreen = 1;
    cpConfig.desktopResolution = 0;
    setDisplay();
    EXPECT_EQ(cpConfig.fullscreen, 0);
    EXPECT_EQ(bbuf.fullscreenActive, 0);
}

TEST(SdlPixelFormats, EachDepthHasItsFormat)
{
    const struct
    {
        int bits;
        Uint32 format;
    } cases[] = {{8, SDL_PIXELFORMAT_INDEX8},   {16, SDL_PIXELFORMAT_RGB555},
                 {24, SDL_PIXELFORMAT_BGR24},   {32, SDL_PIXELFORMAT_ARGB8888},
                 {15, SDL_PIXELFORMAT_UNKNOWN}, {0, SDL_PIXELFORMAT_UNKNOWN}};
    for (const auto& c : cases)
        EXPECT_EQ(os::sdlPixelFormatForDepth(c.bits), c.format) << c.bits;
    // The masks of the game's formats are SDL's.
    Uint32 r, g, b, a;
    int bpp;
    ASSERT_TRUE(SDL_PixelFormatEnumToMasks(SDL_PIXELFORMAT_RGB555, &bpp, &r, &g, &b, &a));
    EXPECT_EQ(r, 0x7C00u);
    EXPECT_EQ(g, 0x3E0u);
    EXPECT_EQ(b, 0x1Fu);
    ASSERT_TRUE(SDL_PixelFormatEnumToMasks(SDL_PIXELFORMAT_ARGB8888, &bpp, &r, &g, &b, &a));
    EXPECT_EQ(r, 0xFF0000u);
    EXPECT_EQ(a, 0xFF000000u);
}
