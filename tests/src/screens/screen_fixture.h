// A screen on the null layer: the 800x600 display, the frame images, the built banks, fonts and
// common pictures, the fake clock, and the log read back from a private home.
#pragma once
#include "engine/font.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "platform/bbuf.h"
#include "platform/dirtygrid.h"
#include "platform/input.h"
#include "platform/os/null/audio_records.h"
#include "platform/os/null/present_records.h"
#include "platform/os/null/records.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "src/core/core.h"
#include "src/core/scenes.h"
#include "src/core/startup.h"
#include "src/screens/common.h"
#include "src/settings/gameconfig.h"
#include "tests/support/frame_display.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

class ScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept so that TearDown can go back; the working folder belongs to the whole process and
        // would carry over to later tests.
        before = std::filesystem::current_path();
        std::filesystem::current_path(gameFolder());
        os::presentRecord = os::PresentRecord{};
        os::audioRecord = os::AudioRecord{};
        os::audioRecord.deviceRates = {44100};
        shellState = ShellState{};
        cpConfig = CpConfig{};
        timer.Start();
        // A fixed start, so that time moves only when a test advances the clock.
        os::fakeClock.set(1000);
        // A failure here leaves SetUp at once and the test body is skipped, but TearDown still
        // runs.
        ASSERT_EQ(startTestDisplay(0, 0), 1);
        currentPixelFormat = &screenPixelFormat;
        createFrameImages();
        startSoundSystem();
        loadArtBanks();
        bindFonts();
        loadCommonGfx();
        gameConfig.logTxt = 1;
        resetInput();
        quitRequested = 0;
        menuMusicPlaying = 0;
        stepAccumulator = 0;
        // Taken last, so that newLog leaves out what the start-up steps above wrote.
        logStart = logText().size();
    }
    void TearDown() override
    {
        killSoundSystem();
        killCommonGfx();
        artBank.FreeAll();
        art8Bank.FreeAll();
        for (Font* font :
             {&smallFont, &largeFont, &mediumFont, &treb11Font, &treb20Font, &iconFont})
            font->Construct();
        // These globals are cleared along with the pictures and banks, so that the next test can't
        // follow a pointer into freed ones.
        backdropSource = chatButtonImage = weaponPopupFrame = playerArrowImage = nullptr;
        cursorNormal = cursorHover = cursorBusy = currentCursor = nullptr;
        backdropImage.Destroy();
        gameConfig.logTxt = 0;
        quitRequested = 0;
        requestedScene = SCENE_TRAILER;
        currentScene = -1;
        stopTestDisplay();
        std::filesystem::current_path(before);
    }

    static std::string logText() { return readFile(userFilePath("log.txt")); }
    // Reads the whole file again on each call and drops everything before the mark from SetUp.
    std::string newLog() const { return logText().substr(logStart); }

    // A frame of `ms` on the fake clock straight through the scene's update and draw.
    void sceneFrame(const SceneEntry& scene, int ms)
    {
        // The clock and the frame time move by the same amount, so code that reads either one sees
        // the same time pass.
        os::fakeClock.advance(uint32_t(ms));
        frameTimeMs = ms;
        scene.update();
        scene.draw();
    }
    // Exactly `count` logic steps of 4 ms in one update.
    static void runSteps(const SceneEntry& scene, int count)
    {
        // The extra 0.002 is half a step. For 3 steps the sum is 0.014, which gives three steps of
        // 0.004 and leaves 0.002, so rounding can't add or lose one. The zero frame time below
        // adds nothing more.
        stepAccumulator = count * 0.004 + 0.002;
        frameTimeMs = 0;
        scene.update();
    }
    static void press(int key) { inputState.keyStates[key] = 1; }

    // As a member it exists before SetUp runs and goes only after TearDown, so it covers every log
    // access in between.
    TestHome home{"screens"};
    std::filesystem::path before;
    size_t logStart = 0;
};

// The position is not checked, so x and y must lie inside the buffer.
inline uint32_t backBufferPixel(int x, int y)
{
    uint32_t value;
    // Copies the four bytes of the pixel, which avoids reading a byte buffer through an integer
    // pointer. The mask then drops the top byte, leaving 24 bits of colour to compare.
    std::memcpy(&value, &bbuf.dib.bits[size_t(y) * bbuf.dib.pitch + size_t(x) * 4], 4);
    return value & 0xFFFFFF;
}
