// The graphics driver through the real window layer under SDL's dummy video driver: opened by
// the registry, its frames read back from the window surface.
#include "engine/h3ddirectx7.h"
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/dirtygrid.h"
#include "platform/display.h"
#include "platform/os/sdl/sdlwindow.h"
#include "platform/shell.h"
#include "tests/support/display_start.h"
#include "tests/support/driver_fixtures.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>

namespace {

// The window, driver registry and shell state are process-wide, so each test begins by resetting
// them and ends by tearing down what it opened, with the driver closed before the window it
// presents to.
class DriverSdlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shellState = ShellState{};
        cpConfig = CpConfig{};
        ASSERT_EQ(startTestDisplay(0, 0), 1);
        h3dDirectX7.ClearFields();
    }
    void TearDown() override
    {
        closeDriver();
        // A test may install a sink that lives on its own stack, so the global driver must not
        // carry that pointer into the next test.
        h3dDirectX7.SetPrimitiveSink(nullptr);
        bbuf.Destroy();
        presentGrid.Free();
        os::destroyWindow();
    }

    // Reads 4 bytes per pixel at the surface's own pitch and drops the top byte, so comparisons
    // cover colour only. The coordinates must lie inside the window.
    static uint32_t windowPixel(int x, int y)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(os::sdlWindow());
        uint32_t value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
        return value & 0xFFFFFF;
    }

    // As a member it is built before SetUp runs and outlives TearDown.
    TestHome home{"driver"};
};

} // namespace

TEST_F(DriverSdlTest, SelectedDriverPresentsItsFrameToTheWindow)
{
    ASSERT_EQ(selectDriver(), 1);
    ASSERT_EQ(driverRegistry.current, &h3dDirectX7);
    H3DDriver& driver = *driverRegistry.current;
    std::vector<uint32_t> texels = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    const int index = driver.CreateTexture(texels.data(), 2);
    ASSERT_EQ(index, 1);

    // This is 0x6699CC, which must match kBlendDestination because the blend results are checked
    // over it.
    driver.Clear(unit(102), unit(153), unit(204), 1);
    ASSERT_EQ(driver.BeginScene(), 1);
    driver.SetBlendMode(0);
    // The corners come in reverse order and both are inclusive: columns 50 to 100 and rows 80 to
    // 200 turn white.
    driver.FillRect(100, 200, 50, 80, 1, 1, 1, 1);
    const double red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1},
                 black[4] = {0, 0, 0, 1};
    // The colours go top-left, top-right, bottom-left, bottom-right, and the two triangles meet on
    // the diagonal from top-left to bottom-right. Pixel (300, 300) has its centre a quarter of the
    // way along it, giving 0.75 red and 0.25 black, 0xBF0000; (301, 300) takes 0.25 red, 0.5 green
    // and 0.25 black, 0x408000.
    driver.FillRectGradient(300, 300, 301, 301, red, green, blue, black);
    // Turned a quarter: the top-left texel goes to the top-right.
    driver.SetFilterMode(1);
    // Centred on (20, 20), the texture covers columns and rows 19 and 20.
    ASSERT_EQ(driver.DrawTexture(index, 0, 0, 2, 2, 20, 20, 90, 1, 1, 1, 1, 1, 1), 1);
    for (const BlendCase& c : kBlendCases)
    {
        driver.SetBlendMode(c.mode);
        // Squares are two pixels wide and four apart, so each mode blends over untouched
        // background: mode 1 covers columns 404 and 405.
        const int x = 400 + 4 * c.mode;
        driver.FillRect(x, 10, x + 1, 11, kBlendSource[0], kBlendSource[1], kBlendSource[2],
                        kBlendSource[3]);
    }
    driver.EndScene();
    ASSERT_EQ(driver.Present(), 1);

    const uint32_t background = kBlendDestination & 0xFFFFFF;
    EXPECT_EQ(windowPixel(50, 80), 0xFFFFFFu);
    EXPECT_EQ(windowPixel(100, 200), 0xFFFFFFu);
    EXPECT_EQ(windowPixel(101, 200), background);
    EXPECT_EQ(windowPixel(50, 79), background);
    EXPECT_EQ(windowPixel(300, 300), 0xBF0000u);
    EXPECT_EQ(windowPixel(301, 301), 0x400000u);
    EXPECT_EQ(windowPixel(300, 301), 0x400080u);
    EXPECT_EQ(windowPixel(301, 300), 0x408000u);
    EXPECT_EQ(windowPixel(20, 19), 0x112233u);
    EXPECT_EQ(windowPixel(20, 20), 0x445566u);
    EXPECT_EQ(windowPixel(19, 20), 0xAABBCCu);
    EXPECT_EQ(windowPixel(19, 19), 0x778899u);
    EXPECT_EQ(windowPixel(21, 19), background);
    for (const BlendCase& c : kBlendCases)
        for (int y = 10; y <= 11; ++y)
            for (int x = 400 + 4 * c.mode; x <= 401 + 4 * c.mode; ++x)
                EXPECT_EQ(windowPixel(x, y), c.result & 0xFFFFFF) << "mode " << c.mode;
}

TEST_F(DriverSdlTest, DriverDisplayTakesTheTextureFormatAndLeavesOnTheWayBack)
{
    shellState.displayMode = 3;
    // Blanked so that the masks checked below can only come from setDisplay.
    screenPixelFormat = PixelFormat{};
    ASSERT_EQ(setDisplay(), 1);
    EXPECT_EQ(driverRegistry.current, &h3dDirectX7);
    EXPECT_EQ(screenPixelFormat.bitsPerPixel, 32);
    EXPECT_EQ(screenPixelFormat.alphaMask, 0xFF000000u);
    EXPECT_EQ(screenPixelFormat.redMask, 0x00FF0000u);
    ASSERT_EQ(setupGraphicsMode(), 1);
    EXPECT_EQ(shellState.displayMode, 2);
    EXPECT_EQ(driverRegistry.current, nullptr);
}

TEST_F(DriverSdlTest, DriverDisplayWithoutADriverEndsWithCode24)
{
    shellState.displayMode = 3;
    // The statement runs in a child process, so emptying the registry there leaves this process's
    // drivers registered.
    EXPECT_EXIT(
        {
            driverRegistry.count = 0;
            setDisplay();
        },
        ::testing::ExitedWithCode(kDriverSelectFailedExit),
        "Screen Setup Failed: 800x600 32bit screen could not be opened");
}

TEST_F(DriverSdlTest, ATextureThatCannotBeLockedEndsWithCode99)
{
    ASSERT_EQ(selectDriver(), 1);
    // The sink records the surface the driver draws with, which is how the test gets hold of the
    // texture to lock; hence the scene and draw before it.
    RecordingSink sink;
    h3dDirectX7.SetPrimitiveSink(&sink);
    const int index = h3dDirectX7.CreateTexture(nullptr, 4);
    ASSERT_EQ(h3dDirectX7.BeginScene(), 1);
    ASSERT_EQ(h3dDirectX7.DrawTexture(index, 0, 0, 4, 4, 10, 10, 0, 1, 1, 1, 1, 1, 1), 1);
    h3dDirectX7.EndScene();
    ASSERT_NE(sink.texture, nullptr);
    const uint32_t pixels[4] = {};
    // The child holds the first lock, so UpdateTexture's own lock finds the surface busy and ends
    // the process, while the parent's texture stays unlocked for TearDown.
    EXPECT_EXIT(
        {
            uint8_t* locked = nullptr;
            os::lockSurface(sink.texture, locked);
            h3dDirectX7.UpdateTexture(index, pixels, 2, 2, 0, 0);
        },
        ::testing::ExitedWithCode(kTextureLockFailedExit),
        "DX7 Error: UpdateTexture-Lock error=DDERR_SURFACEBUSY");
}
