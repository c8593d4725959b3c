// The message dialog: a framed box with a title, a word-wrapped message in a list and one to
// three buttons along its bottom edge, each with its own callback, and a cancel callback for
// Escape. Screens set the labels, the callbacks and the click sound after Open.
#pragma once
#include "engine/button.h"
#include "engine/dialog.h"
#include "engine/listbox.h"

#include <cstdint>

constexpr int kMsgBoxButtons = 3;

struct MsgBox : Dialog<MsgBox>
{
    ListBox list; // the message text
    Button buttons[kMsgBoxButtons];
    DialogCallback buttonCallbacks[kMsgBoxButtons]; // each runs after the box has closed
    DialogCallback cancelCallback;                  // Escape
    int32_t buttonPressed[kMsgBoxButtons];          // each 1 only in the step of its click
    int32_t cancelled;                              // 1 only in the step Escape closed the box
    int32_t clickSound;                             // -1 silent

    MsgBox() { Reset(); }
    MsgBox(const MsgBox&) = delete;
    MsgBox& operator=(const MsgBox&) = delete;

    // Every field zero, no callbacks, the list's lines freed, click sound -1.
    void Reset();
    void FreeAll();
    void Destroy();
    // A visible box titled "MsgBox" with one "^1Okay" button and an empty message.
    void Open(Image* newTarget, Image* newBackground, DirtyRectGrid* newDirtySink,
              Font* newTitleFont, Font* newTextFont, Font* newButtonFont, int32_t x1, int32_t y1,
              int32_t x2, int32_t y2);
    // Plain text, word-wrapped and shown as it is: callers format first.
    void SetText(const char* text);
    // Lays out n buttons (more than 3 count as 3) labelled "Button", the others hidden.
    void SetButtonCount(int32_t n);
    // Escape, then the buttons (a click closes the box, then runs that button's callback),
    // then the list.
    void Update(double stepSeconds);
    int32_t IsMouseOver() const;
    // Fill and border (written when opaque, else blended) and the title.
    void DrawFrame(uint8_t* pixels, int32_t pitch, const PixelFormat& format);
    void DrawWidgets();
    void RenderWidgets(uint8_t* pixels, int32_t pitch, const PixelFormat& format);
};
