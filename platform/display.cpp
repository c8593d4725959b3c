/*
 * Keeps the list of display modes and takes the game from having no window to having a screen it
 * can draw on. setupGraphicsMode opens the window once, initialises the back buffer and hands over
 * to setDisplay, which can also be called directly to apply changed settings. setDisplay checks a
 * wish for full screen against displayModes, so enumerateDisplayList has to fill that list first;
 * with an empty list full screen is turned down. It then follows the driver or the buffer path by
 * shellState.displayMode, leaves the resulting format in screenPixelFormat and runs the hooks.
 */
#include "platform/display.h"

#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/h3ddriver.h"
#include "platform/input.h"
#include "platform/os/messagebox.h"
#include "platform/os/present.h"
#include "platform/os/window.h"
#include "platform/pixelformat.h"
#include "platform/rawmouse.h"
#include "platform/shell.h"
#include "platform/timer.h"

#include <cstdio>

LinkedList<DisplayModeEntry> displayModes;

namespace {

bool offersMode(int width, int height, int depth)
{
    // The walk uses its own node pointer, so the list's current entry, which getDisplayMode moves,
    // stays where it was.
    for (auto* node = displayModes.head; node; node = node->next)
        if (node->element.width == width && node->element.height == height &&
            node->element.depth == depth)
            return true;
    return false;
}

// Full screen needs an 800x600 mode at the wanted depth. Over the desktop the display is not
// switched at all, so there its own size at that depth serves as well.
bool fullscreenOffered(int width, int height, int depth)
{
    if (offersMode(width, height, depth))
        return true;
    // For example, with 800x600 at 16 bits not listed but a 1920x1080 desktop listed at 16 bits,
    // full screen is still possible when desktopResolution is 1.
    return cpConfig.desktopResolution == 1 &&
           offersMode(bbuf.desktopWidth, bbuf.desktopHeight, depth);
}

[[noreturn]] void screenSetupFailed(int exitCode)
{
    // Three ints of at most 11 characters and 32 fixed ones make 65, so the text fits with its
    // terminator.
    char text[96];
    snprintf(text, sizeof text, "%dx%d %dbit screen could not be opened", shellState.gameWidth,
             shellState.gameHeight, shellState.gameDepth);
    os::showMessageBox(text, "Screen Setup Failed");
    os::exitProcess(exitCode);
}

// The driver path: the registry opens the configured driver, whose texture format becomes the
// screen format.
void setDriverDisplay()
{
    // An empty registry fails here without selectDriver being called.
    if (driverRegistry.count == 0 || selectDriver() != 1)
    {
        logBridge("  set display 3D failed [%d]\n", logTimestamp());
        screenSetupFailed(kDriverSelectFailedExit);
    }
    logBridge("  set display 3D successful [%d]\n", logTimestamp());
    if (driverRegistry.current)
        driverRegistry.current->GetPixelFormat(screenPixelFormat);
    else
        screenPixelFormat.Set(0, 0, 0, 0, 0);
}

} // namespace

void enumerateDisplayList()
{
    displayModes.Clear();
    os::DisplayModeInfo mode;
    for (int number = 0; os::displayModeAt(number, mode); ++number)
    {
        // Appended before the depth is checked, so that list index and display mode number stay
        // equal: depths 4, 16 and 32 give three entries, the first all zeros.
        displayModes.Append();
        if (mode.bitsPerPixel >= 8 && mode.bitsPerPixel <= 32)
            displayModes.current->element = {mode.width, mode.height, mode.bitsPerPixel};
    }
    logBridge("enumerateDisplayList successful (total=%d)[%d]\n", displayModes.Count(),
              logTimestamp());
}

int getDisplayMode(int index, DisplayModeEntry& out)
{
    // The count is checked before seeking, so a bad index leaves both `out` and the list's current
    // entry unchanged.
    const int count = displayModes.Count();
    if (count == 0 || index < 0 || index >= count)
        return 0;
    displayModes.SeekTo(index);
    out = displayModes.current->element;
    return 1;
}

int setupGraphicsMode()
{
    if (!shellState.mainWindow)
    {
        if (!os::openWindow(shellState.winWidth, shellState.winHeight, "Vardune Plenar"))
        {
            logBridge("  WinMain init window failed [%d]\n", logTimestamp());
            os::showMessageBox("Window could not be created", "CreateWindowEx Failed");
            return 0;
        }
        shellState.mainWindow = 1;
        logBridge("  WinMain window created [%d]\n", logTimestamp());
    }
    // Already on the buffer path: nothing is set up again and setDisplay is not run.
    if (shellState.displayMode == 2)
        return 1;
    if (shellState.displayMode == 3)
        closeDriver();
    // setDisplay branches on this value, so it must be 2 before the call below for the buffer path
    // to be taken.
    shellState.displayMode = 2;
    os::showWindow();
    os::focusWindow();
    setWindowSize(shellState.gameWidth, shellState.gameHeight);
    if (!bbuf.InitWindow())
    {
        logBridge("  setupGraphicsMode init BBuf failed [%d]\n", logTimestamp());
        os::showMessageBox("BBuf could not be created", "setupGraphicsMode Failed");
        return 0;
    }
    logBridge("  setupGraphicsMode init BBuf successful [%d]\n", logTimestamp());
    // The result needs no check: setDisplay either returns 1 or ends the program.
    setDisplay();
    return 1;
}

int setDisplay()
{
    const int wantedWidth = shellState.gameWidth;
    const int wantedHeight = shellState.gameHeight;
    const int wantedDepth = shellState.gameDepth;
    MousePos mouse;
    // Read before the window is resized and the raw mice are centred, and put back as the last
    // step.
    getMousePos(mouse);

    if (cpConfig.fullscreen == 1 && !fullscreenOffered(wantedWidth, wantedHeight, wantedDepth))
    {
        // Cleared in the config itself, so the test for windowed mode further down already sees
        // the fallback.
        cpConfig.fullscreen = 0;
        cp_saveConfig();
    }
    shellState.gameWidth = wantedWidth;
    shellState.gameHeight = wantedHeight;
    shellState.gameDepth = wantedDepth;
    // Leaving full screen, the window may be placed again once the display is back.
    if (cpConfig.fullscreen == 0)
        shellState.fullScreenShown = 0;

    os::showWindow();
    setWindowSize(shellState.winWidth, shellState.winHeight);
    os::focusWindow();

    if (shellState.displayMode == 3)
        setDriverDisplay();
    else
    {
        PixelFormat format;
        if (!bbuf.SetBufferMode(&format))
        {
            logBridge("  set display 2D failed [%d]\n", logTimestamp());
            screenSetupFailed(kScreenSetupFailedExit);
        }
        logBridge("  set display 2D successful [%d]\n", logTimestamp());
        // The format has to be in place before the reformat hook below, which is handed
        // screenPixelFormat.
        screenPixelFormat = format;
        shellState.fullScreenShown = bbuf.fullscreenActive;
    }

    // After every change the client area is the game area again.
    setWindowSize(shellState.gameWidth, shellState.gameHeight);
    if (rawMouse.enabled)
        centreRawMice();
    if (shellState.displayMode != 3)
    {
        bbuf.SetPalette();
        bbuf.RealizePalette();
        logBridge("  set display palette stuff [%d]\n", logTimestamp());
    }
    if (shellState.reformatHook)
        shellState.reformatHook(&screenPixelFormat);
    logBridge("  set display reformat successful [%d]\n", logTimestamp());
    // Redrawing comes after reformatting, so that the redraw hook runs with the new screen format
    // already announced.
    if (shellState.redrawHook)
    {
        shellState.redrawHook();
        logBridge("  set display redraw successful [%d]\n", logTimestamp());
    }
    setMousePos(mouse.x, mouse.y);
    logBridge("  set display set mouse x=%d y=%d [%d]\n", mouse.x, mouse.y, logTimestamp());
    return 1;
}
