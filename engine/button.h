// The simplest widgets the screens are built from: the framed panel, the bevelled text button
// and the image button. They keep no copy of what lies beneath them: each restores its area
// from a full-screen background image (or fills it black) before it draws again.
#pragma once
#include "engine/font.h"
#include "engine/image.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"

#include <cstdint>

// The state of a button or an image button.
constexpr int32_t BUTTON_HIDDEN = 0;  // not shown, not drawn
constexpr int32_t BUTTON_NORMAL = 1;  // shown, mouse elsewhere (or the button is disabled)
constexpr int32_t BUTTON_HOVER = 2;   // mouse over it, left button up
constexpr int32_t BUTTON_PRESSED = 3; // mouse over it with the left button held
using ButtonState = int32_t;

constexpr int kButtonLabelSize = 100; // 99 characters and the terminator
constexpr int kMaxExtraHotRects = 10;

// A widget colour; alpha 0 means "not drawn" wherever a widget tests it.
struct WidgetColour
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    friend bool operator==(const WidgetColour&, const WidgetColour&) = default;
};

// The position, size and inclusive rect of a widget laid out on the corners x1, y1 - x2, y2.
void placeWidget(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t& x, int32_t& y,
                 int32_t& width, int32_t& height, Rect& rect);
// The rect less `by` pixels on every side.
Rect shrunkRect(const Rect& rect, int32_t by);
// The mouse test of every widget: the point inside the inclusive rect.
bool pointInRect(const Rect& rect, int32_t x, int32_t y);

// A line or a rectangle blended in a widget colour (its alpha is the weight); no clipping.
void blendColourLine(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1,
                     int32_t y1, int32_t x2, int32_t y2, const WidgetColour& colour);
void blendColourRect(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& rect,
                     const WidgetColour& colour);

// Restores `area` of the target from the background image drawn at 0,0, or fills it opaque
// black without one. The area is cut to the target's size.
void restoreWidgetArea(const Image& target, const Image* background, const Rect& area);

// The outline of the rect, each edge stopping one pixel short of the next, so that every
// outline pixel is blended exactly once and a translucent frame has no darker corners. The
// rect must lie inside the target.
void blendOutline(const Rect& rect, const WidgetColour& colour, uint8_t* pixels, int32_t pitch,
                  const PixelFormat& format);

// Points the font at a widget's target for its text: style reset, clipped to `clip`, with the
// outline palette (null for none) and the colour code the text starts in.
void prepareWidgetFont(Font& font, uint8_t* pixels, int32_t pitch, const PixelFormat& format,
                       const Rect& clip, PaletteBlock* outline, char colourCode,
                       int32_t colourCodesOn);

// The code '0' palette of a font: the outline of the dialogs' and lists' texts; null without a
// font.
PaletteBlock* outlineOf(Font* font);

// A framed, optionally filled rectangle with an optional tab on its top edge. A screen fills
// every field (an all-zero panel draws nothing) and draws it with its background.
struct Panel
{
    Image* target = nullptr;     // null: the panel draws nothing
    Image* background = nullptr; // null: the area is restored black
    int32_t x = 0, y = 0, width = 0, height = 0;
    Rect rect;           // inclusive: x, y to x + width - 1, y + height - 1
    int32_t visible = 0; // fill and frame are drawn only when set
    int32_t erase = 0;   // restore the area even while hidden: a hidden panel wipes itself
    WidgetColour border;
    WidgetColour fill;
    int32_t tabWidth = 0, tabHeight = 0; // a tab only when both are non-zero
    int32_t tabX = 0;                    // the tab's left edge from the panel's left edge
    // x + tabX, y to that + tabWidth - 1, y + tabHeight - 1. The strips of rect beside the tab
    // are not part of the panel and are never touched.
    Rect tabRect;

    bool HasTab() const { return tabWidth != 0 && tabHeight != 0; }
    // Restores the area (body and tab) and draws fill and frame into the target. Reports no
    // dirty rectangle: the screens report their whole background themselves.
    void Draw() const;
    // Fill and border only, onto explicit pixels; nothing while hidden. Every outline pixel is
    // blended exactly once, so a translucent border has no darker corners.
    void DrawFrame(uint8_t* pixels, int32_t pitch, const PixelFormat& format) const;
};

// The shades of a colour: every colour channel c becomes (c / 255) x factor x 255 in double
// precision, truncated and clamped to 0..255; alpha is kept. `factor` is n / 255 for a shade
// number n (255 gives the colour itself).
void shadeColor(WidgetColour& out, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha,
                double factor);

// The bevelled box of a button on rect (inclusive): the face inside a two-pixel edge whose
// left and top are lit and right and bottom shaded. Each colour blends with its own alpha.
// The rect must lie inside the target.
void drawBevel(const Rect& rect, const WidgetColour& face, const WidgetColour& left,
               const WidgetColour& top, const WidgetColour& right, const WidgetColour& bottom,
               uint8_t* pixels, int32_t pitch, const PixelFormat& format);

using ButtonClickCallback = void (*)(int32_t hotIndex);
using ButtonHoverCallback = void (*)();

enum ButtonShade : int32_t
{
    kShadeLeft,
    kShadeTop,
    kShadeRight,
    kShadeBottom,
    kShadeFaceNormal,
    kShadeFaceHover,
    kShadeFacePressed,
    kShadeCount
};

// The seven bevel shades of a base colour, indexed by ButtonShade: edges 160, 255, 125, 75;
// faces 200, 225, 170.
void computeBevelShades(const WidgetColour& base, WidgetColour (&shades)[kShadeCount]);

// A bevelled text button. Screens create it, call Update in their update step and Render in
// their draw step. After Create the owner may set disabled, dimmed, outline, the hover callback
// and the extra hot rectangles, and change the base colour (then ComputeShades).
struct Button
{
    Image* target;     // null: Render draws into the present target it is given, every frame
    Image* background; // null: the area is restored black
    Font* font;        // needed by every shown button
    int32_t x, y, width, height;
    Rect rect;         // inclusive
    Rect insetRect;    // rect less 2 on every side: the label's clip
    WidgetColour base; // alpha 0: no bevel, a text-only button
    char label[kButtonLabelSize];
    char labelCode; // the colour code the label starts in
    int32_t labelOffsetX, labelOffsetY;
    PaletteBlock* outline; // the font's outline palette; null for none
    WidgetColour shades[kShadeCount];
    ButtonState state;
    ButtonState lastDrawn; // 0 forces the next render
    int32_t disabled;      // never leaves BUTTON_NORMAL and fires nothing
    int32_t dimmed;        // drawn darkened with black at alpha 128
    ButtonHoverCallback hoverCallback;
    ButtonClickCallback clickCallback; // receives the hot index
    int32_t hovered;                   // 1 only in the update that ran the hover callback
    int32_t clicked;                   // 1 only in the update that ran the click callback
    int32_t extraCount;                // extra hot rects in use; read clamped to 0..10
    Rect extraRects[kMaxExtraHotRects];

    Button() { Reset(); }

    // Element constructor and destructor for arrays of buttons.
    Button* Construct();
    void Destroy();
    // Every field zero (hidden, no label, no callbacks, base colour 0), shades computed.
    void Reset();
    // Lays the button out on x1, y1 - x2, y2 (inclusive) in state normal with an opaque white
    // base; a label over 99 characters is cut.
    void Create(Image* newTarget, Image* newBackground, Font* newFont, const char* newLabel,
                char newLabelCode, int32_t offsetX, int32_t offsetY,
                ButtonClickCallback newClickCallback, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2);
    // Copies the label (cut to 99 characters) and forces the next render.
    void SetLabel(const char* text);
    // The seven shades from the base colour: edges 160, 255, 125, 75; faces 200, 225, 170.
    void ComputeShades();
    // The per-frame mouse step: a click on the release of the left button over a button that
    // was pressed, the hover callback when the mouse enters. A callback may change the state
    // (hide the button); the step then leaves it.
    void Update();
    int32_t IsHighlighted() const;
    // The per-frame draw. Without a target image it draws into the present target every call;
    // with one it redraws there only when the state changed (or after SetLabel). Every draw
    // reports the button's rectangle to screenGrid.
    void Render(uint8_t* pixels, int32_t pitch, const PixelFormat& format);
    // Restores the background under the rect and draws into the target image; a button that
    // became hidden is wiped. Only on the back-buffer path.
    void Redraw();
    // Bevel, label and dimming onto explicit pixels; the rect must lie inside them.
    void Draw(uint8_t* pixels, int32_t pitch, const PixelFormat& format);
};

// A button drawn with one image per state and hit-tested on the normal image's opaque pixels.
// Screens allocate it zeroed, fill position, images, callback and extra rects, and run its
// state cycle themselves with HitTest and Draw.
struct ImageButton
{
    ImageButton* next = nullptr; // links for the owner's list; the operations never touch them
    ImageButton* previous = nullptr;
    ButtonState state = BUTTON_HIDDEN;
    ButtonState lastDrawn = BUTTON_HIDDEN;
    int32_t x = 0, y = 0;              // placed as Image::Blit places the images
    Image* images[3] = {};             // normal, hover, pressed
    void (*clickCallback)() = nullptr; // called by the owner
    int32_t extraCount = 0;            // read clamped to 0..10
    Rect extraRects[kMaxExtraHotRects] = {};

    // 1 over a non-zero mask byte of the normal image (an 8-bit image is its own mask; a deep
    // image without a mask has no hit pixels) or inside an extra rect.
    int32_t HitTest(int32_t mouseX, int32_t mouseY) const;
    // Draws the image of the state in currentPixelFormat when the state changed or `force` is
    // 1; returns 1 when it acted. The owner then reports the normal image's rectangle.
    int32_t Draw(uint8_t* pixels, int32_t pitch, int32_t force);
};
