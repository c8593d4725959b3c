// The frame image, its reports and the frame end through the back buffer on the null layer.
#include "engine/frame.h"
#include "engine/rasterkernels.h"
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/display.h"
#include "platform/os/null/present_records.h"
#include "platform/os/null/records.h"
#include "platform/os/null/window_records.h"
#include "platform/timer.h"
#include "src/core/core.h"
#include "src/core/displayhooks.h"
#include "src/core/scenes.h"
#include "src/screens/common.h"
#include "tests/support/display_start.h"
#include "tests/support/frame_display.h"
#include "tests/support/grid_rects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        os::windowRecord = os::WindowRecord{};
        os::presentRecord = os::PresentRecord{};
        shellState = ShellState{};
        cpConfig = CpConfig{};
        // A frame that ran before in this process would leave its time, and a clock set
        // back from it only resynchronises the next frame instead of drawing it.
        lastFrameMs = 0;
        previousFrameTimeMs = kMinFrameMs;
        ASSERT_EQ(startTestDisplay(0, 0), 1);
        currentPixelFormat = &screenPixelFormat;
        createFrameImages();
        installDisplayHooks();
        // The frame's own work, without the first screen drawing over it.
        savedTrailer = sceneTable[SCENE_TRAILER];
        sceneTable[SCENE_TRAILER] = SceneEntry{"trailer"};
    }
    void TearDown() override
    {
        sceneTable[SCENE_TRAILER] = savedTrailer;
        stopTestDisplay();
    }

    TestHome home{"frame"};
    SceneEntry savedTrailer;
};

} // namespace

TEST_F(FrameTest, TheFirstFrameIsPresentedWhole)
{
    ASSERT_EQ(frameImage.width, 800);
    ASSERT_EQ(frameImage.format.bitsPerPixel, 32);
    EXPECT_EQ(backgroundImage.height, 600);
    EXPECT_EQ(frameBounds, (Rect{0, 0, 799, 599}));
    EXPECT_EQ(shellState.redrawHook, redrawGraphics);
    EXPECT_EQ(shellState.reformatHook, reformatGraphics);
    EXPECT_EQ(extent(screenGrid), (Rect{0, 0, 799, 599}));

    timer.Start();
    os::fakeClock.set(5000);
    os::presentRecord.presentCalls = 0;
    // The frame starts black; what a screen draws into it reaches the back buffer.
    EXPECT_EQ(frameImage.pixels[size_t(300) * frameImage.pitch + 400 * 4], 0);
    const uint32_t background = packRGB(screenPixelFormat, 24, 44, 64);
    fillRect(screenPixelFormat, frameImage.pixels, frameImage.pitch, 0, 0, 799, 599, 24, 44, 64);
    runGameFrame();
    uint32_t corner, middle;
    std::memcpy(&corner, &bbuf.dib.bits[size_t(599) * bbuf.dib.pitch + 799 * 4], 4);
    std::memcpy(&middle, &bbuf.dib.bits[size_t(300) * bbuf.dib.pitch + 400 * 4], 4);
    EXPECT_EQ(corner & 0xFFFFFF, background);
    EXPECT_EQ(middle & 0xFFFFFF, background);
    EXPECT_EQ(os::presentRecord.presentCalls, 1);
    EXPECT_EQ(os::presentRecord.lastRects.size(), 16u * 12u);
    EXPECT_TRUE(cellRects(screenGrid).empty());
    EXPECT_TRUE(cellRects(presentGrid).empty());

    // The redraw hook makes the next frame show everything again.
    redrawGraphics();
    os::fakeClock.set(5010);
    runGameFrame();
    EXPECT_EQ(os::presentRecord.presentCalls, 2);
    EXPECT_EQ(os::presentRecord.lastRects.size(), 16u * 12u);
}

TEST_F(FrameTest, ImageReportsFollowTheBlitPosition)
{
    screenGrid.Reset();
    presentGrid.Reset();
    Image sprite;
    sprite.Create(&screenPixelFormat, 30, 40);
    sprite.xOffset = 5;
    sprite.hotspotX = 10;
    sprite.yOffset = 2;
    // Drawn at (100, 100): it lies at (95, 102) to (124, 141).
    addDirtyImage(sprite, ScreenRect, screenGrid, 100, 100);
    EXPECT_EQ(extent(screenGrid), (Rect{95, 102, 124, 141}));
    EXPECT_EQ(extent(presentGrid), (Rect{75, 82, 144, 161}));

    // On the screen grid, clipped to the play field and with nothing to present.
    screenGrid.Reset();
    presentGrid.Reset();
    addScreenDirtyImage(sprite, 100, 420);
    EXPECT_EQ(extent(screenGrid), (Rect{95, 422, 124, 449}));
    EXPECT_TRUE(cellRects(presentGrid).empty());
    addScreenDirtyImage(sprite, 100, 460); // wholly below the play field
    EXPECT_EQ(extent(screenGrid), (Rect{95, 422, 124, 449}));
    sprite.Destroy();
}

TEST_F(FrameTest, ReformatTakesTheNewScreenFormat)
{
    PixelFormat format;
    format.Set(16, 0x7C00, 0x3E0, 0x1F, 0);
    reformatGraphics(&format);
    EXPECT_EQ(currentPixelFormat, &screenPixelFormat);
    EXPECT_EQ(screenPixelFormat.bitsPerPixel, 16);
    EXPECT_EQ(screenPixelFormat.redMask, 0x7C00u);
}

TEST_F(FrameTest, AfterTheFirstSceneAReformatRebuildsTheCommonBackdropButNotForTheTrailer)
{
    const int wasEntered = firstSceneEntered;
    const int wasRequested = requestedScene;
    firstSceneEntered = 1;
    PixelFormat format;
    format.Set(16, 0x7C00, 0x3E0, 0x1F, 0);
    for (const int scene : {int(SCENE_TRAILER), int(SCENE_MENU)})
    {
        SCOPED_TRACE(scene);
        backdropImage.Destroy();
        colourCodePalettes[1].convertedPixels16[0] = 0x1234;
        requestedScene = scene;
        reformatGraphics(&format);
        const bool common = scene != SCENE_TRAILER;
        EXPECT_EQ(backdropImage.width, common ? 800 : 0);
        EXPECT_EQ(backdropImage.format.bitsPerPixel == 16, common);
        EXPECT_EQ(colourCodePalettes[1].convertedPixels16[0],
                  common ? uint16_t(packRGB(format, 0, 0, 0)) : 0x1234);
    }
    backdropImage.Destroy();
    firstSceneEntered = wasEntered;
    requestedScene = wasRequested;
}
