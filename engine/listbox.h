// The scrolling text list of the screens: a bounded history of lines, newest first, each kept
// with the colour code it starts in, so colours carry from one wrapped line to the next. An
// optional scroll bar (two arrows and a thumb) scrolls the history; a selectable list picks a
// line with the mouse and marks it with a bar whose colour cycles through a ramp.
#pragma once
#include "engine/button.h"
#include "engine/font.h"
#include "engine/image.h"
#include "platform/dirtygrid.h"
#include "platform/linkedlist.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"

#include <cstdint>

constexpr int kListBufferSize = 1024; // the format and line buffers: 1023 characters each
constexpr int32_t kListShadeBlack = kShadeCount; // the arrow glyphs' shade
constexpr int32_t kListShadeCount = kShadeCount + 1;

using ListSelectCallback = void (*)(int32_t index); // 0 is the newest line

// Extra texts drawn on the rows of the lines, at x with the font alignment. Nothing in the
// game adds one; the lines' rules hold for them.
struct ListColumn
{
    int32_t x = 0;
    int32_t alignment = kAlignLeft;
    char** texts = nullptr; // capacity entries parallel to the lines, owned; null entries
};

// Screens keep lists as globals and inside other widgets. After Create an owner may set the
// colours (then ComputeShades), the outline, selectable (after SetHighlightRamp), locked,
// visible, the highlight insets, the callback and the sounds; the list only reads them.
struct ListBox
{
    Image* target;     // null: drawn into the present target every render
    Image* background; // null: the rect is restored black
    DirtyRectGrid* dirtySink;
    Font* font;
    int32_t capacity; // lines kept; below 1 keeps none
    int32_t count;
    char** lines; // capacity entries, 0 the newest: "^" + colour code + text, owned
    LinkedList<ListColumn> columns;
    int32_t x, y, width, height;
    Rect rect;
    int32_t visible;
    int32_t shown;  // visible at the last draw
    Rect listRect;  // rect without the scroll-bar strip
    Rect innerRect; // listRect less 1: the clip of the text
    int32_t marginX, marginY;
    Rect textRect;       // listRect less the margins
    WidgetColour border; // alpha 0: no border, bevels or arrow glyphs
    WidgetColour fill;   // alpha 0: no fill
    char currentCode;    // the code the next line starts in
    WidgetColour shades[kListShadeCount];
    int32_t scrollBarWidth;
    int32_t thumbWidth, thumbHeight;
    int32_t thumbOffset; // the thumb's centre above the track bottom
    int32_t trackLength, trackTop, trackBottom;
    Rect thumbRect;
    ButtonState thumbState; // pressed means dragged
    int32_t arrowWidth, arrowHeight;
    Rect upRect;
    ButtonState upState;
    Rect downRect;
    ButtonState downState;
    int32_t redraw;
    char formatBuffer[kListBufferSize];
    char lineBuffer[kListBufferSize];
    int32_t firstShown; // the newest line on display
    int32_t lastFirstShown;
    int32_t fit; // lines that fit
    int32_t lineHeight;
    PaletteBlock* outline;
    int32_t scrollBar;
    int32_t locked; // ignores the mouse; renders no scroll bar or highlight
    int32_t selectable;
    PaletteBlock highlightRamp; // the bar's colour is read from its rotating entries
    uint8_t highlightAlpha;
    double rampStep; // seconds per rotation of the ramp
    double rampTime;
    int32_t selected; // -1: none
    int32_t highlightInsetX, highlightInsetY, highlightOffsetY;
    int32_t pressLatch; // the left button went down inside the inner rect
    ListSelectCallback selectCallback;
    int32_t selectedNow;              // 1 only in the step that selected a line
    int32_t scrollSound, selectSound; // sample indices, -1 silent

    ListBox() : lines(nullptr) { Construct(); }
    ~ListBox() { Destroy(); }
    ListBox(const ListBox&) = delete;
    ListBox& operator=(const ListBox&) = delete;

    void Construct();
    // Frees every line and column; every field zero but the sounds (-1).
    void Reset();
    void Destroy();
    void Create(Image* newTarget, Image* newBackground, DirtyRectGrid* newDirtySink, Font* newFont,
                int32_t newCapacity, char colourCode, int32_t withScrollBar, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2);
    void SetLineHeight(int32_t pixels);
    // Text from outside (names, chat, file names) goes in only as a "%s" argument.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The text cut into lines of the text rect's width; a "%" is an ordinary character.
    void AddWrappedText(const char* text, int32_t length);
    // One line of the first `length` characters (at most 1023), newest first.
    void AddLine(const char* text, int32_t length);
    void Clear(); // the selection index stays
    void ScrollDown();
    void ScrollToTop();
    void SelectLine(int32_t index);
    // A ramp from A to B and back (red in the low byte of each word), converted for `format`.
    void SetHighlightRamp(const PixelFormat& format, uint32_t colourA, uint32_t colourB,
                          double cyclesPerSecond);
    void ComputeShades();
    void FreeColumns();
    void ClearColumns();
    // One step: arrows, thumb drag, the ramp and the selection.
    void Update(double stepSeconds);
    int32_t IsMouseOver() const;
    // The line in the band of mouseY, -1 when none or the mouse is outside the inner rect.
    int32_t LineAtMouse(int32_t mouseY) const;
    // The top of line k's row by the layout in use.
    int32_t LineTop(int32_t index) const;
    void Render(uint8_t* pixels, int32_t pitch, const PixelFormat& format);
    void Draw();
    void DrawFrame(uint8_t* pixels, int32_t pitch, const PixelFormat& format);
    void DrawLines(uint8_t* pixels, int32_t pitch, const PixelFormat& format, DirtyRectGrid* sink);
    void DrawScrollBar(uint8_t* pixels, int32_t pitch, const PixelFormat& format);
    void DrawBevelBox(const Rect& box, const WidgetColour& face, const WidgetColour& left,
                      const WidgetColour& top, const WidgetColour& right,
                      const WidgetColour& bottom, uint8_t* pixels, int32_t pitch,
                      const PixelFormat& format);
    void EraseThumb();
    void PlaceThumb();
    void ThumbRectFromOffset();

private:
    int32_t RowHeight() const;
    int32_t GlyphHeight() const;
    bool TopAligned() const;
    void FreeLines();
    void DrawLine(int32_t index, int32_t top, uint8_t* pixels, int32_t pitch,
                  const PixelFormat& format, DirtyRectGrid* sink);
    void ScrollOlder();
    void DragThumb(int32_t mouseY);
    void RotateRamp(double stepSeconds);
};
