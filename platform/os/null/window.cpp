/*
 * Stands in for a real window with one shared record. Calls count themselves or store their
 * arguments there, and queries answer from the same fields, so a placement changes what the client
 * area queries report next. Messages pass through a single queue that opening, quitting and tests
 * all feed and that polling empties from the front. Nothing here blocks.
 */
#include "platform/os/null/window_records.h"

#include <cstdio>

namespace os {

WindowRecord windowRecord;

bool openWindow(int width, int height, const char* title)
{
    ++windowRecord.openCalls;
    // The call is counted before this test, so failed attempts show in the count but change
    // nothing else.
    if (windowRecord.openFails)
        return false;
    windowRecord.open = true;
    windowRecord.title = title;
    windowRecord.width = windowRecord.clientWidth = width;
    windowRecord.height = windowRecord.clientHeight = height;
    WindowMessage created;
    created.kind = MessageKind::Create;
    // The creation message goes to the front so that it is polled before messages queued ahead of
    // the opening.
    windowRecord.queue.push_front(created);
    return true;
}

void destroyWindow()
{
    ++windowRecord.destroyCalls;
    windowRecord.open = false;
}

bool pollMessage(WindowMessage& out)
{
    if (windowRecord.queue.empty())
        return false;
    out = windowRecord.queue.front();
    windowRecord.queue.pop_front();
    return true;
}

void waitMessage()
{
    // Returns at once even when the queue is empty; a loop that waits for a message has to get it
    // from elsewhere.
    ++windowRecord.waitCalls;
}

void waitMessageFor(uint32_t milliseconds)
{
    windowRecord.timedWaits.push_back(milliseconds);
}

void postQuitMessage(int code)
{
    WindowMessage quit;
    quit.kind = MessageKind::Quit;
    quit.code = code;
    // Quit goes to the back, so messages already queued are still delivered before it.
    windowRecord.queue.push_back(quit);
}

void exitProcess(int code)
{
    windowRecord.exited = true;
    windowRecord.exitCode = code;
    // The record is filled in before the throw, so it can be read once the exception is caught.
    throw ProcessExit{code};
}

void showWindow()
{
    ++windowRecord.showCalls;
}

void focusWindow()
{
    ++windowRecord.focusCalls;
}

void minimizeWindow()
{
    ++windowRecord.minimizeCalls;
}

bool openWebPage(const char* address)
{
    windowRecord.openedPages.emplace_back(address ? address : "");
    return windowRecord.webPageOpens;
}

bool placeWindow(int x, int y, int outerWidth, int outerHeight)
{
    if (!windowRecord.open)
        return false;
    windowRecord.placements.push_back({x, y, outerWidth, outerHeight});
    windowRecord.clientX = x + windowRecord.borderLeft;
    windowRecord.clientY = y + windowRecord.borderTop;
    // The outer size includes the borders. With borders of 8 left, 8 right, 31 top and 8 bottom,
    // an outer 816x639 leaves a client area of 800x600.
    windowRecord.clientWidth = outerWidth - windowRecord.borderLeft - windowRecord.borderRight;
    windowRecord.clientHeight = outerHeight - windowRecord.borderTop - windowRecord.borderBottom;
    return true;
}

bool windowPosition(int& x, int& y)
{
    x = y = 0;
    if (!windowRecord.open)
        return false;
    // This is the outer corner from the latest placement, not the client origin. An open window
    // that was never placed reports 0, 0.
    if (!windowRecord.placements.empty())
    {
        x = windowRecord.placements.back().x;
        y = windowRecord.placements.back().y;
    }
    return true;
}

bool windowBorders(int& left, int& top, int& right, int& bottom)
{
    left = windowRecord.borderLeft;
    top = windowRecord.borderTop;
    right = windowRecord.borderRight;
    bottom = windowRecord.borderBottom;
    return windowRecord.open;
}

bool screenSize(int& width, int& height)
{
    width = windowRecord.screenWidth;
    height = windowRecord.screenHeight;
    return true;
}

void setCursorVisible(bool visible)
{
    windowRecord.cursorVisible = visible;
}

void captureMouse(bool capture)
{
    windowRecord.captured = capture;
}

bool clientOrigin(int& x, int& y)
{
    x = windowRecord.clientX;
    y = windowRecord.clientY;
    return windowRecord.open;
}

bool mousePosition(int& x, int& y)
{
    x = windowRecord.mouseX;
    y = windowRecord.mouseY;
    return true;
}

void warpMouse(int x, int y)
{
    ++windowRecord.warpCalls;
    windowRecord.mouseX = x;
    windowRecord.mouseY = y;
}

bool registerRawMice()
{
    return windowRecord.rawMice;
}

bool rawMouseName(uintptr_t device, char* out, int outSize)
{
    if (!out || outSize <= 0)
        return false;
    // An unknown device leaves the caller with an empty string rather than old buffer contents.
    out[0] = '\0';
    for (const auto& [handle, name] : windowRecord.rawNames)
        if (handle == device)
        {
            // A name that is too long is cut to fit and still terminated: with an outSize of 4,
            // "mouse" becomes "mou", and the result is still true.
            snprintf(out, size_t(outSize), "%s", name.c_str());
            return true;
        }
    return false;
}

} // namespace os
