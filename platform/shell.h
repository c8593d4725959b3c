// The shell: the program's entry, its one window's procedure and message pump, the window's
// placement, and the global record the display, input and back-buffer code read by name.
#pragma once
#include "platform/os/window.h"

struct PixelFormat;

constexpr int kWindowStyle = 0x00CF0000; // an overlapped window: title, frame, resizable

struct ShellState
{
    int mainWindow = 0; // non-zero while the window exists
    int windowStyle = 0;
    int gameWidth = 0;
    int gameHeight = 0;
    int gameDepth = 0;
    int winWidth = 0;
    int winHeight = 0;
    int displayMode = 0; // 2: frames reach the screen through the back buffer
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
    int fullScreenShown = 0; // the display shows full screen (not only asks for it)
    int portable = 0;        // user files stay in the current folder
    void (*reformatHook)(const PixelFormat* format) = nullptr;
    void (*redrawHook)() = nullptr;
};

extern ShellState shellState;

// The application core above the shell: the game defines these, unit tests a double.
void startGame();
void runGameFrame();
// How long the main loop may wait for a message before the next frame is due (0: at once).
int msUntilNextFrame();
void terminateGame();
extern int quitRequested;

// Runs the game; `commandLine` is split in place. Returns 0 when the game ends by quitting.
int WinMain(char* commandLine);
void WindowProc(const os::WindowMessage& message);
void pump();
int setWindowPos(int x, int y);
int setWindowSize(int width, int height);

// The message log's name for a window message number; "WM_? iMsg=<n>" for one without a name.
// The text lives in a buffer overwritten by the next call.
const char* windowMessageName(int number);
int windowMessageNumber(os::MessageKind kind);

// Log lines of the start-up, pump and placement steps (written while bdgLog is 1) and of the
// window messages (while msgLog is 1).
void logBridge(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logWindowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
