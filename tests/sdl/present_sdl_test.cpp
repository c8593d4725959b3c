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
#include <vector>

namespace {

// Fills the back buffer, presents it and reads the window's surface back to see which pixels
// changed. The fixture opens a display before each of its tests, and the tests share the globals
// bbuf, presentGrid and cpConfig, so SetUp resets the settings and TearDown empties the rest. The
// usual order is to fill under a lock, unlock, report rectangles to presentGrid, then call Present
// and compare pixels. One test bypasses the back buffer and checks os::presentRects against SDL's
// own blits, and the pixel format test needs no window at all.
class PresentSdlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shellState = ShellState{};
        cpConfig = CpConfig{};
        // A failed assertion here makes gtest skip the test body, so the tests can use the window
        // without checking it again.
        ASSERT_EQ(startTestDisplay(0, 0), 1);
        ASSERT_NE(os::sdlWindow(), nullptr);
    }
    void TearDown() override
    {
        // These are globals that outlive the fixture object, so a rectangle left in the grid would
        // show up in the next test's present.
        bbuf.Destroy();
        presentGrid.Free();
        os::destroyWindow();
    }

    // Reads one window pixel as 0xRRGGBB. The top byte is masked off because it carries no colour
    // in a 32-bit XRGB pixel. The surface is asked for on every call, since SDL may replace it
    // when the window changes, and rows are stepped by pitch because they may be padded. Four
    // bytes per pixel are assumed.
    static uint32_t surfacePixel(int x, int y)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(os::sdlWindow());
        uint32_t value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
        return value & 0xFFFFFF;
    }

    // Paints the whole back buffer with one 0x00RRGGBB colour and leaves the window untouched
    // until a Present. The lock has to be released here, because Present returns 0 while it is
    // held. A failed assertion leaves only this helper, not the calling test.
    static void fillBuffer(uint32_t colour)
    {
        LockInfo lock;
        ASSERT_EQ(bbuf.Lock(lock), 1);
        for (int y = 0; y < lock.height; ++y)
            for (int x = 0; x < lock.width; ++x)
                std::memcpy(lock.pixels + y * lock.pitch + x * 4, &colour, 4);
        bbuf.Unlock();
    }

    // As a member it is built before SetUp starts the display and destroyed after TearDown has
    // closed it.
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
    // Gives the whole window a known colour without any reported rectangle; the two opposite
    // corners stand for the full area.
    ASSERT_EQ(bbuf.Present(0, 1), 1);
    EXPECT_EQ(surfacePixel(0, 0), 0x102030u);
    EXPECT_EQ(surfacePixel(799, 599), 0x102030u);

    // Two rectangles in two present cells: (60, 70) 10x5 and the one around (420, 333).
    fillBuffer(0x00A0B0C0);
    presentGrid.AddRect(60, 70, 10, 5);
    presentGrid.AddRect(420, 333, 3, 3);
    ASSERT_EQ(bbuf.Present(kPresentReported, 0), 1);
    // The whole buffer now holds the new colour, so a pixel outside the rectangles that still
    // shows the old one was not copied. The edges are half-open: x = 60 with width 10 covers 60 to
    // 69.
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
                // Stops at the first wrong pixel, as a broken present could otherwise report up to
                // 480000 failures.
                return;
            }
        }
}

// Blocks that hang off either surface, abut (and are joined) or are scaled land where SDL's own
// blits put them, and only there.
TEST_F(PresentSdlTest, BlocksLandWhereSdlsBlitsPutThem)
{
    SDL_Surface* window = SDL_GetWindowSurface(os::sdlWindow());
    ASSERT_NE(window, nullptr);
    // The 16 spare bytes make a row 1216 bytes instead of 1200, so code that steps by width rather
    // than pitch would read skewed rows.
    const int w = 300, h = 200, pitch = w * 4 + 16;
    std::vector<uint8_t> pixels(size_t(pitch) * h);
    // i * 7 alone repeats every 256 bytes; the slower i / 977 term breaks that up, so a block
    // copied from the wrong place is unlikely to match.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 + i / 977);
    // SDL wraps this memory without copying it, so the vector has to outlive the surface.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, pitch,
                                                             SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface* expected =
        SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32, window->format->format);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(expected, nullptr);
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    // Clipping one side must shift the other: the first block loses 5 columns and 3 rows, so it
    // lands at (15, 13) as 35x17. The third starts 12 pixels left of the window, so it shows 18
    // columns taken from source x = 22.
    const std::vector<os::PresentRect> blocks = {
        {-5, -3, 40, 20, 10, 10, 40, 20},     // off the source's corner
        {280, 190, 50, 30, 100, 100, 50, 30}, // off the source's far corner
        {10, 50, 30, 7, -12, 50, 30, 7},      // off the window's left
        {100, 100, 64, 40, 780, 580, 64, 40}, // off the window's far corner
        {0, 120, 50, 10, 200, 300, 50, 10},   // three that join into one strip...
        {50, 120, 50, 10, 250, 300, 50, 10},  //
        {100, 120, 70, 10, 300, 300, 70, 10}, //
        {0, 130, 170, 12, 200, 310, 170, 12}, // ...and the strip below it
        {20, 20, 10, 10, 500, 400, 25, 15},   // scaled
        {0, 0, 0, 5, 0, 0, 0, 5},             // empty
    };
    // Both start out black, so a stray pixel drawn outside the blocks shows up as a difference.
    SDL_FillRect(window, nullptr, 0);
    SDL_FillRect(expected, nullptr, 0);
    for (const os::PresentRect& r : blocks)
    {
        // The reference skips the empty block, but presentRects still receives it and must draw
        // nothing for it.
        if (r.srcWidth <= 0 || r.dstWidth <= 0)
            continue;
        SDL_Rect part{r.srcX, r.srcY, r.srcWidth, r.srcHeight};
        // SDL writes the clipped rectangle back into its destination argument, hence the local
        // copy.
        SDL_Rect to{r.dstX, r.dstY, r.dstWidth, r.dstHeight};
        if (r.srcWidth != r.dstWidth || r.srcHeight != r.dstHeight)
            SDL_BlitScaled(source, &part, expected, &to);
        else
            SDL_BlitSurface(source, &part, expected, &to);
    }
    ASSERT_TRUE(os::presentRects({pixels.data(), pitch, w, h, 32, nullptr}, blocks.data(),
                                 int(blocks.size())));
    // Compared row by row because the two surfaces may have different pitches, and padding bytes
    // don't count.
    for (int y = 0; y < window->h; ++y)
        ASSERT_EQ(std::memcmp(static_cast<uint8_t*>(window->pixels) + y * window->pitch,
                              static_cast<uint8_t*>(expected->pixels) + y * expected->pitch,
                              size_t(window->w) * 4),
                  0)
            << "row " << y;
    SDL_FreeSurface(expected);
    SDL_FreeSurface(source);
}

TEST_F(PresentSdlTest, PresentWhileLockedKeepsTheRectanglesForTheNextOne)
{
    fillBuffer(0);
    ASSERT_EQ(bbuf.Present(0, 1), 1);
    fillBuffer(0x00FFFFFF);
    presentGrid.AddRect(5, 5, 2, 2);
    LockInfo lock;
    ASSERT_EQ(bbuf.Lock(lock), 1);
    // The refused call must leave both the window and the reported rectangles as they were.
    EXPECT_EQ(bbuf.Present(kPresentReported, 0), 0);
    EXPECT_EQ(surfacePixel(5, 5), 0u);
    bbuf.Unlock();
    // No rectangle is added again, so the white pixel can only come from the one kept. It covers 5
    // and 6 on both axes, which leaves (7, 7) black.
    ASSERT_EQ(bbuf.Present(kPresentReported, 0), 1);
    EXPECT_EQ(surfacePixel(5, 5), 0xFFFFFFu);
    EXPECT_EQ(surfacePixel(7, 7), 0u);
}

TEST_F(PresentSdlTest, TheDummyDisplayOffersNo800x600ModeSoFullScreenStaysAWindow)
{
    cpConfig.fullscreen = 1;
    cpConfig.desktopResolution = 0;
    setDisplay();
    // The fallback has to reach the setting as well as the buffer's own flag.
    EXPECT_EQ(cpConfig.fullscreen, 0);
    EXPECT_EQ(bbuf.fullscreenActive, 0);
}

TEST(SdlPixelFormats, EachDepthHasItsFormat)
{
    // Depth 16 means five bits per channel, not 5-6-5, and 15 is not accepted as another name for
    // it.
    const struct
    {
        int bits;
        Uint32 format;
    } cases[] = {{8, SDL_PIXELFORMAT_INDEX8},   {16, SDL_PIXELFORMAT_RGB555},
                 {24, SDL_PIXELFORMAT_BGR24},   {32, SDL_PIXELFORMAT_XRGB8888},
                 {15, SDL_PIXELFORMAT_UNKNOWN}, {0, SDL_PIXELFORMAT_UNKNOWN}};
    for (const auto& c : cases)
        EXPECT_EQ(os::sdlPixelFormatForDepth(c.bits), c.format) << c.bits;
    // The masks of the game's formats are SDL's.
    Uint32 r, g, b, a;
    int bpp;
    // Five bits each: red in bits 10 to 14 (0x7C00), green in 5 to 9 (0x3E0), blue in 0 to 4
    // (0x1F).
    ASSERT_TRUE(SDL_PixelFormatEnumToMasks(SDL_PIXELFORMAT_RGB555, &bpp, &r, &g, &b, &a));
    EXPECT_EQ(r, 0x7C00u);
    EXPECT_EQ(g, 0x3E0u);
    EXPECT_EQ(b, 0x1Fu);
    ASSERT_TRUE(SDL_PixelFormatEnumToMasks(SDL_PIXELFORMAT_XRGB8888, &bpp, &r, &g, &b, &a));
    EXPECT_EQ(r, 0xFF0000u);
    EXPECT_EQ(a, 0u);
}
