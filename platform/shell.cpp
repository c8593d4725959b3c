/*
 * Places and sizes the one window and writes the optional bridge and message logs. setWindowSize
 * turns a client size into an outer size, picks a position and hands over to setWindowPos, which
 * moves the window using the outer size in shellState. Both return 0 when there is no window or
 * full screen is shown.
 */
#include "platform/shell.h"

#include "platform/cpconfig.h"
#include "platform/log.h"
#include "platform/timer.h"

#include <cstdarg>
#include <cstdio>

ShellState shellState;

namespace {

void logIf(int enabled, const char* format, va_list args)
{
    if (enabled == 1)
        logMessageV(format, args);
}

bool windowPlaceable()
{
    return shellState.fullScreenShown == 0 && shellState.mainWindow != 0;
}

} // namespace

void logBridge(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logIf(cpConfig.bdgLog, format, args);
    va_end(args);
}

void logWindowMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logIf(cpConfig.msgLog, format, args);
    va_end(args);
}

int setWindowPos(int x, int y)
{
    logBridge("CPSWP start [%d]\n", logTimestamp());
    // The clamped position is stored even when the window cannot be placed now.
    shellState.windowX = x < 0 ? 0 : x;
    shellState.windowY = y < 0 ? 0 : y;
    if (windowPlaceable())
    {
        os::showWindow();
        if (os::placeWindow(shellState.windowX, shellState.windowY, shellState.windowOuterWidth,
                            shellState.windowOuterHeight))
        {
            logBridge("CPSWP succeeded [%d]\n", logTimestamp());
            return 1;
        }
    }
    logBridge("CPSWP end [%d]\n", logTimestamp());
    return 0;
}

int setWindowSize(int width, int height)
{
    logBridge("CPSWS start [%d]\n", logTimestamp());
    if (!windowPlaceable())
    {
        logBridge("CPSWS end [%d]\n", logTimestamp());
        return 0;
    }
    os::showWindow();
    int left, top, right, bottom;
    os::windowBorders(left, top, right, bottom);
    // The outer size must be stored before setWindowPos, which reads it. With borders of 8 left
    // and right, a width of 800 becomes 816.
    shellState.windowOuterWidth = width + left + right;
    shellState.windowOuterHeight = height + top + bottom;
    int x = 0;
    int y = 0;
    if (shellState.centreWindow != 0)
    {
        int screenWidth, screenHeight;
        os::screenSize(screenWidth, screenHeight);
        // On a 1920-wide screen an outer width of 816 gives x = 552. A window larger than the
        // screen gives a negative value, which setWindowPos raises to 0.
        x = (screenWidth - shellState.windowOuterWidth) / 2;
        y = (screenHeight - shellState.windowOuterHeight) / 2;
    }
    else
        os::windowPosition(x, y);
    if (!setWindowPos(x, y))
    {
        logBridge("CPSWS end [%d]\n", logTimestamp());
        return 0;
    }
    shellState.winWidth = width;
    shellState.winHeight = height;
    logBridge("CPSWS succeeded [%d]\n", logTimestamp());
    return 1;
}
