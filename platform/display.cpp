#include "platform/display.h"

#include "platform/os/messagebox.h"
#include "platform/os/window.h"
#include "platform/pixelformat.h"
#include "platform/shell.h"
#include "platform/timer.h"

int setupGraphicsMode()
{
    if (!shellState.mainWindow)
    {
        // The game runs in a window whatever "fullscreen" asks until full screen exists.
        if (!os::openWindow(shellState.winWidth, shellState.winHeight, "Vardune Plenar"))
        {
            logBridge("  WinMain init window failed [%d]\n", int(elapsedMs()));
            os::showMessageBox("Window could not be created", "CreateWindowEx Failed");
            return 0;
        }
        shellState.mainWindow = 1;
        logBridge("  WinMain window created [%d]\n", int(elapsedMs()));
    }
    if (shellState.displayMode == 2)
        return 1;
    shellState.displayMode = 2;
    os::showWindow();
    os::focusWindow();
    setWindowSize(shellState.gameWidth, shellState.gameHeight);
    setDisplay();
    return 1;
}

int setDisplay()
{
    os::showWindow();
    setWindowSize(shellState.winWidth, shellState.winHeight);
    os::focusWindow();
    // After every change the client area is the game area again.
    setWindowSize(shellState.gameWidth, shellState.gameHeight);
    if (shellState.reformatHook)
        shellState.reformatHook(&screenPixelFormat);
    logBridge("  set display reformat successful [%d]\n", int(elapsedMs()));
    if (shellState.redrawHook)
    {
        shellState.redrawHook();
        logBridge("  set display redraw successful [%d]\n", int(elapsedMs()));
    }
    return 1;
}
