// The shell's global record: the window, the game area, the display-switch requests and the
// activity flags that the display, input and back-buffer code read by name.
#pragma once

struct PixelFormat;

struct ShellState
{
    int gameWidth = 0;
    int gameHeight = 0;
    int gameDepth = 0;
    int winWidth = 0;
    int winHeight = 0;
    int displayMode = 0;           // 2: frames reach the screen through the back buffer
    int stretchFlag = 0;
    int switchModePending = 0;
    int toggleFullscreen = 0;
    int toggleDesktopResolution = 0;
    int runAppInBackground = 1;
    int ActiveApp = 0;
    int activeFlag = 0;
    int minimizedFlag = 0;
    int appInactive = 0;
    int centreWindow = 1;
    int windowX = 0;
    int windowY = 0;
    int windowOuterWidth = 0;
    int windowOuterHeight = 0;
    int portable = 0;              // user files stay in the current folder
    void (*reformatHook)(const PixelFormat* format) = nullptr;
    void (*redrawHook)() = nullptr;
};

extern ShellState shellState;
