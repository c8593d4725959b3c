// What the message box and the file box share: the framed box with its title line, the
// buttons along its bottom edge, the Escape key and the rule by which a box redraws, wipes
// itself and closes. Both are modal by convention only: their owner keeps its own widgets quiet
// while a box is visible.
#pragma once
#include "engine/button.h"
#include "engine/font.h"
#include "engine/image.h"
#include "platform/dirtygrid.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"

#include <cstdint>

constexpr int kDialogTitleSize = 255; // 254 characters and the terminator

using DialogCallback = void (*)();

struct DialogFrame
{
    Image* target;     // null: drawn into the present target every render
    Image* background; // null: the rect is restored black
    DirtyRectGrid* dirtySink;
    int32_t x, y, width, height;
    Rect rect;
    int32_t visible;
    int32_t shown; // visible at the last draw
    WidgetColour border;
    WidgetColour fill;
    int32_t redraw;
    Font* titleFont;
    Font* textFont;
    Font* buttonFont;
    char title[kDialogTitleSize];
    char titleCode;
    int32_t titleOffsetX, titleOffsetY;
    PaletteBlock* titleOutline;
    int32_t margin;

    // Every field zero, redraw 1.
    void ResetFrame();
    // The defaults of an opened box on x1, y1 - x2, y2: shown, white border, black fill, the
    // title `defaultTitle` in code '1' at 3, 3, a margin of 10.
    void OpenFrame(Image* newTarget, Image* newBackground, DirtyRectGrid* newDirtySink,
                   Font* newTitleFont, Font* newTextFont, Font* newButtonFont,
                   const char* defaultTitle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // At most 254 characters of the text.
    void SetTitle(const char* text, int32_t offsetX, int32_t offsetY);
    // The first row below the title line and the margin: where the box's content starts.
    int32_t ContentTop() const;
    // Fill, border and title onto explicit pixels; nothing while hidden. `solidWhenOpaque`:
    // an opaque fill or border is written rather than blended.
    void DrawFrameOnto(uint8_t* pixels, int32_t pitch, const PixelFormat& format,
                       bool solidWhenOpaque) const;
    // Hidden without a wipe: the owner's callback redraws what lay beneath.
    void Close() { visible = shown = 0; }
};

// A button of a dialog: the box's target and background, the button font, the title's code
// for its label, the box's border as its base colour and the font's code '0' palette as its
// outline.
void createDialogButton(Button& button, const DialogFrame& box, const char* label, int32_t x1,
                        int32_t y1, int32_t x2, int32_t y2);

// The Escape key down and not yet taken: it becomes taken and the result is true.
bool takeEscape();

// The pixel format a dialog's ramps are built for: its target's, else the screen's.
const PixelFormat& dialogFormat(const Image* target);

// The per-frame draw of a dialog: a hidden box that was shown on a target is wiped; without a
// target the frame is drawn every frame; with one, the box is redrawn when it changed. Then the
// box's widgets render into the present target. `Box` has DrawFrame, Draw and RenderWidgets.
template <typename Box> void renderDialog(Box& box, uint8_t* pixels, int32_t pitch,
                                          const PixelFormat& format)
{
    const auto reportBox = [&box]()
    { addDirtyRect(ScreenRect, screenGrid, box.x, box.y, box.width, box.height); };
    if (!box.visible)
    {
        if (box.target && box.shown)
        {
            box.Draw();
            reportBox();
        }
        box.shown = box.visible;
        return;
    }
    if (!box.target)
    {
        box.DrawFrame(pixels, pitch, format);
        reportBox();
    }
    else if (box.redraw || box.shown != box.visible)
    {
        box.Draw();
        reportBox();
        box.redraw = 0;
    }
    box.RenderWidgets(pixels, pitch, format);
    box.shown = box.visible;
}

// The full redraw of a dialog into its target: the rect restored, the frame, and the widgets
// only while the box is visible (a wiped box leaves nothing of itself behind).
template <typename Box> void drawDialog(Box& box)
{
    if (!box.target || (!box.visible && !box.shown))
        return;
    restoreWidgetArea(*box.target, box.background, box.rect);
    box.DrawFrame(box.target->pixels, box.target->pitch, box.target->format);
    if (box.visible)
        box.DrawWidgets();
}
