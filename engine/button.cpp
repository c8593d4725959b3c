/*
 * Lays out, draws and operates framed panels, bevelled text buttons and image buttons on raw pixel
 * buffers. For a text button, Create sets geometry and colours, Update turns the mouse position
 * and left button into a state and fires callbacks, and Render compares that state with lastDrawn
 * to decide whether a button with a target is painted again. Panels repaint whenever their Draw is
 * called, and image buttons leave state changes to their owner. Rects include all four of their
 * edges, and layout, hit tests and edge lines depend on that. Colours are blended over what is
 * already there, so the background is restored before a repaint on a target.
 */
#include "engine/button.h"

#include "engine/rasterkernels.h"
#include "platform/dirtygrid.h"
#include "platform/input.h"
#include "platform/shell.h"

#include <algorithm>
#include <cstring>

namespace {

// The order must follow ButtonShade, because computeBevelShades uses one index for both: entry 4,
// the 200, is kShadeFaceNormal.
constexpr int32_t kShadeNumbers[kShadeCount] = {160, 255, 125, 75, 200, 225, 170};
constexpr uint8_t kDimAlpha = 128;

// Clearing the buffer and copying at most 99 characters keeps the last byte zero, which strncpy
// alone does not ensure for long text. Null text leaves an empty label.
void copyLabel(char (&label)[kButtonLabelSize], const char* text)
{
    std::memset(label, 0, sizeof label);
    if (text)
        std::strncpy(label, text, kButtonLabelSize - 1);
}

// Bounds an owner-set count before it is used to index extraRects: -1 reads as 0 and 12 as 10.
int32_t clampedExtraCount(int32_t count)
{
    return std::clamp(count, 0, kMaxExtraHotRects);
}

} // namespace

void blendColourLine(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1,
                     int32_t y1, int32_t x2, int32_t y2, const WidgetColour& c)
{
    blendLine(format, pixels, pitch, x1, y1, x2, y2, c.red, c.green, c.blue, c.alpha);
}

void blendColourRect(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& r,
                     const WidgetColour& c)
{
    blendRect(format, pixels, pitch, r.left, r.top, r.right, r.bottom, c.red, c.green, c.blue,
              c.alpha);
}

void placeWidget(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t& x, int32_t& y,
                 int32_t& width, int32_t& height, Rect& rect)
{
    x = x1;
    y = y1;
    // Both corners belong to the widget, hence the + 1: x1 = 10 and x2 = 19 give a width of 10.
    width = x2 - x1 + 1;
    height = y2 - y1 + 1;
    rect = Rect{x1, y1, x2, y2};
}

// Columns 10..19 shrunk by 2 become 12..17. A side of at most twice `by` pixels comes back
// inverted: 10..13 becomes 12..11.
Rect shrunkRect(const Rect& rect, int32_t by)
{
    return Rect{rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

bool pointInRect(const Rect& rect, int32_t x, int32_t y)
{
    return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

void restoreWidgetArea(const Image& target, const Image* background, const Rect& area)
{
    if (!target.pixels)
        return;
    const Rect cut = intersectRects(area, Rect{0, 0, target.width - 1, target.height - 1});
    // An area wholly outside the target leaves an inverted intersection, which means there is
    // nothing to restore.
    if (cut.right < cut.left || cut.bottom < cut.top)
        return;
    // The background is placed at 0,0 and only the cut is copied, so each restored pixel comes
    // from the same coordinates in the background as in the target.
    if (background)
        background->BlitClipped(target.pixels, target.pitch, 0, 0, cut, &target.format);
    else
        fillRectClipped(target.format, target.pixels, target.pitch, cut, cut.left, cut.top,
                        cut.right, cut.bottom, 0, 0, 0);
}

void blendOutline(const Rect& rect, const WidgetColour& colour, uint8_t* pixels, int32_t pitch,
                  const PixelFormat& format)
{
    const int32_t x1 = rect.left, y1 = rect.top, x2 = rect.right, y2 = rect.bottom;
    // On a rect 0,0 - 3,3 the top takes columns 0..2, the right rows 0..2, the bottom columns 3..1
    // and the left rows 3..1: 12 pixels, the whole perimeter without a repeat.
    blendColourLine(format, pixels, pitch, x1, y1, x2 - 1, y1, colour);
    blendColourLine(format, pixels, pitch, x2, y1, x2, y2 - 1, colour);
    blendColourLine(format, pixels, pitch, x2, y2, x1 + 1, y2, colour);
    blendColourLine(format, pixels, pitch, x1, y2, x1, y1 + 1, colour);
}

void prepareWidgetFont(Font& font, uint8_t* pixels, int32_t pitch, const PixelFormat& format,
                       const Rect& clip, PaletteBlock* outline, char colourCode,
                       int32_t colourCodesOn)
{
    // Several widgets can share one font object, so the target, style, clip, outline and colour
    // are all set again before each text. Otherwise the settings of the widget drawn before would
    // carry over.
    font.SetTarget(pixels, pitch, &format, 0, 0);
    font.ResetStyle();
    font.colourCodesOn = colourCodesOn;
    font.clipEnabled = 1;
    font.clipX1 = clip.left;
    font.clipY1 = clip.top;
    font.clipX2 = clip.right;
    font.clipY2 = clip.bottom;
    font.outlinePalette = outline;
    font.SetColourCode(colourCode);
}

PaletteBlock* outlineOf(Font* font)
{
    return font ? font->codePalettes[uint8_t('0')] : nullptr;
}

void Panel::Draw() const
{
    // A hidden panel with erase set passes this test: its area is restored, then DrawFrame returns
    // at once because visible is 0.
    if ((!visible && !erase) || !target)
        return;
    if (HasTab())
    {
        restoreWidgetArea(*target, background,
                          Rect{rect.left, tabRect.bottom + 1, rect.right, rect.bottom});
        restoreWidgetArea(*target, background, tabRect);
    }
    else
        restoreWidgetArea(*target, background, rect);
    DrawFrame(target->pixels, target->pitch, target->format);
}

void Panel::DrawFrame(uint8_t* pixels, int32_t pitch, const PixelFormat& format) const
{
    if (!visible)
        return;
    const int32_t x1 = rect.left, x2 = rect.right, y2 = rect.bottom;
    const auto line = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by)
    { blendColourLine(format, pixels, pitch, ax, ay, bx, by, border); };
    if (!HasTab())
    {
        if (fill.alpha)
            blendColourRect(format, pixels, pitch, rect, fill);
        if (border.alpha)
            blendOutline(rect, border, pixels, pitch, format);
        return;
    }
    const int32_t tx1 = tabRect.left, ty1 = tabRect.top, tx2 = tabRect.right, ty2 = tabRect.bottom;
    const int32_t bodyTop = ty2 + 1;
    // The body starts one row below the tab, so the two fills share no pixel and a translucent
    // fill keeps an even tone.
    if (fill.alpha)
    {
        blendColourRect(format, pixels, pitch, Rect{x1, bodyTop, x2, y2}, fill);
        blendColourRect(format, pixels, pitch, tabRect, fill);
    }
    if (!border.alpha)
        return;
    // The body's top edge is drawn only beside the tab, leaving the join open. With tabX 0 the
    // tab's left side continues straight into the body's left edge, so there is no strip on this
    // side.
    if (tabX > 0)
        line(x1 + 1, bodyTop, tx1, bodyTop);
    line(tx1, ty2, tx1, ty1);
    line(tx1 + 1, ty1, tx2 - 1, ty1);
    line(tx2, ty2, tx2, ty1);
    // The right strip is needed only if the tab ends before the panel does. For width 100, tabX 0
    // and tabWidth 40 it covers columns 39..98 from the panel's left, and the right edge takes
    // column 99.
    if (tabX + tabWidth < x2 - x1 + 1)
        line(tx2, bodyTop, x2 - 1, bodyTop);
    line(x2, bodyTop, x2, y2 - 1);
    line(x2, y2, x1 + 1, y2);
    line(x1, y2, x1, bodyTop);
}

void shadeColor(WidgetColour& out, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha,
                double factor)
{
    // Left to right in doubles, as the shades have always been computed: this differs from
    // c x n / 255 for a few channels, and the screens' colours are matched to this form.
    const auto shade = [factor](uint8_t c)
    {
        const double value = c / 255.0 * factor * 255.0;
        // The limits are applied before the conversion, since converting a double outside the
        // range of uint8_t is undefined. Fractions are dropped: channel 100 at shade number 160 is
        // about 62.7 and gives 62.
        return uint8_t(value > 0.0 ? std::min(value, 255.0) : 0.0); // NaN too gives 0
    };
    out = {shade(red), shade(green), shade(blue), alpha};
}

void drawBevel(const Rect& r, const WidgetColour& face, const WidgetColour& left,
               const WidgetColour& top, const WidgetColour& right, const WidgetColour& bottom,
               uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    const int32_t x1 = r.left, y1 = r.top, x2 = r.right, y2 = r.bottom;
    // The face leaves two pixels on each side for the edges. The eight lines then share out both
    // rings without overlap: in each ring the top owns the upper left corner, the right the upper
    // right, the bottom the lower right and the left the lower left.
    blendColourRect(format, pixels, pitch, shrunkRect(r, 2), face);
    blendColourLine(format, pixels, pitch, x1, y1 + 1, x1, y2, left);
    blendColourLine(format, pixels, pitch, x1 + 1, y1 + 2, x1 + 1, y2 - 1, left);
    blendColourLine(format, pixels, pitch, x1, y1, x2 - 1, y1, top);
    blendColourLine(format, pixels, pitch, x1 + 1, y1 + 1, x2 - 2, y1 + 1, top);
    blendColourLine(format, pixels, pitch, x2, y1, x2, y2 - 1, right);
    blendColourLine(format, pixels, pitch, x2 - 1, y1 + 1, x2 - 1, y2 - 2, right);
    blendColourLine(format, pixels, pitch, x1 + 1, y2, x2, y2, bottom);
    blendColourLine(format, pixels, pitch, x1 + 2, y2 - 1, x2 - 1, y2 - 1, bottom);
}

Button* Button::Construct()
{
    Reset();
    return this;
}

// Frees nothing: the images, font and outline are borrowed pointers, and their owner must release
// them.
void Button::Destroy()
{
    Reset();
}

void Button::Reset()
{
    target = nullptr;
    background = nullptr;
    font = nullptr;
    x = y = width = height = 0;
    rect = insetRect = Rect{};
    base = WidgetColour{};
    std::memset(label, 0, sizeof label);
    labelCode = 0;
    labelOffsetX = labelOffsetY = 0;
    outline = nullptr;
    state = lastDrawn = BUTTON_HIDDEN;
    disabled = dimmed = 0;
    hoverCallback = nullptr;
    clickCallback = nullptr;
    hovered = clicked = 0;
    extraCount = 0;
    std::fill(std::begin(extraRects), std::end(extraRects), Rect{});
    ComputeShades();
}

void Button::Create(Image* newTarget, Image* newBackground, Font* newFont, const char* newLabel,
                    char newLabelCode, int32_t offsetX, int32_t offsetY,
                    ButtonClickCallback newClickCallback, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2)
{
    // This also clears disabled, dimmed, outline, the hover callback and the extra rects, so the
    // owner has to set those after Create.
    Reset();
    target = newTarget;
    background = newBackground;
    font = newFont;
    copyLabel(label, newLabel);
    labelCode = newLabelCode;
    labelOffsetX = offsetX;
    labelOffsetY = offsetY;
    clickCallback = newClickCallback;
    placeWidget(x1, y1, x2, y2, x, y, width, height, rect);
    insetRect = shrunkRect(rect, 2);
    base = WidgetColour{255, 255, 255, 255};
    ComputeShades();
    // Reset left lastDrawn at BUTTON_HIDDEN, so this state differs from it and the first Render
    // with a target draws.
    state = BUTTON_NORMAL;
}

void Button::SetLabel(const char* text)
{
    copyLabel(label, text);
    lastDrawn = BUTTON_HIDDEN;
}

void computeBevelShades(const WidgetColour& base, WidgetColour (&shades)[kShadeCount])
{
    for (int i = 0; i < kShadeCount; ++i)
        shadeColor(shades[i], base.red, base.green, base.blue, base.alpha,
                   kShadeNumbers[i] / 255.0);
}

void Button::ComputeShades()
{
    computeBevelShades(base, shades);
}

void Button::Update()
{
    hovered = 0;
    clicked = 0;
    MousePos mouse;
    getMousePos(mouse);
    const int32_t count = clampedExtraCount(extraCount);
    // The hot index tells the click callback which area was hit. The first matching extra rect
    // wins, and the main rect gets the index after the last extra: with 3 extras they are 0..2 and
    // the main rect is 3.
    int32_t hotIndex = -1;
    for (int32_t i = 0; i < count && hotIndex < 0; ++i)
        if (pointInRect(extraRects[i], mouse.x, mouse.y))
            hotIndex = i;
    if (hotIndex < 0 && pointInRect(rect, mouse.x, mouse.y))
        hotIndex = count;
    // Leaving the button while it is pressed drops it to normal here, so a release outside
    // produces no click.
    if (hotIndex < 0 || disabled)
    {
        state = BUTTON_NORMAL;
        return;
    }
    if (inputState.leftDown)
    {
        state = BUTTON_PRESSED;
        return;
    }
    const ButtonState before = state;
    // The left button is up at this point, so a state still at pressed from an earlier update
    // means it was released over the button. clicked is set even without a callback.
    if (state == BUTTON_PRESSED)
    {
        if (clickCallback)
            clickCallback(hotIndex);
        clicked = 1;
    }
    if (state != before)
        return; // the callback hid the button or otherwise took it over
    // Only the step from normal to hover runs the hover callback. After a click the state is still
    // pressed here, so returning to hover does not run it again.
    if (state == BUTTON_NORMAL)
    {
        if (hoverCallback)
            hoverCallback();
        hovered = 1;
    }
    state = BUTTON_HOVER;
}

int32_t Button::IsHighlighted() const
{
    return state == BUTTON_HOVER || state == BUTTON_PRESSED ? 1 : 0;
}

void Button::Render(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    if (!target)
        Draw(pixels, pitch, format);
    else if (lastDrawn != state)
    {
        // lastDrawn is updated after Redraw, which still needs the old value to tell a button that
        // has just been hidden from one that was hidden already.
        Redraw();
        lastDrawn = state;
    }
    else
        return;
    addDirtyRect(ScreenRect, screenGrid, x, y, width, height);
}

void Button::Redraw()
{
    if ((state == BUTTON_HIDDEN && lastDrawn == BUTTON_HIDDEN) || !target ||
        shellState.displayMode != 2)
        return;
    // Restoring first keeps translucent shades and the dimming from building up over earlier
    // draws. For a newly hidden button this is the whole job, as Draw then paints nothing.
    restoreWidgetArea(*target, background, rect);
    Draw(target->pixels, target->pitch, target->format);
}

void Button::Draw(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    // The three faces lie in state order, so hover (2) selects 4 + 2 - 1 = 5, kShadeFaceHover. The
    // range test keeps other state values from indexing outside the faces.
    if (base.alpha && state >= BUTTON_NORMAL && state <= BUTTON_PRESSED)
        drawBevel(rect, shades[kShadeFaceNormal + state - BUTTON_NORMAL], shades[kShadeLeft],
                  shades[kShadeTop], shades[kShadeRight], shades[kShadeBottom], pixels, pitch,
                  format);
    if (state == BUTTON_HIDDEN)
        return;
    if (font)
    {
        const int32_t lineHeight = int32_t(font->lineHeight * font->scaleY);
        // This is the centre of the text, not its left end, to suit kAlignCentre. A rect from 10
        // to 109 with no offset gives 10 + 50 = 60.
        const int32_t labelX = rect.left + (rect.right - rect.left + 1) / 2 + labelOffsetX;
        const int32_t labelY =
            rect.top + (rect.bottom - rect.top + 1) / 2 - lineHeight / 2 + labelOffsetY;
        prepareWidgetFont(*font, pixels, pitch, format, insetRect, outline, labelCode, 1);
        font->alignment = kAlignCentre;
        font->DrawText(label, labelX, labelY);
    }
    // Dimming comes last so that it darkens the label along with the bevel.
    if (dimmed)
        blendColourRect(format, pixels, pitch, rect, WidgetColour{0, 0, 0, kDimAlpha});
}

int32_t ImageButton::HitTest(int32_t mouseX, int32_t mouseY) const
{
    for (int32_t i = 0; i < clampedExtraCount(extraCount); ++i)
        if (pointInRect(extraRects[i], mouseX, mouseY))
            return 1;
    // The normal image decides the hit area in every state, so a hover or pressed image of another
    // shape does not change it.
    const Image* image = images[0];
    if (!image || !image->pixels)
        return 0;
    // Column and row of the image under the point, placed as the blits place it.
    const int64_t column = int64_t(mouseX) - x - image->xOffset + image->hotspotX;
    // The 64-bit sums cannot overflow. For columns, mouse 130, x 100, xOffset 5 and hotspotX 2
    // give 130 - 100 - 5 + 2 = 27.
    const int64_t row = int64_t(mouseY) - y - image->yOffset + image->hotspotY;
    if (column < 0 || row < 0 || column >= image->width || row >= image->height)
        return 0;
    const Image* mask = image->format.bitsPerPixel == 8 ? image
                        : image->hasMask == 1           ? image->mask
                                                        : nullptr;
    if (!mask || !mask->pixels || mask->format.bitsPerPixel != 8)
        return 0;
    // The mask offsets apply only to a separate mask; an 8-bit image acting as its own mask is
    // read at the picture's own column and row.
    const int64_t maskColumn = column + (mask == image ? 0 : image->maskOffsetX);
    const int64_t maskRow = row + (mask == image ? 0 : image->maskOffsetY);
    // A mask smaller than its picture has no hit pixels outside itself.
    if (maskColumn < 0 || maskRow < 0 || maskColumn >= mask->width || maskRow >= mask->height)
        return 0;
    return mask->pixels[maskRow * mask->pitch + maskColumn] != 0 ? 1 : 0;
}

int32_t ImageButton::Draw(uint8_t* pixels, int32_t pitch, int32_t force)
{
    if (state == lastDrawn && force != 1)
        return 0;
    // A hidden state or an absent image paints nothing, yet lastDrawn is still updated and 1
    // returned. Nothing is erased here.
    const Image* image =
        state >= BUTTON_NORMAL && state <= BUTTON_PRESSED ? images[state - BUTTON_NORMAL] : nullptr;
    if (image && image->pixels)
    {
        if (image->format.bitsPerPixel == 8)
            image->BlitMasked(pixels, pitch, x, y, currentPixelFormat);
        else if (image->hasMask == 1 && image->mask)
            image->BlitAlpha(pixels, pitch, x, y, currentPixelFormat);
        else
            image->Blit(pixels, pitch, x, y, currentPixelFormat);
    }
    lastDrawn = state;
    return 1;
}
