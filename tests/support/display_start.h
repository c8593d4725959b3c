// Start-up's display steps for tests that need a window and a back buffer, and the switch the
// pump applies after Alt+Enter.
#pragma once
#include "platform/cpconfig.h"
#include "platform/display.h"
#include "platform/shell.h"
#include "tests/support/test_folders.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// The 800x600 game area at 32 bits, the display's modes, the window and the buffer. 1 when the
// set-up succeeded.
inline int startTestDisplay(int fullscreen, int desktopResolution)
{
    shellState.gameWidth = shellState.winWidth = 800;
    shellState.gameHeight = shellState.winHeight = 600;
    shellState.gameDepth = 32;
    shellState.windowStyle = kWindowStyle;
    cpConfig.fullscreen = fullscreen;
    cpConfig.desktopResolution = desktopResolution;
    enumerateDisplayList();
    return setupGraphicsMode();
}

inline void switchFullscreen()
{
    shellState.toggleFullscreen = 1;
    shellState.switchModePending = 1;
    pump();
}

// A private HOME, so that "cp.cfg" and the log go to a folder of the test's own.
class TestHome
{
public:
    explicit TestHome(const char* name) : m_path(freshTestFolder(name))
    {
        setenv("HOME", m_path.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }
    ~TestHome() { std::filesystem::remove_all(m_path); }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

private:
    std::filesystem::path m_path;
};
