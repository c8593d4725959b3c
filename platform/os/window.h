// The game's one window and the messages it receives, as the shell sees them.
#pragma once
#include <cstdint>

namespace os {

// The shell's message kinds; `number` in messageNumber() is what the message log prints.
enum class MessageKind
{
    Create,
    Destroy,
    Move,
    Size,
    Activate,
    SetFocus,
    KillFocus,
    Paint,
    Close,
    Quit,
    ShowWindow,
    ActivateApp,
    KeyDown,
    KeyUp,
    SysKeyDown,
    SysKeyUp,
    MouseMove,
    LeftButtonDown,
    LeftButtonUp,
    RightButtonDown,
    RightButtonUp,
    MiddleButtonDown,
    MiddleButtonUp,
    MouseWheel,
    MouseLeave,
    PaletteChanged,  // another window changed the system palette (`active` 1: this one did)
    QueryNewPalette, // the window may realise its palette
    RawInput,        // one report of a raw mouse
};

// One report of a physical mouse, as the raw-input system hands it over.
struct RawMouseReport
{
    bool fromMouse = true; // reports of other devices are ignored
    uintptr_t device = 0;  // the device's handle; 0 for none
    int flags = 0;         // bit 1: lastX, lastY are absolute
    int buttonFlags = 0;   // 0x1 left down, 0x2 left up, 0x4 right down, 0x8 right up, 0x400 wheel
    int buttonData = 0;    // the wheel's signed delta, 120 per notch
    int lastX = 0;
    int lastY = 0;
};

struct WindowMessage
{
    MessageKind kind = MessageKind::Paint;
    int key = 0;   // virtual-key number of key messages
    int width = 0; // Size: new client size
    int height = 0;
    int active = 0;    // Activate: 0 inactive, 1 active, 2 clicked; ActivateApp: non-zero active
    int minimized = 0; // Activate: the window is minimised
    int wheel = 0;     // MouseWheel: signed delta, 120 per notch away from the user
    int x = 0;         // mouse messages and Move: position in client pixels
    int y = 0;
    int code = 0;       // Quit: the exit code
    RawMouseReport raw; // RawInput
};

// Opens the window hidden; its first message is Create. False: no window.
bool openWindow(int width, int height, const char* title);
void destroyWindow();
bool pollMessage(WindowMessage& out);       // false at once when none is waiting
void waitMessage();                         // sleeps until a message is waiting
void waitMessageFor(uint32_t milliseconds); // the same, for at most that long
void postQuitMessage(int code);             // delivered after the messages already waiting
[[noreturn]] void exitProcess(int code);

void showWindow();
void focusWindow();
void minimizeWindow();
// Hands the address to the desktop's opener ("xdg-open") as its one argument, no shell in
// between; true only when the opener started.
bool openWebPage(const char* address);
// The outer rectangle (frame included) the window is placed in.
bool placeWindow(int x, int y, int outerWidth, int outerHeight);
bool windowPosition(int& x, int& y); // the outer top-left corner
// Frame sizes around the client area; false (all 0) when the system tells none.
bool windowBorders(int& left, int& top, int& right, int& bottom);
bool screenSize(int& width, int& height); // the primary display's current mode
void setCursorVisible(bool visible);
void captureMouse(bool capture);

// The drawable area's top-left corner in screen coordinates.
bool clientOrigin(int& x, int& y);
// The pointer in screen coordinates, and moving it there.
bool mousePosition(int& x, int& y);
void warpMouse(int x, int y);

// Raw input of several mice: registers for the reports (false where the system cannot tell
// mice apart) and reads a device's name (false when it cannot be read).
bool registerRawMice();
bool rawMouseName(uintptr_t device, char* out, int outSize);

} // namespace os
