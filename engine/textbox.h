// The single-line text-entry widget: typed keys from the input state's key ring become
// characters through a fixed US keyboard map, the text scrolls so that the caret stays in view,
// and three callbacks and three one-step flags tell the owner what happened. The box is drawn
// into its target image only when something changed; the blinking caret goes on top into the
// frame's present target, so it never stays in the image.
#pragma once
#include "engine/button.h"
#include "engine/font.h"
#include "engine/image.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"

#include <cstdint>

constexpr int kCharacterCodes = 256;

constexpr int32_t kCaseNormal = 0;
constexpr int32_t kCaseUpper = 1; // letters always upper case
constexpr int32_t kCaseLower = 2; // letters always lower case

// The keyboard map: the typing keys are the digits, the letters, the space and the eleven
// punctuation keys of a US keyboard.
bool isTypingKey(int key);
char keyToChar(int key);     // the unshifted character of a typing key, else 0
char shiftChar(char symbol); // the shifted form of an unshifted character, else 0

using TextBoxEnterCallback = void (*)(const char* text);
using TextBoxChangeCallback = void (*)(char character); // the typed character or the key's low byte
using TextBoxFocusCallback = void (*)(int32_t always1);

// A plain record that owns its text buffer; screens keep many as globals. Owners set the
// colours, callbacks, forbidden characters, case mode, mask and the focus, visible and disabled
// flags after Create; the box only reads them.
struct TextBox
{
    Image* target;     // null: drawn into the present target every frame
    Image* background; // null: the rect is restored black
    Font* font;
    int32_t x, y, width, height;
    Rect rect; // inclusive
    int32_t visible;
    int32_t shown; // visible as last drawn
    Rect frameRect;
    Rect innerRect; // rect less 1: the clip of text and caret
    int32_t marginX, marginY;
    Rect textRect; // rect less the margins: the text sits on its bottom edge
    WidgetColour border;
    WidgetColour fill;
    char colourCode;
    int32_t redraw;
    int32_t focus; // only a focused box takes keys
    WidgetColour caretColour;
    int32_t caretOn;
    double blinkInterval; // seconds
    double blinkTime;
    int32_t endCaretWidth; // the caret's width after the last character
    int32_t caretHeight;   // the caret covers bottom - height to bottom
    int32_t caretLift;     // its bottom row above the text rect's bottom
    int32_t caret;         // 0 to length
    TextBoxEnterCallback enterCallback;
    TextBoxChangeCallback changeCallback;
    TextBoxFocusCallback focusCallback;
    int32_t entered, changed, focused; // each 1 only in the step it happened
    int32_t maximumLength;
    int32_t length;
    char* buffer;   // maximumLength + 1 bytes, zero-terminated, owned
    int32_t scroll; // pixels of text scrolled out on the left
    int32_t pressedInside;
    PaletteBlock* outline;
    int32_t forbidden[kCharacterCodes]; // by unsigned character code; non-zero: not typed
    int32_t disabled;                   // takes no focus and loses it
    int32_t caseMode;
    // Drawn and measured in place of every character of the text (password boxes); 0: none.
    char maskCharacter;

    TextBox() : buffer(nullptr) { Reset(); }
    ~TextBox() { Destroy(); }
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;

    // Every field zero; the buffer is freed.
    void Reset();
    void Destroy(); // the same as Reset, for arrays of boxes
    // Lays the box out on x1, y1 - x2, y2, visible and focused, with an empty text of at most
    // maximumLength characters (a negative length gives a box that takes none), and empties the
    // key ring so that keys typed before the box existed are not taken.
    void Create(Image* newTarget, Image* newBackground, Font* newFont, int32_t newMaximumLength,
                char newColourCode, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // At most maximumLength characters of the text; the caret goes to its end.
    void SetText(const char* text);
    void ClearText();
    // One input step: focus on a click released inside, one key from the ring, the blink.
    void Update(double stepSeconds);
    // 1 when a click here would give this box the focus: visible, enabled, unfocused, under
    // the mouse.
    int32_t IsMouseOver() const;
    // Restores the rect and draws frame and text into the target image (a hidden box is wiped).
    void Draw();
    // Fill, border and text onto explicit pixels; nothing while hidden.
    void DrawFrame(uint8_t* pixels, int32_t pitch, const PixelFormat& format);
    // The per-frame draw into the present target: the box when it changed (every frame without
    // a target image), then the caret.
    void Render(uint8_t* pixels, int32_t pitch, const PixelFormat& format);
    // Scrolls so that the cell under the caret lies wholly inside the text rect.
    void ScrollToCaret();
    // Pixels from the start of the text to the caret.
    int32_t MeasureToCaret() const;

private:
    char Shown(int32_t index) const;
    int32_t CaretWidth() const;
    void TakeKey(int key);
};
