/*
 * Carries a framed box from reset through opening to painting, with helpers for its buttons and
 * the Escape key. OpenFrame must come before createDialogButton, which takes the target, font,
 * title code and border colour from the box. DrawFrameOnto paints fill, border and title in that
 * order and leaves the box's own fields alone; clearing the redraw flag is left to Render.
 */
#include "engine/dialog.h"

#include "engine/rasterkernels.h"
#include "platform/input.h"
#include "platform/os/keys.h"

#include <cstring>

void DialogFrame::ResetFrame()
{
    target = background = nullptr;
    dirtySink = nullptr;
    x = y = width = height = 0;
    rect = Rect{};
    visible = shown = 0;
    border = fill = WidgetColour{};
    redraw = 1;
    titleFont = textFont = buttonFont = nullptr;
    std::memset(title, 0, sizeof title);
    titleCode = 0;
    titleOffsetX = titleOffsetY = 0;
    titleOutline = nullptr;
    margin = 0;
}

void DialogFrame::OpenFrame(Image* newTarget, Image* newBackground, DirtyRectGrid* newDirtySink,
                            Font* newTitleFont, Font* newTextFont, Font* newButtonFont,
                            const char* defaultTitle, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2)
{
    target = newTarget;
    background = newBackground;
    dirtySink = newDirtySink;
    placeWidget(x1, y1, x2, y2, x, y, width, height, rect);
    // Both flags rise together, so Render sees no difference between them on opening; the redraw
    // flag that SetTitle sets below brings the first draw on a target.
    visible = shown = 1;
    border = WidgetColour{255, 255, 255, 255};
    fill = WidgetColour{0, 0, 0, 255};
    titleFont = newTitleFont;
    textFont = newTextFont;
    buttonFont = newButtonFont;
    SetTitle(defaultTitle, 3, 3);
    titleCode = '1';
    titleOutline = nullptr;
    margin = 10;
}

void DialogFrame::SetTitle(const char* text, int32_t offsetX, int32_t offsetY)
{
    std::memset(title, 0, sizeof title);
    if (text)
        std::strncpy(title, text, sizeof title - 1);
    titleOffsetX = offsetX;
    titleOffsetY = offsetY;
    redraw = 1;
}

int32_t DialogFrame::ContentTop() const
{
    // The scaled height is cut to whole pixels: line height 15 at scale 1.5 counts as 22, so top
    // 100, margin 10 and offset 3 give 135. Without a title font it counts as 0.
    const int32_t titleHeight = titleFont ? int32_t(titleFont->lineHeight * titleFont->scaleY) : 0;
    return rect.top + margin + titleOffsetY + titleHeight;
}

void DialogFrame::DrawFrameOnto(uint8_t* pixels, int32_t pitch, const PixelFormat& format,
                                bool solidWhenOpaque) const
{
    if (!visible)
        return;
    if (solidWhenOpaque && fill.alpha == 255)
        fillRect(format, pixels, pitch, rect.left, rect.top, rect.right, rect.bottom, fill.red,
                 fill.green, fill.blue);
    else if (fill.alpha)
        blendColourRect(format, pixels, pitch, rect, fill);
    if (solidWhenOpaque && border.alpha == 255)
    {
        const int32_t x1 = rect.left, y1 = rect.top, x2 = rect.right, y2 = rect.bottom;
        const auto edge = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by)
        { drawLine(format, pixels, pitch, ax, ay, bx, by, border.red, border.green, border.blue); };
        // The lines run clockwise, each ending one pixel short of the corner where the next
        // begins: for corners 0, 0 and 9, 9 the top ends at 8, 0 and the right edge starts at 9,
        // 0.
        edge(x1, y1, x2 - 1, y1);
        edge(x2, y1, x2, y2 - 1);
        edge(x2, y2, x1 + 1, y2);
        edge(x1, y2, x1, y1 + 1);
    }
    else if (border.alpha)
        blendOutline(rect, border, pixels, pitch, format);
    if (!titleFont)
        return;
    // DrawText is given no pixels, so the font has to be set up for this surface first.
    prepareWidgetFont(*titleFont, pixels, pitch, format, rect, titleOutline, titleCode, 1);
    titleFont->DrawText(title, rect.left + titleOffsetX, rect.top + titleOffsetY);
}

void createDialogButton(Button& button, const DialogFrame& box, const char* label, int32_t x1,
                        int32_t y1, int32_t x2, int32_t y2)
{
    button.Create(box.target, box.background, box.buttonFont, label, box.titleCode, 0, 0, nullptr,
                  x1, y1, x2, y2);
    button.base = box.border;
    button.ComputeShades();
    button.lastDrawn = BUTTON_HIDDEN;
    button.outline = outlineOf(box.buttonFont);
    button.disabled = 0;
}

bool updateShownButton(Button& button)
{
    // A hidden button is not stepped and its clicked field is not read, so an old click left there
    // is not reported.
    if (button.state == BUTTON_HIDDEN)
        return false;
    button.Update();
    return button.clicked != 0;
}

bool takeEscape()
{
    if (inputState.keyStates[os::kVkEscape] != 1)
        return false;
    // A second caller during the same press finds 2 and gets false, so one press answers one box.
    inputState.keyStates[os::kVkEscape] = 2;
    return true;
}

const PixelFormat& dialogFormat(const Image* target)
{
    return target ? target->format : *currentPixelFormat;
}
