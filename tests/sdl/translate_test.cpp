/*
 * Feeds hand-built SDL events to the translation layer and checks the window messages that come
 * out. A scancode first becomes a virtual key number, and translateEvent then turns one event into
 * zero or more messages, returning how many it wrote to the caller's array. These tests need no
 * window, because the events are filled in directly. The last test opens a real one and reads its
 * messages through pollMessage, from creation to quit.
 */
#include "platform/os/keys.h"
#include "platform/os/sdl/translate.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using os::MessageKind;

// Builds a key event from a zeroed union. The keycode field stays 0, so the expected results can
// come only from the scancode and the modifiers.
SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, Uint16 modifiers)
{
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    return event;
}

// The two data values carry the new width and height for a size change; the other events tested
// here leave them at 0.
SDL_Event windowEvent(Uint8 kind, int data1 = 0, int data2 = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

} // namespace

TEST(VirtualKeys, PhysicalKeysOfAUsKeyboard)
{
    // The numbers agree with the Windows virtual-key codes. Letters and digits equal their ASCII
    // values, while left and right modifiers share one number, as do both Enter keys. SDL orders
    // its digit scancodes 1 to 9 and then 0, on the keypad too, so zero cannot be reached by the
    // same offset as the others. F12 and F13 are neighbours here (123, 124) but not among the
    // scancodes.
    const struct
    {
        SDL_Scancode scancode;
        int virtualKey;
    } cases[] = {
        {SDL_SCANCODE_A, 'A'},         {SDL_SCANCODE_Z, 'Z'},          {SDL_SCANCODE_1, '1'},
        {SDL_SCANCODE_9, '9'},         {SDL_SCANCODE_0, '0'},          {SDL_SCANCODE_RETURN, 13},
        {SDL_SCANCODE_KP_ENTER, 13},   {SDL_SCANCODE_ESCAPE, 27},      {SDL_SCANCODE_BACKSPACE, 8},
        {SDL_SCANCODE_TAB, 9},         {SDL_SCANCODE_SPACE, 32},       {SDL_SCANCODE_F1, 112},
        {SDL_SCANCODE_F5, 116},        {SDL_SCANCODE_F8, 119},         {SDL_SCANCODE_F10, 121},
        {SDL_SCANCODE_F12, 123},       {SDL_SCANCODE_F13, 124},        {SDL_SCANCODE_LEFT, 37},
        {SDL_SCANCODE_UP, 38},         {SDL_SCANCODE_RIGHT, 39},       {SDL_SCANCODE_DOWN, 40},
        {SDL_SCANCODE_LSHIFT, 16},     {SDL_SCANCODE_RSHIFT, 16},      {SDL_SCANCODE_LCTRL, 17},
        {SDL_SCANCODE_RCTRL, 17},      {SDL_SCANCODE_LALT, 18},        {SDL_SCANCODE_RALT, 18},
        {SDL_SCANCODE_PAGEUP, 33},     {SDL_SCANCODE_PAGEDOWN, 34},    {SDL_SCANCODE_END, 35},
        {SDL_SCANCODE_HOME, 36},       {SDL_SCANCODE_INSERT, 45},      {SDL_SCANCODE_DELETE, 46},
        {SDL_SCANCODE_KP_0, 96},       {SDL_SCANCODE_KP_9, 105},       {SDL_SCANCODE_KP_PLUS, 107},
        {SDL_SCANCODE_MINUS, 189},     {SDL_SCANCODE_EQUALS, 187},     {SDL_SCANCODE_COMMA, 188},
        {SDL_SCANCODE_PERIOD, 190},    {SDL_SCANCODE_SLASH, 191},      {SDL_SCANCODE_GRAVE, 192},
        {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_AUDIOPLAY, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::virtualKeyForScancode(c.scancode), c.virtualKey) << c.scancode;
    // One step outside either end of the scancode range gives 0, the same answer as for a key
    // without a number.
    EXPECT_EQ(os::virtualKeyForScancode(-1), 0);
    EXPECT_EQ(os::virtualKeyForScancode(SDL_NUM_SCANCODES), 0);

    // No two letters, digits or function keys share a number, and all fit the key states.
    std::set<int> seen;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
    {
        const int key = os::virtualKeyForScancode(scancode);
        EXPECT_GE(key, 0);
        EXPECT_LT(key, 255);
        // Only these ranges must be unique; 112 to 135 are F1 to F24. Other numbers may repeat, as
        // 16 does for both Shift keys and 0 for unmapped keys.
        if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || (key >= 112 && key <= 135))
        {
            // insert reports false in second when the number was already there.
            EXPECT_TRUE(seen.insert(key).second) << key;
        }
    }
}

TEST(TranslateEvent, KeysAndTheSystemKeyRules)
{
    // Alt turns a key into a system key, unless Ctrl is held as well: Alt+Q is a system key,
    // Ctrl+Alt+Q an ordinary one. F10 and Alt itself are system keys even with no modifier set.
    // Pressing Ctrl while only Alt is in the modifiers already counts as Ctrl held, so it stays
    // ordinary.
    const struct
    {
        Uint32 type;
        SDL_Scancode scancode;
        Uint16 modifiers;
        MessageKind kind;
        int key;
    } cases[] = {
        {SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE, MessageKind::KeyDown, 'A'},
        {SDL_KEYUP, SDL_SCANCODE_A, KMOD_NONE, MessageKind::KeyUp, 'A'},
        {SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT, MessageKind::SysKeyDown, 13},
        {SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_NONE, MessageKind::SysKeyDown, 18},
        {SDL_KEYUP, SDL_SCANCODE_LALT, KMOD_NONE, MessageKind::SysKeyUp, 18},
        {SDL_KEYUP, SDL_SCANCODE_A, KMOD_RALT, MessageKind::SysKeyUp, 'A'},
        {SDL_KEYDOWN, SDL_SCANCODE_F10, KMOD_NONE, MessageKind::SysKeyDown, 121},
        {SDL_KEYUP, SDL_SCANCODE_F10, KMOD_NONE, MessageKind::SysKeyUp, 121},
        {SDL_KEYDOWN, SDL_SCANCODE_Q, KMOD_LALT | KMOD_LCTRL, MessageKind::KeyDown, 'Q'},
        {SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LALT, MessageKind::KeyDown, 17},
        {SDL_KEYDOWN, SDL_SCANCODE_T, KMOD_LCTRL, MessageKind::KeyDown, 'T'},
        {SDL_KEYDOWN, SDL_SCANCODE_F5, KMOD_SHIFT, MessageKind::KeyDown, 116},
    };
    for (const auto& c : cases)
    {
        os::WindowMessage out[os::kMaxMessagesPerEvent];
        // The count is asserted before out[0] is read, since with no message written the entry
        // would say nothing about this event.
        ASSERT_EQ(os::translateEvent(keyEvent(c.type, c.scancode, c.modifiers), out), 1)
            << c.scancode;
        EXPECT_EQ(out[0].kind, c.kind) << c.scancode << " " << c.modifiers;
        EXPECT_EQ(out[0].key, c.key) << c.scancode;
    }
    os::WindowMessage out[os::kMaxMessagesPerEvent];
    // A key without a virtual number produces no message at all, rather than one with key 0.
    EXPECT_EQ(os::translateEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_AUDIOPLAY, 0), out), 0);
}

TEST(TranslateEvent, WindowEvents)
{
    os::WindowMessage out[os::kMaxMessagesPerEvent];
    ASSERT_EQ(os::translateEvent(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480), out), 1);
    EXPECT_EQ(out[0].kind, MessageKind::Size);
    EXPECT_EQ(out[0].width, 640);
    EXPECT_EQ(out[0].height, 480);

    // Losing focus expands into three messages, so kMaxMessagesPerEvent cannot go below 3. Their
    // order is part of the contract: the window is deactivated before the application.
    ASSERT_EQ(os::translateEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), out), 3);
    EXPECT_EQ(out[0].kind, MessageKind::Activate);
    EXPECT_EQ(out[0].active, 0);
    EXPECT_EQ(out[1].kind, MessageKind::ActivateApp);
    EXPECT_EQ(out[1].active, 0);
    EXPECT_EQ(out[2].kind, MessageKind::KillFocus);

    // On the way back the first two swap places, with the application activated before its window.
    // The focus message stays last in both directions.
    ASSERT_EQ(os::translateEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), out), 3);
    EXPECT_EQ(out[0].kind, MessageKind::ActivateApp);
    EXPECT_EQ(out[0].active, 1);
    EXPECT_EQ(out[1].kind, MessageKind::Activate);
    EXPECT_EQ(out[1].active, 1);
    EXPECT_EQ(out[2].kind, MessageKind::SetFocus);

    // Minimizing is reported as an activation message with its minimized flag set, not as a kind
    // of its own.
    ASSERT_EQ(os::translateEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED), out), 1);
    EXPECT_EQ(out[0].kind, MessageKind::Activate);
    EXPECT_EQ(out[0].minimized, 1);

    // These events map one to one, and only the kind is checked.
    const struct
    {
        Uint8 event;
        MessageKind kind;
    } single[] = {
        {SDL_WINDOWEVENT_CLOSE, MessageKind::Close},
        {SDL_WINDOWEVENT_EXPOSED, MessageKind::Paint},
        {SDL_WINDOWEVENT_MOVED, MessageKind::Move},
        {SDL_WINDOWEVENT_SHOWN, MessageKind::ShowWindow},
        {SDL_WINDOWEVENT_LEAVE, MessageKind::MouseLeave},
    };
    for (const auto& c : single)
    {
        ASSERT_EQ(os::translateEvent(windowEvent(c.event), out), 1) << int(c.event);
        EXPECT_EQ(out[0].kind, c.kind) << int(c.event);
    }
    // An event with no counterpart is dropped with a count of 0.
    EXPECT_EQ(os::translateEvent(windowEvent(SDL_WINDOWEVENT_TAKE_FOCUS), out), 0);

    // SDL's quit request arrives as Close, just like the window's close button. The Quit kind
    // comes from postQuitMessage, as the last test shows.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(os::translateEvent(quit, out), 1);
    EXPECT_EQ(out[0].kind, MessageKind::Close);
}

TEST(TranslateEvent, MouseButtonsMotionAndWheel)
{
    os::WindowMessage out[os::kMaxMessagesPerEvent];
    const struct
    {
        Uint32 type;
        Uint8 button;
        MessageKind kind;
    } buttons[] = {
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, MessageKind::LeftButtonDown},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, MessageKind::LeftButtonUp},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, MessageKind::RightButtonDown},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, MessageKind::RightButtonUp},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, MessageKind::MiddleButtonDown},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, MessageKind::MiddleButtonUp},
    };
    for (const auto& c : buttons)
    {
        SDL_Event event{};
        event.type = c.type;
        event.button.type = c.type;
        event.button.button = c.button;
        // Two different values, so swapped coordinates would be noticed.
        event.button.x = 12;
        event.button.y = 34;
        ASSERT_EQ(os::translateEvent(event, out), 1);
        EXPECT_EQ(out[0].kind, c.kind);
        EXPECT_EQ(out[0].x, 12);
        EXPECT_EQ(out[0].y, 34);
    }
    SDL_Event extra{};
    // Buttons beyond left, right and middle yield no message.
    extra.type = extra.button.type = SDL_MOUSEBUTTONDOWN;
    extra.button.button = SDL_BUTTON_X1;
    EXPECT_EQ(os::translateEvent(extra, out), 0);

    // One notch is 120 units, and a flipped direction changes the sign: -2 notches give -240, and
    // 1 flipped notch gives -120.
    const struct
    {
        float notches;
        Uint32 direction;
        int delta;
    } wheels[] = {
        {1.0f, SDL_MOUSEWHEEL_NORMAL, 120},
        {-2.0f, SDL_MOUSEWHEEL_NORMAL, -240},
        {1.0f, SDL_MOUSEWHEEL_FLIPPED, -120},
        {0.5f, SDL_MOUSEWHEEL_NORMAL, 60},
    };
    for (const auto& c : wheels)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.preciseY = c.notches;
        // The cast drops the fraction, so half a notch is 0 here, and the expected 60 can only
        // come from preciseY.
        event.wheel.y = int(c.notches);
        event.wheel.direction = c.direction;
        ASSERT_EQ(os::translateEvent(event, out), 1) << c.notches;
        EXPECT_EQ(out[0].kind, MessageKind::MouseWheel);
        EXPECT_EQ(out[0].wheel, c.delta) << c.notches;
    }

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // Positions pass through unclamped: 801 lies beyond an 800 pixel wide window and -3 above its
    // top edge.
    motion.motion.x = 801;
    motion.motion.y = -3;
    ASSERT_EQ(os::translateEvent(motion, out), 1);
    EXPECT_EQ(out[0].kind, MessageKind::MouseMove);
    EXPECT_EQ(out[0].x, 801);
    EXPECT_EQ(out[0].y, -3);
}

TEST(SdlWindow, OpensUnderTheDummyDriverAndDeliversCreateThenQuit)
{
    ASSERT_TRUE(os::openWindow(800, 600, "Vardune Plenar"));
    os::WindowMessage message;
    // Create is already waiting when openWindow returns, ahead of anything that showing the window
    // may add.
    ASSERT_TRUE(os::pollMessage(message));
    EXPECT_EQ(message.kind, MessageKind::Create);
    os::showWindow();
    // Posted while the window still exists, so the loop below shows that destroying it keeps the
    // quit message and its code, while other pending messages are not delivered.
    os::postQuitMessage(3);
    os::destroyWindow();
    // Once the window is gone only the quit message comes.
    bool quit = false;
    while (os::pollMessage(message))
    {
        EXPECT_EQ(message.kind, MessageKind::Quit);
        // An empty queue would skip the loop and its checks, so this flag is what proves that the
        // message arrived.
        quit = message.kind == MessageKind::Quit;
        EXPECT_EQ(message.code, 3);
    }
    EXPECT_TRUE(quit);
}
