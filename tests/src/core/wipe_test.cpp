// The wipe from the loading screen into the first scene, and the display hooks before, during
// and after it, on the null layer.
#include "engine/frame.h"
#include "engine/rasterkernels.h"
#include "engine/transition.h"
#include "platform/bbuf.h"
#include "platform/os/null/present_records.h"
#include "platform/os/null/records.h"
#include "platform/timer.h"
#include "src/core/core.h"
#include "src/core/displayhooks.h"
#include "src/core/scenes.h"
#include "tests/support/frame_display.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint8_t kLoadingGrey = 90;

int backgroundCalls = 0;
int drawCalls = 0;
int reformatCalls = 0;

// The first scene's screen: a pattern that differs from the loading screen on every row.
uint32_t patternAt(const PixelFormat& format, int y)
{
    return packRGB(format, uint8_t(y % 200 + 20), 200, uint8_t(255 - y % 128));
}

void drawPattern()
{
    ++backgroundCalls;
    for (int y = 0; y < 600; ++y)
        fillRect(*currentPixelFormat, frameImage.pixels, frameImage.pitch, 0, y, 799, y,
                 uint8_t(y % 200 + 20), 200, uint8_t(255 - y % 128));
    addDirtyScreen();
}

void countDraw()
{
    ++drawCalls;
    LockInfo lock;
    if (!bbuf.Lock(lock))
        return;
    flushDirtyRects(lock.pixels, lock.pitch);
    bbuf.Unlock();
}

void countReformat(const PixelFormat&)
{
    ++reformatCalls;
}

uint32_t framePixel(int x, int y)
{
    uint32_t value = 0;
    std::memcpy(&value, frameImage.pixels + size_t(y) * frameImage.pitch + size_t(x) * 4, 4);
    return value & 0xFFFFFF;
}

class WipeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(startFrameDisplay(), 1);
        saved = sceneTable[SCENE_TRAILER];
        sceneTable[SCENE_TRAILER].renderBackground = drawPattern;
        sceneTable[SCENE_TRAILER].draw = countDraw;
        sceneTable[SCENE_TRAILER].reformat = countReformat;
        backgroundCalls = drawCalls = reformatCalls = 0;
        requestedScene = SCENE_TRAILER;
        currentScene = -1;
        firstSceneEntered = 0;
        quitRequested = 0;

        // What start-up leaves: the loading screen shown, the buffers made, the old screen
        // captured.
        fillRect(screenPixelFormat, frameImage.pixels, frameImage.pitch, 0, 0, 799, 599,
                 kLoadingGrey, kLoadingGrey, kLoadingGrey);
        addDirtyScreen();
        flushFrameToBackBuffer();
        createTransitionBuffers();
        captureFirstScreen();
        loading = packRGB(screenPixelFormat, kLoadingGrey, kLoadingGrey, kLoadingGrey);
    }
    void TearDown() override
    {
        freeTransitionBuffers();
        sceneTable[SCENE_TRAILER] = saved;
        stopTestDisplay();
    }

    void frame(uint32_t ms)
    {
        os::fakeClock.advance(ms);
        runGameFrame();
    }
    // The first row from the top that already shows the first scene (600 for none), checking
    // that every row below it does too and every row above still shows the loading screen.
    int firstUncoveredRow() const
    {
        int first = 600;
        for (int y = 599; y >= 0; --y)
            if (framePixel(400, y) == patternAt(screenPixelFormat, y))
                first = y;
            else
                break;
        for (int y = 0; y < first; ++y)
            if (framePixel(400, y) != loading)
                return -1;
        return first;
    }

    SceneEntry saved;
    uint32_t loading = 0;
    TestHome home{"wipe"};
};

} // namespace

TEST_F(WipeTest, TheFirstSceneIsUncoveredFromTheBottomRowUpOnce)
{
    // The first frame enters the scene, captures it and starts the wipe with a frame of 0 ms:
    // it presents the loading screen again and steps nothing.
    const int presentsBefore = os::presentRecord.presentCalls;
    frame(16);
    ASSERT_EQ(transitionRunning, 1);
    EXPECT_EQ(os::presentRecord.presentCalls, presentsBefore + 1);
    EXPECT_EQ(firstUncoveredRow(), 600);
    EXPECT_EQ(drawCalls, 1); // the capture's drawScreen; the scene's own draw waits

    int frames = 0;
    int last = 600;
    while (transitionRunning && frames < 1000)
    {
        frame(4);
        ++frames;
        const int row = firstUncoveredRow();
        ASSERT_GE(row, 0) << "frame " << frames;
        ASSERT_LE(row, last) << "frame " << frames;
        last = row;
    }
    // 601 lines of 1/599 s in steps of 4 ms, the first 4 ms frame stepping nothing since the
    // accumulator must exceed the step.
    EXPECT_GE(frames, 250);
    EXPECT_LE(frames, 253);
    EXPECT_EQ(firstUncoveredRow(), 0);
    EXPECT_EQ(transitionSequencer.currentSlide, 1);

    // Never again: the scene updates and draws, and the picture stays.
    const int draws = drawCalls;
    for (int i = 0; i < 100; ++i)
        frame(16);
    EXPECT_EQ(transitionRunning, 0);
    EXPECT_EQ(drawCalls, draws + 100);
    EXPECT_EQ(firstUncoveredRow(), 0);
}

TEST_F(WipeTest, ALongLastFrameEndsTheWipeOnTheFirstScene)
{
    frame(16);
    while (transitionSequencer.revealLine < 580)
        frame(4);
    ASSERT_EQ(transitionRunning, 1);
    frame(200); // far more steps than the wipe has left
    EXPECT_EQ(transitionRunning, 0);
    EXPECT_EQ(transitionSequencer.currentSlide, 1);
    EXPECT_EQ(transitionSequencer.wiping, 0);
    EXPECT_EQ(firstUncoveredRow(), 0);
}

TEST_F(WipeTest, ADisplaySwitchWhileLoadingConvertsTheCapturedScreen)
{
    PixelFormat format16;
    format16.Set(16, 0xF800, 0x7E0, 0x1F, 0);
    const int presents = os::presentRecord.presentCalls;
    shellState.reformatHook(&format16);
    EXPECT_EQ(oldScreenImage.format.bitsPerPixel, 16);
    EXPECT_EQ(frameImage.format.bitsPerPixel, 16);
    EXPECT_GT(os::presentRecord.presentCalls, presents); // the loading screen again
    EXPECT_EQ(backgroundCalls, 0);                       // no scene yet
    EXPECT_EQ(reformatCalls, 0);
    EXPECT_EQ(capturePending, 1);
}

TEST_F(WipeTest, ADisplaySwitchDuringTheWipeRecapturesTheSceneAndGoesOn)
{
    frame(16);
    for (int i = 0; i < 100; ++i)
        frame(4);
    ASSERT_EQ(transitionRunning, 1);
    const int reveal = transitionSequencer.revealLine;
    const int backgrounds = backgroundCalls;
    PixelFormat format16;
    format16.Set(16, 0xF800, 0x7E0, 0x1F, 0);
    shellState.reformatHook(&format16);
    EXPECT_EQ(reformatCalls, 1);
    EXPECT_EQ(backgroundCalls, backgrounds + 1); // redrawn to be captured again
    EXPECT_EQ(oldScreenImage.format.bitsPerPixel, 16);
    EXPECT_EQ(newScreenImage.format.bitsPerPixel, 16);
    EXPECT_EQ(transitionSequencer.revealLine, reveal);
    EXPECT_EQ(transitionRunning, 1);
}

TEST_F(WipeTest, ADisplaySwitchLaterRedrawsTheSceneWhole)
{
    frame(16);
    frame(1200);
    frame(200);
    while (transitionRunning)
        frame(100);
    const int backgrounds = backgroundCalls;
    const int draws = drawCalls;
    PixelFormat format16;
    format16.Set(16, 0xF800, 0x7E0, 0x1F, 0);
    shellState.reformatHook(&format16);
    EXPECT_EQ(reformatCalls, 1);
    EXPECT_EQ(backgroundCalls, backgrounds + 1);
    EXPECT_EQ(drawCalls, draws + 1);
    EXPECT_EQ(transitionRunning, 0);
}
