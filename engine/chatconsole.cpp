/*
 * Runs a chat console: a message list that times out, an input line opened and closed with Enter,
 * and a prompt above that line. Open builds both widgets, Update handles the key, timer and
 * sending, and AddMessage brings in outside text. The active flag starts the full update, showing
 * marks the messages as on display, and inputOpen marks the line as open. These flags share one
 * countdown and a latch that makes each press of Enter count once.
 */
#include "engine/chatconsole.h"

#include "platform/dirtygrid.h"
#include "platform/input.h"
#include "platform/os/keys.h"

#include <cstring>
#include <string>

namespace {

bool enterDown()
{
    return inputState.keyStates[os::kVkReturn] != 0;
}

} // namespace

void ChatConsole::Reset()
{
    listFrame = listFill = WidgetColour{};
    input.Reset();
    messages.Reset();
    font = nullptr;
    inputRect = Rect{};
    std::memset(prompt, 0, sizeof prompt);
    promptX = promptY = 0;
    active = showing = inputOpen = enterLatch = 0;
    std::memset(senderPrefix, 0, sizeof senderPrefix);
    displayTime = countdown = kChatDisplayMs;
    sendCallback = nullptr;
}

void ChatConsole::Destroy()
{
    input.Reset();
    messages.Destroy();
}

void ChatConsole::Open(const Rect& messageRect, const Rect& newInputRect)
{
    // Clears both widgets before they are built again. The flags, timer, sender prefix and send
    // callback are not touched, so they survive a second Open.
    Destroy();
    font = &treb11Font;
    inputRect = newInputRect;
    std::strcpy(prompt, "Chat Message:");
    promptX = inputRect.left + 5;
    // The font must be set before this. The prompt's last row falls just above the input line: top
    // 400 and text height 12 give 388.
    promptY = inputRect.top - font->TextHeight(prompt);
    listFrame = WidgetColour{0, 0, 0, 0};
    listFill = WidgetColour{255, 255, 255, 0};
    messages.Create(nullptr, nullptr, &screenGrid, font, kChatLines, '1', 0, messageRect.left,
                    messageRect.top, messageRect.right, messageRect.bottom);
    messages.border = listFrame;
    messages.fill = listFill;
    messages.ComputeShades();
    messages.redraw = 1;
    FillWithEmptyLines();
    input.Create(nullptr, nullptr, font, kChatInputLength, '1', inputRect.left, inputRect.top,
                 inputRect.right, inputRect.bottom);
}

// New messages then appear at the bottom of the list.
void ChatConsole::FillWithEmptyLines()
{
    messages.currentCode = '1';
    // The loop uses messages.fit, so the list must have been created first.
    for (int32_t i = 0; i < messages.fit; ++i)
        messages.AddLine("", 0);
}

void ChatConsole::Toggle()
{
    countdown = displayTime;
    showing = 1;
    inputOpen = !inputOpen;
    // Enter is normally still down from the press that led here. The latch blocks another toggle
    // until an update sees the key up.
    enterLatch = 1;
}

void ChatConsole::Update(double stepSeconds)
{
    if (!active)
    {
        if (enterDown() && !enterLatch)
        {
            Toggle();
            active = 1;
            // Drops keys queued before the line opened, so they do not reach the input.
            clearKeyQueue();
        }
        if (!enterDown())
            enterLatch = 0;
        return;
    }
    messages.Update(stepSeconds);
    input.Update(stepSeconds);
    // The timer stands still while the user is typing. A step of 0.05 seconds takes off 50 ms, and
    // on expiry the list is emptied but active stays set.
    if (showing && !inputOpen)
    {
        countdown -= stepSeconds * 1000.0;
        if (countdown < 0.0)
        {
            countdown = displayTime;
            showing = 0;
            messages.Clear();
            FillWithEmptyLines();
        }
    }
    if (inputOpen && input.entered && input.length > 0)
    {
        // Typed text is never a format: it goes to the list and the callback as it is.
        const std::string echo = std::string(senderPrefix) + input.buffer;
        messages.AddWrappedText(echo.c_str(), int32_t(echo.size()));
        if (sendCallback)
            sendCallback(echo.c_str());
        // echo holds its own copy of the text, so the list and callback were served before the
        // line is cleared.
        input.ClearText();
        countdown = displayTime;
        inputOpen = 0;
        // The Enter that sent the text is still down; without the latch the test below would
        // reopen the line at once.
        enterLatch = 1;
    }
    if (enterDown() && !enterLatch)
    {
        // Closing the line this way discards its text, and opening it starts empty.
        input.ClearText();
        Toggle();
    }
    if (!enterDown())
        enterLatch = 0;
}

void ChatConsole::AddMessage(const char* text)
{
    if (text)
        messages.AddWrappedText(text, int32_t(std::strlen(text)));
    // Even a null text restarts the timer and shows the list.
    countdown = displayTime;
    active = showing = 1;
}

void ChatConsole::Draw(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    if (!font)
        return;
    const int32_t w = font->TextWidth(prompt);
    const int32_t h = font->TextHeight(prompt);
    // The style the input line's render leaves: code '1', left-aligned, colour codes off.
    prepareWidgetFont(*font, pixels, pitch, format,
                      Rect{promptX, promptY, promptX + w, promptY + h - 1}, outlineOf(font), '1',
                      0);
    font->DrawText(prompt, promptX, promptY);
    addDirtyRect(ScreenRect, screenGrid, promptX, promptY, w, h);
}
