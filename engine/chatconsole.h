// The chat overlay of network games: the last few messages shown over the play field for a
// while after each one, and an input line opened and closed with Enter. Sent text is echoed
// with the sender prefix and handed to the owner's send callback; received text comes in
// through AddMessage. The owner renders it each frame while it is active: the message list
// while showing, the input and the prompt (Draw) while the input is open.
#pragma once
#include "engine/button.h"
#include "engine/font.h"
#include "engine/listbox.h"
#include "engine/textbox.h"

#include <cstdint>

constexpr int kChatTextSize = 255; // the prompt and the sender prefix: 254 characters each
constexpr int32_t kChatLines = 6;
constexpr int32_t kChatInputLength = 100;
constexpr double kChatDisplayMs = 8000.0;

using ChatSendCallback = void (*)(const char* echo); // prefix + the typed message

struct ChatConsole
{
    WidgetColour listFrame; // both fully transparent: the list draws its text only
    WidgetColour listFill;
    TextBox input;
    ListBox messages;
    Font* font;
    Rect inputRect;
    char prompt[kChatTextSize];
    int32_t promptX, promptY;
    int32_t active;                   // used at least once
    int32_t showing;                  // the messages are on display
    int32_t inputOpen;                // the input line is shown and takes keys
    int32_t enterLatch;               // Enter stays down after it was acted on
    char senderPrefix[kChatTextSize]; // the owner fills it
    double displayTime;               // milliseconds
    double countdown;                 // milliseconds left before the messages are hidden
    ChatSendCallback sendCallback;

    ChatConsole() { Reset(); }
    ChatConsole(const ChatConsole&) = delete;
    ChatConsole& operator=(const ChatConsole&) = delete;

    void Reset();
    void Destroy();
    // Lays the console out in treb11Font: the messages in messageRect, the input line in
    // inputRect with its prompt just above it.
    void Open(const Rect& messageRect, const Rect& newInputRect);
    // One step: Enter opens and closes the input and sends what was typed; the messages hide
    // once the countdown runs out while the input is closed.
    void Update(double stepSeconds);
    // A received message, shown as it is; restarts the countdown.
    void AddMessage(const char* text);
    // The prompt above the input line.
    void Draw(uint8_t* pixels, int32_t pitch, const PixelFormat& format);

private:
    void FillWithEmptyLines();
    void Toggle();
};
