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

// A button of a dialog that is shown takes its mouse step; true when it was clicked.
bool updateShownButton(Button& button);

// The drawing rules of a dialog `Box`, which adds DrawFrame (fill, border, title onto explicit
// pixels), DrawWidgets (its widgets into the target) and RenderWidgets (into the present
// target).
template <typename Box> struct Dialog : DialogFrame
{
    // The full redraw into the target: the rect restored, the frame, and the widgets only while
    // the box is visible (a wiped box leaves nothing of itself behind).
    void Draw()
    {
        Box& box = static_cast<Box&>(*this);
        if (!target || (!visible && !shown))
            return;
        restoreWidgetArea(*target, background, rect);
        box.DrawFrame(target->pixels, target->pitch, target->format);
        if (visible)
            box.DrawWidgets();
    }
    // The per-frame draw: a hidden box that was shown on a target is wiped; without a target
    // the frame is drawn every frame; with one, the box is redrawn when it changed. Then the
    // widgets render into the present target.
    void Render(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
    {
        Box& box = static_cast<Box&>(*this);
        const auto reportBox = [this]()
        { addDirtyRect(ScreenRect, screenGrid, x, y, width, height); };
        if (!visible)
        {
            if (target && shown)
            {
                Draw();
                reportBox();
            }
            shown = visible;
            return;
        }
        if (!target)
        {
            box.DrawFrame(pixels, pitch, format);
            reportBox();
        }
        else if (redraw || shown != visible)
        {
            Draw();
            reportBox();
            redraw = 0;
        }
        box.RenderWidgets(pixels, pitch, format);
        shown = visible;
    }
};
