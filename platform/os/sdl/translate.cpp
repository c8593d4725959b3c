/*
 * Turns one SDL event into zero to three window messages. translateEvent picks a helper by event
 * type; the helper fills `out` from the first slot and returns how many it wrote, and pollMessage
 * queues just that many, in that order. Nothing is remembered here between events. Apart from
 * that, sdlPixelFormatForDepth picks the format in which a present wraps the game's pixels.
 */
#include "platform/os/sdl/translate.h"
#include "platform/os/keys.h"

#include <cmath>

namespace os {

namespace {

constexpr int kWheelUnitsPerNotch = 120;

WindowMessage message(MessageKind kind)
{
    WindowMessage out;
    out.kind = kind;
    return out;
}

// F10, Alt itself and any key while Alt is held are system keys, unless Ctrl is held too:
// Ctrl+Alt is how AltGr reaches the game, and those stay ordinary keys.
bool isSystemKey(int virtualKey, Uint16 modifiers)
{
    // Decided before the modifiers are looked at, so F10 stays a system key even with Ctrl held.
    if (virtualKey == kVkF10)
        return true;
    // SDL updates the modifiers before it sends the event, so the release of Alt no longer carries
    // KMOD_ALT; testing the key itself keeps that release a system key. Ctrl's own release is
    // covered the same way below.
    const bool alt = virtualKey == kVkMenu || (modifiers & KMOD_ALT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0 || virtualKey == kVkControl;
    return alt && !ctrl;
}

int translateKey(const SDL_KeyboardEvent& key, WindowMessage* out)
{
    const int virtualKey = virtualKeyForScancode(key.keysym.scancode);
    if (virtualKey == 0)
        return 0;
    const bool system = isSystemKey(virtualKey, key.keysym.mod);
    if (key.type == SDL_KEYDOWN)
        out[0] = message(system ? MessageKind::SysKeyDown : MessageKind::KeyDown);
    else
        out[0] = message(system ? MessageKind::SysKeyUp : MessageKind::KeyUp);
    out[0].key = virtualKey;
    return 1;
}

int translateButton(const SDL_MouseButtonEvent& button, WindowMessage* out)
{
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    // Other buttons, such as the side buttons, give no message.
    switch (button.button)
    {
    case SDL_BUTTON_LEFT:
        out[0] = message(down ? MessageKind::LeftButtonDown : MessageKind::LeftButtonUp);
        break;
    case SDL_BUTTON_RIGHT:
        out[0] = message(down ? MessageKind::RightButtonDown : MessageKind::RightButtonUp);
        break;
    case SDL_BUTTON_MIDDLE:
        out[0] = message(down ? MessageKind::MiddleButtonDown : MessageKind::MiddleButtonUp);
        break;
    default:
        return 0;
    }
    out[0].x = button.x;
    out[0].y = button.y;
    return 1;
}

WindowMessage activation(int active, int minimized)
{
    WindowMessage out = message(MessageKind::Activate);
    out.active = active;
    out.minimized = minimized;
    return out;
}

WindowMessage applicationActivation(int active)
{
    WindowMessage out = message(MessageKind::ActivateApp);
    out.active = active;
    return out;
}

int translateWindowEvent(const SDL_WindowEvent& window, WindowMessage* out)
{
    switch (window.event)
    {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN:
        out[0] = message(MessageKind::ShowWindow);
        out[0].active = window.event == SDL_WINDOWEVENT_SHOWN;
        return 1;
    case SDL_WINDOWEVENT_EXPOSED:
        out[0] = message(MessageKind::Paint);
        return 1;
    case SDL_WINDOWEVENT_MOVED:
        out[0] = message(MessageKind::Move);
        out[0].x = window.data1;
        out[0].y = window.data2;
        return 1;
    // SDL sends this for a resize by the user and by the program alike. SDL_WINDOWEVENT_RESIZED,
    // which can accompany it, falls to the default, so one resize is not reported twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        out[0] = message(MessageKind::Size);
        out[0].width = window.data1;
        out[0].height = window.data2;
        return 1;
    case SDL_WINDOWEVENT_MINIMIZED:
        out[0] = activation(0, 1);
        return 1;
    case SDL_WINDOWEVENT_RESTORED:
        out[0] = activation(1, 0);
        return 1;
    case SDL_WINDOWEVENT_LEAVE:
        out[0] = message(MessageKind::MouseLeave);
        return 1;
    // SDL reports focus per window; the shell wants the application's activation as well,
    // which for one window is the same thing, so all three messages come from one event.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Gaining focus activates the application before the window; losing it goes the other way
        // round. Three messages fill `out` completely, so a fourth needs a larger
        // kMaxMessagesPerEvent.
        out[0] = applicationActivation(1);
        out[1] = activation(1, 0);
        out[2] = message(MessageKind::SetFocus);
        return 3;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        out[0] = activation(0, 0);
        out[1] = applicationActivation(0);
        out[2] = message(MessageKind::KillFocus);
        return 3;
    case SDL_WINDOWEVENT_CLOSE:
        out[0] = message(MessageKind::Close);
        return 1;
    default:
        return 0;
    }
}

} // namespace

// The array reference makes callers supply the full size; the helpers get a bare pointer and rely
// on that.
int translateEvent(const SDL_Event& event, WindowMessage (&out)[kMaxMessagesPerEvent])
{
    switch (event.type)
    {
    case SDL_QUIT: // a close request from outside, such as the session ending
        out[0] = message(MessageKind::Close);
        return 1;
    case SDL_WINDOWEVENT:
        return translateWindowEvent(event.window, out);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return translateKey(event.key, out);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return translateButton(event.button, out);
    case SDL_MOUSEMOTION:
        out[0] = message(MessageKind::MouseMove);
        out[0].x = event.motion.x;
        out[0].y = event.motion.y;
        return 1;
    case SDL_MOUSEWHEEL:
    {
        // Smooth wheels and touchpads report parts of a notch: 0.25 becomes a delta of 30. A
        // flipped direction is negated, so natural scrolling does not reverse the sign.
        float notches = event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        const int delta = int(std::lround(notches * kWheelUnitsPerNotch));
        // Purely sideways scrolling ends here, as does a tiny step: 0.004 notches is 0.48 units
        // and rounds to 0. The remainder is not carried to the next event.
        if (delta == 0)
            return 0;
        out[0] = message(MessageKind::MouseWheel);
        out[0].wheel = delta;
        out[0].x = event.wheel.mouseX;
        out[0].y = event.wheel.mouseY;
        return 1;
    }
    default:
        return 0;
    }
}

// The 24-bit name gives the order of bytes in memory, while the 16-bit and 32-bit names give the
// order of bits within a native integer. For an unknown depth sourceFor makes no surface, and the
// present fails.
Uint32 sdlPixelFormatForDepth(int bitsPerPixel)
{
    switch (bitsPerPixel)
    {
    case 8:
        return SDL_PIXELFORMAT_INDEX8;
    case 16:
        return SDL_PIXELFORMAT_RGB555;
    case 24:
        return SDL_PIXELFORMAT_BGR24;
    case 32:
        // The game's top byte is no coverage; without an alpha mask the window's own format
        // matches and a present is a plain copy, not a per-pixel conversion.
        return SDL_PIXELFORMAT_XRGB8888;
    default:
        return SDL_PIXELFORMAT_UNKNOWN;
    }
}

} // namespace os
