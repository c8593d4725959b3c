/*
 * Simulates display modes and presents on two shared records, the display's own and the window's.
 * A full-screen switch is checked against the offered modes and then written into the window
 * record, where the size queries read it back. Switching, restoring and presenting succeed only
 * while that window is open, but their calls are recorded either way.
 */
#include "platform/os/null/present_records.h"
#include "platform/os/null/window_records.h"

namespace os {

PresentRecord presentRecord;

bool displayModeAt(int index, DisplayModeInfo& out)
{
    out = DisplayModeInfo{};
    if (index < 0 || index >= int(presentRecord.modes.size()))
        return false;
    out = presentRecord.modes[size_t(index)];
    return true;
}

DisplayResult setFullscreenMode(int width, int height, int bitsPerPixel, bool overDesktop)
{
    presentRecord.requests.push_back({width, height, bitsPerPixel, overDesktop});
    // The checks run in the order window, mode, refusal, and each returns before any size is
    // changed, so a failed switch leaves the previous state in place.
    if (!windowRecord.open)
        return DisplayResult::NoWindow;
    bool offered = false;
    if (overDesktop)
        offered = presentRecord.desktop.width == width && presentRecord.desktop.height == height &&
                  presentRecord.desktop.bitsPerPixel == bitsPerPixel;
    else
        for (const DisplayModeInfo& mode : presentRecord.modes)
            offered |=
                mode.width == width && mode.height == height && mode.bitsPerPixel == bitsPerPixel;
    if (!offered)
        return DisplayResult::UnsupportedMode;
    if (presentRecord.refuseSwitch)
        return DisplayResult::Refused;
    presentRecord.fullscreen = true;
    // An exclusive mode is the screen's mode from now on, as the system reports it.
    if (!overDesktop)
    {
        // Only the first of several exclusive switches saves the size. Going from 1024x768 to
        // 800x600 and on to another mode still restores 1024x768.
        if (presentRecord.replacedScreenWidth == 0)
        {
            presentRecord.replacedScreenWidth = windowRecord.screenWidth;
            presentRecord.replacedScreenHeight = windowRecord.screenHeight;
        }
        windowRecord.screenWidth = width;
        windowRecord.screenHeight = height;
    }
    windowRecord.clientWidth = width;
    windowRecord.clientHeight = height;
    windowRecord.clientX = windowRecord.clientY = 0;
    return DisplayResult::Ok;
}

DisplayResult restoreDisplayMode()
{
    ++presentRecord.restoreCalls;
    if (!windowRecord.open)
        return DisplayResult::NoWindow;
    presentRecord.fullscreen = false;
    // Zero means no exclusive mode replaced the screen size, as after an over-desktop switch, so
    // there is nothing to put back.
    if (presentRecord.replacedScreenWidth != 0)
    {
        windowRecord.screenWidth = presentRecord.replacedScreenWidth;
        windowRecord.screenHeight = presentRecord.replacedScreenHeight;
        presentRecord.replacedScreenWidth = presentRecord.replacedScreenHeight = 0;
    }
    return DisplayResult::Ok;
}

bool clientSize(int& width, int& height)
{
    width = windowRecord.open ? windowRecord.clientWidth : 0;
    height = windowRecord.open ? windowRecord.clientHeight : 0;
    return windowRecord.open;
}

bool presentRects(const PresentSource& source, const PresentRect* rects, int count)
{
    ++presentRecord.presentCalls;
    // This copies the struct but not the pixels: its pixel and palette pointers stay the caller's
    // and last only as long as those buffers.
    presentRecord.lastSource = source;
    presentRecord.lastRects.assign(rects, rects + count);
    return windowRecord.open && !presentRecord.refusePresent;
}

} // namespace os
