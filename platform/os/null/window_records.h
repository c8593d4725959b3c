// What the null window remembers and what tests decide about it.
#pragma once
#include "platform/os/window.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace os {

struct WindowPlacement
{
    int x, y, outerWidth, outerHeight;
};

struct WindowRecord
{
    // Decided by tests.
    bool openFails = false;
    int screenWidth = 1024;
    int screenHeight = 768;
    int borderLeft = 0;
    int borderTop = 0;
    int borderRight = 0;
    int borderBottom = 0;
    std::deque<WindowMessage> queue; // messages pollMessage hands out, front first
    int mouseX = 0;                  // the pointer in screen coordinates
    int mouseY = 0;
    bool webPageOpens = true;                                // whether openWebPage's opener starts
    bool rawMice = false;                                    // the system can report several mice
    std::vector<std::pair<uintptr_t, std::string>> rawNames; // readable device names

    // Recorded.
    bool open = false;
    int openCalls = 0;
    std::string title;
    int width = 0;
    int height = 0;
    int destroyCalls = 0;
    int showCalls = 0;
    int focusCalls = 0;
    int minimizeCalls = 0;
    std::vector<std::string> openedPages; // every address openWebPage was given
    std::vector<WindowPlacement> placements;
    int clientX = 0; // the client area, from the latest placement or full-screen switch
    int clientY = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    int warpCalls = 0;
    bool cursorVisible = true;
    bool captured = false;
    int waitCalls = 0;
    std::vector<uint32_t> timedWaits; // waitMessageFor's limits, in call order
    bool exited = false;
    int exitCode = -1;

    void push(const WindowMessage& message) { queue.push_back(message); }
};
extern WindowRecord windowRecord;

// Makes exitProcess return to the test instead of ending it; the test's call then unwinds
// through ProcessExit, which tests catch.
struct ProcessExit
{
    int code;
};

} // namespace os
