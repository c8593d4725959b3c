/*
 * Runs a modal-style message dialog on top of the shared dialog frame. Open builds the frame, then
 * the buttons, then the list, because each is placed from the one before. Update then turns Escape
 * or a click into a closed box, a callback and a flag that lasts one step. Layout and text changes
 * set redraw, and the drawing methods pass the work on to the frame, the list and the buttons.
 */
#include "engine/msgbox.h"

#include "platform/sound.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kMsgBoxLines = 255;

void playIfSet(int32_t sound)
{
    if (sound != -1)
        playSound(sound);
}

} // namespace

void MsgBox::Reset()
{
    ResetFrame();
    list.Reset();
    for (Button& button : buttons)
        button.Reset();
    std::fill(std::begin(buttonCallbacks), std::end(buttonCallbacks), nullptr);
    cancelCallback = nullptr;
    std::fill(std::begin(buttonPressed), std::end(buttonPressed), 0);
    cancelled = 0;
    clickSound = -1;
}

void MsgBox::FreeAll()
{
    Reset();
}

void MsgBox::Destroy()
{
    FreeAll();
    for (Button& button : buttons)
        button.Destroy();
    list.Destroy();
}

void MsgBox::Open(Image* newTarget, Image* newBackground, DirtyRectGrid* newDirtySink,
                  Font* newTitleFont, Font* newTextFont, Font* newButtonFont, int32_t x1,
                  int32_t y1, int32_t x2, int32_t y2)
{
    FreeAll();
    OpenFrame(newTarget, newBackground, newDirtySink, newTitleFont, newTextFont, newButtonFont,
              "MsgBox", x1, y1, x2, y2);
    // Must come before list.Create, which ends the list one margin above buttons[0].
    SetButtonCount(1);
    buttons[0].SetLabel("^1Okay");
    buttons[0].lastDrawn = BUTTON_HIDDEN;
    buttons[0].clickCallback = nullptr;
    list.Create(target, background, dirtySink, textFont, kMsgBoxLines, titleCode, 0, x1 + margin,
                ContentTop(), x2 - margin, buttons[0].rect.top - margin);
    // Zero alpha leaves the list without border or fill, so the dialog's own fill shows behind the
    // text; the shades are derived from these colours and must follow them.
    list.border = list.fill = WidgetColour{};
    list.ComputeShades();
    list.outline = outlineOf(textFont);
    list.locked = 0;
    std::fill(std::begin(buttonCallbacks), std::end(buttonCallbacks), nullptr);
    cancelCallback = nullptr;
    std::fill(std::begin(buttonPressed), std::end(buttonPressed), 0);
    cancelled = 0;
    clickSound = -1;
    redraw = 1;
}

void MsgBox::SetText(const char* text)
{
    list.Clear();
    // Null text leaves the message empty.
    if (text)
        list.AddWrappedText(text, int32_t(std::strlen(text)));
    redraw = 1;
}

// Relabels every button it shows, so labels are set after it; the callbacks stay. The row's top
// does not depend on n, so the list made in Open still fits.
void MsgBox::SetButtonCount(int32_t n)
{
    n = std::clamp(n, 0, kMsgBoxButtons);
    for (Button& button : buttons)
        button.state = button.lastDrawn = BUTTON_HIDDEN;
    const int32_t buttonHeight =
        (buttonFont ? int32_t(buttonFont->lineHeight * buttonFont->scaleY) : 0) + 6;
    // The rect's edges are inclusive. With left 100 and right 499, w is 400: two buttons are 100
    // wide and start at 183 and 316, three are 80 wide and start at 160, 260 and 359.
    const int32_t w = rect.right - rect.left + 1;
    const int32_t bottom = rect.bottom - margin;
    const int32_t top = bottom - buttonHeight;
    const int32_t buttonWidth = n == 3 ? w / 5 : w / 4;
    int32_t lefts[kMsgBoxButtons] = {};
    if (n == 1)
        lefts[0] = rect.left + w / 2 - buttonWidth / 2;
    else if (n == 2)
    {
        lefts[0] = rect.left + w / 3 - buttonWidth / 2;
        lefts[1] = rect.right - w / 3 - buttonWidth / 2;
    }
    else if (n == 3)
    {
        lefts[0] = rect.left + w / 4 - buttonWidth / 2;
        lefts[1] = rect.left + w / 2 - buttonWidth / 2;
        lefts[2] = rect.right - w / 4 - buttonWidth / 2;
    }
    for (int32_t i = 0; i < n; ++i)
        createDialogButton(buttons[i], *this, "Button", lefts[i], top, lefts[i] + buttonWidth,
                           bottom);
    redraw = 1;
}

void MsgBox::Update(double stepSeconds)
{
    // Cleared even while hidden, so a flag from the closing step does not linger.
    std::fill(std::begin(buttonPressed), std::end(buttonPressed), 0);
    cancelled = 0;
    if (!visible)
        return;
    if (takeEscape())
    {
        playIfSet(clickSound);
        // Closing first lets the callback open the box again without it being closed afterwards.
        Close();
        if (cancelCallback)
            cancelCallback();
        cancelled = 1;
        return;
    }
    for (int32_t i = 0; i < kMsgBoxButtons; ++i)
    {
        if (!updateShownButton(buttons[i]))
            continue;
        playIfSet(clickSound);
        Close();
        if (buttonCallbacks[i])
            buttonCallbacks[i]();
        // Set after the callback, since a callback that calls Open clears these flags.
        buttonPressed[i] = 1;
        return; // the box is closed: the other buttons and the list wait for it to reopen
    }
    list.Update(stepSeconds);
}

// The bare frame does not count, only a highlighted button or the list.
int32_t MsgBox::IsMouseOver() const
{
    if (!visible)
        return 0;
    for (const Button& button : buttons)
        if (button.IsHighlighted())
            return 1;
    return list.IsMouseOver();
}

void MsgBox::DrawFrame(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    DrawFrameOnto(pixels, pitch, format, true);
}

void MsgBox::DrawWidgets()
{
    list.Draw();
    for (Button& button : buttons)
        button.Redraw();
}

void MsgBox::RenderWidgets(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    for (Button& button : buttons)
        button.Render(pixels, pitch, format);
    list.Render(pixels, pitch, format);
}
