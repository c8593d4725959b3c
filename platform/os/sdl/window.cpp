#include "platform/os/sdl/sdlwindow.h"
#include "platform/os/sdl/translate.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string_view>

namespace os {

namespace {

SDL_Window* window = nullptr;
std::deque<WindowMessage> pending; // messages of an event not yet handed out
bool quitPosted = false;
int quitCode = 0;

bool takeQuit(WindowMessage& out)
{
    if (!quitPosted)
        return false;
    quitPosted = false;
    out = WindowMessage{};
    out.kind = MessageKind::Quit;
    out.code = quitCode;
    return true;
}

// True when SDL_VIDEODRIVER (a comma-separated list, any case) names the driver.
bool driverAskedFor(std::string_view driver)
{
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    std::string_view list = asked ? asked : "";
    while (!list.empty())
    {
        const size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (name.size() == driver.size() &&
            SDL_strncasecmp(name.data(), driver.data(), driver.size()) == 0)
            return true;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

} // namespace

bool startVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    // Without a display SDL falls back to a driver that shows nothing and reports success: a
    // game nobody can see would run on. Those drivers serve only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view name = driver ? driver : "";
    if ((name == "offscreen" || name == "dummy") && !driverAskedFor(name))
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    atexit(SDL_Quit);
    return true;
}

SDL_Window* sdlWindow()
{
    return window;
}

bool openWindow(int width, int height, const char* title)
{
    if (window)
        return true;
    if (!startVideo())
        return false;
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                              height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!window)
        return false;
    WindowMessage created;
    created.kind = MessageKind::Create;
    pending.push_front(created);
    return true;
}

void destroyWindow()
{
    if (window)
        SDL_DestroyWindow(window);
    window = nullptr;
    pending.clear();
}

// Like the system's own queue, the quit message comes only once nothing else is waiting; once
// the window is gone nothing else comes at all.
bool pollMessage(WindowMessage& out)
{
    if (!startVideo())
        return takeQuit(out);
    SDL_Event event;
    while (pending.empty() && SDL_PollEvent(&event))
    {
        if (!window)
            continue;
        WindowMessage messages[kMaxMessagesPerEvent];
        const int count = translateEvent(event, messages);
        for (int i = 0; i < count; ++i)
            pending.push_back(messages[i]);
    }
    if (pending.empty())
        return takeQuit(out);
    out = pending.front();
    pending.pop_front();
    return true;
}

void waitMessage()
{
    if (pending.empty() && !quitPosted && startVideo())
        SDL_WaitEvent(nullptr);
}

void waitMessageFor(uint32_t milliseconds)
{
    if (pending.empty() && !quitPosted && startVideo())
        SDL_WaitEventTimeout(nullptr, int(std::min<uint32_t>(milliseconds, 1000)));
}

void postQuitMessage(int code)
{
    quitPosted = true;
    quitCode = code;
}

void exitProcess(int code)
{
    std::exit(code);
}

void showWindow()
{
    if (window)
        SDL_ShowWindow(window);
}

void minimizeWindow()
{
    if (window)
        SDL_MinimizeWindow(window);
}

void focusWindow()
{
    if (window)
        SDL_RaiseWindow(window);
}

bool windowBorders(int& left, int& top, int& right, int& bottom)
{
    left = top = right = bottom = 0;
    if (!window || SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
    {
        left = top = right = bottom = 0;
        return false;
    }
    return true;
}

bool placeWindow(int x, int y, int outerWidth, int outerHeight)
{
    if (!window)
        return false;
    int left, top, right, bottom;
    windowBorders(left, top, right, bottom);
    const int width = outerWidth - left - right;
    const int height = outerHeight - top - bottom;
    if (width <= 0 || height <= 0)
        return false;
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowPosition(window, x + left, y + top);
    return true;
}

bool windowPosition(int& x, int& y)
{
    x = y = 0;
    if (!window)
        return false;
    int left, top, right, bottom;
    windowBorders(left, top, right, bottom);
    SDL_GetWindowPosition(window, &x, &y);
    x -= left;
    y -= top;
    return true;
}

bool screenSize(int& width, int& height)
{
    width = height = 0;
    // The mode the display shows now: in an exclusive full-screen mode that is the game's
    // mode, not the desktop's, or the pointer would be measured from the wrong origin.
    SDL_DisplayMode mode;
    if (!startVideo() || SDL_GetCurrentDisplayMode(0, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    return true;
}

void setCursorVisible(bool visible)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void captureMouse(bool capture)
{
    if (window)
        SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

bool clientOrigin(int& x, int& y)
{
    x = y = 0;
    if (!window)
        return false;
    SDL_GetWindowPosition(window, &x, &y);
    return true;
}

bool mousePosition(int& x, int& y)
{
    x = y = 0;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_GetGlobalMouseState(&x, &y);
    return true;
}

void warpMouse(int x, int y)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_WarpMouseGlobal(x, y);
}

// SDL merges every mouse into one pointer, so there are no separate mice to report.
bool registerRawMice()
{
    return false;
}

bool rawMouseName(uintptr_t, char* out, int outSize)
{
    if (out && outSize > 0)
        out[0] = '\0';
    return false;
}

} // namespace os
