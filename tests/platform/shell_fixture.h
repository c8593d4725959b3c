// A clean shell for each test: default records, an empty user folder under a private HOME,
// and helpers to read what the shell wrote there.
#pragma once
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/dirtygrid.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/os/null/audio_records.h"
#include "platform/os/null/messagebox_records.h"
#include "platform/os/null/present_records.h"
#include "platform/os/null/records.h"
#include "platform/os/null/window_records.h"
#include "platform/rawmouse.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "tests/platform/core_double.h"
#include "tests/support/log_watch.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = freshTestFolder("shell");
        setenv("HOME", root.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        shellState = ShellState{};
        cpConfig = CpConfig{};
        inputState = InputState{};
        os::windowRecord = os::WindowRecord{};
        os::messageBoxRecord = os::MessageBoxRecord{};
        os::presentRecord = os::PresentRecord{};
        resetDisplay();
        coreDouble = CoreDouble{};
        quitRequested = 0;
        os::resetAudioRecord();
        os::audioRecord.deviceRates = {44100};
        soundOn = 0;
        startLog();
    }
    void TearDown() override
    {
        killSoundSystem();
        resetDisplay();
        sampleTable.clear();
        os::resetAudioRecord();
        std::filesystem::remove_all(root);
    }

    // The back buffer, the mode list, the grids and the mice as before start-up.
    static void resetDisplay()
    {
        bbuf.Destroy();
        bbuf.window = 0;
        bbuf.logEnabled = 0;
        displayModes.Clear();
        presentGrid.Free();
        screenGrid.Free();
        releaseRawMice();
    }

    std::filesystem::path userFolder() const { return root / ".local/share/Vardune Plenar"; }

    // The log's text since startLog.
    std::string logText() const { return logTextFrom(logStart); }
    void startLog() { logStart = logLength(); }

    // True when every line appears in the log, in this order.
    ::testing::AssertionResult logHasInOrder(const std::vector<std::string>& lines) const
    {
        return linesInOrder(logText(), lines);
    }

    // A window opened as start-up opens it, its Create message already taken.
    void openTestWindow()
    {
        shellState.gameWidth = shellState.winWidth = 800;
        shellState.gameHeight = shellState.winHeight = 600;
        shellState.gameDepth = 32;
        cpConfig.fullscreen = 0;
        ASSERT_TRUE(os::openWindow(800, 600, "Vardune Plenar"));
        os::windowRecord.queue.clear();
        shellState.mainWindow = 1;
        enumerateDisplayList();
        ASSERT_EQ(bbuf.InitWindow(), 1);
    }

    static os::WindowMessage message(os::MessageKind kind, int key = 0)
    {
        os::WindowMessage out;
        out.kind = kind;
        out.key = key;
        return out;
    }

    std::filesystem::path root;
    size_t logStart = 0;
};
