#include "src/core/core.h"
#include "src/core/displayhooks.h"
#include "src/core/scenes.h"

#include "platform/os/null/audio_records.h"
#include "platform/os/null/records.h"
#include "platform/sound.h"
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class FrameTimingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        timer.Start();
        os::fakeClock.set(1000);
        quitRequested = 0;
        previousFrameTimeMs = kMinFrameMs;
        startGame();
        // The timing rows start in a scene already entered, with the first wipe behind it.
        currentScene = requestedScene;
        capturePending = 0;
    }
};

// Sound names are relative to the game folder, as the game's own names are; a fresh folder
// stands in for it, never the working folder that every test binary shares.
class FrameSoundTest : public FrameTimingTest
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vardune-core-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        FrameTimingTest::SetUp();
    }
    void TearDown() override
    {
        killSoundSystem();
        sampleTable.clear();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::filesystem::path previous;
};

} // namespace

TEST_F(FrameTimingTest, FrameTimes)
{
    // Each row: the clock's advance before a frame, and what the frame then counts.
    const struct
    {
        int advance;
        int frameTime;
        uint32_t lastFrame; // relative to the start
    } steps[] = {
        {16, 16, 16},     {16, 16, 32},    {3, 3, 32},     // under 4 ms nothing happens
        {1, 4, 36},       {1000, 4, 1036}, {201, 4, 1237}, // a stall counts as the frame before
        {200, 200, 1437}, {0, 0, 1437},
    };
    const uint32_t started = lastFrameMs; // after the loading screen's wait
    for (const auto& s : steps)
    {
        os::fakeClock.advance(uint32_t(s.advance));
        runGameFrame();
        EXPECT_EQ(frameTimeMs, s.frameTime) << s.advance;
        EXPECT_EQ(lastFrameMs, started + s.lastFrame) << s.advance;
    }
}

TEST_F(FrameTimingTest, AClockGoingBackOnlyResynchronises)
{
    os::fakeClock.advance(20);
    runGameFrame();
    EXPECT_EQ(previousFrameTimeMs, 20);
    os::fakeClock.set(500);
    runGameFrame();
    EXPECT_EQ(lastFrameMs, 500u);
    EXPECT_EQ(previousFrameTimeMs, 20);
    os::fakeClock.advance(8);
    runGameFrame();
    EXPECT_EQ(frameTimeMs, 8);
}

TEST_F(FrameTimingTest, FrameTimeSurvivesTheClockWrapping)
{
    os::fakeClock.set(0xFFFFFFF8u - 3000);
    startGame(); // waits out the loading screen across the wrap
    capturePending = 0;
    const uint32_t started = lastFrameMs;
    os::fakeClock.advance(16);
    runGameFrame();
    EXPECT_EQ(frameTimeMs, 16);
    EXPECT_EQ(lastFrameMs, started + 16u);
}

TEST_F(FrameTimingTest, StartGameRunsInTheBackground)
{
    shellState.runAppInBackground = 0;
    shellState.appInactive = 1;
    startGame();
    EXPECT_EQ(shellState.runAppInBackground, 1);
    EXPECT_EQ(shellState.appInactive, 0);
    EXPECT_EQ(frameTimeMs, 0);
    EXPECT_EQ(stepAccumulator, 0.0);
}

TEST_F(FrameSoundTest, TheQuitFlagEndsTheGameWithEverySoundStopped)
{
    std::ofstream("quit.wav") << "data";
    os::resetAudioRecord();
    os::audioRecord.deviceRates = {44100};
    startSoundSystem();
    const int sample = cp_loadWave("quit.wav");
    ASSERT_GE(sample, 0);
    playSound(sample);
    ASSERT_EQ(os::audioRecord.liveSamples.at(0)->live, 1);

    quitRequested = 1;
    os::fakeClock.advance(16);
    runGameFrame();
    EXPECT_EQ(os::audioRecord.liveSamples.at(0)->live, 0);
    quitRequested = 0;
}
