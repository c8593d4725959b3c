/*
 * Runs a timed slide show in which two line counters, frontLine and revealLine, sweep the region a
 * fixed distance apart. Update moves them by elapsed time and changes the target image for good:
 * the front line turns the old slide into background, the reveal line paints the new one. Draw
 * then lays the passing effects over the presented frame and marks the touched rectangles in
 * screenGrid, so it belongs after Update. LineCount and LineRect turn line numbers into strips by
 * the current slide's wipe type, which is why currentSlide must be set before either is asked.
 */
#include "engine/transition.h"

#include "engine/frame.h"
#include "platform/dirtygrid.h"

#include <algorithm>
#include <cmath>

TransitionSequencer transitionSequencer;

namespace {

constexpr int32_t kRegionWidth = 800;
constexpr int32_t kRegionHeight = 600;

// An index outside the list, -1 included, stands for slide 0.
TransitionSlide* slideAt(LinkedList<TransitionSlide>& slides, int32_t index)
{
    if (!slides.head)
        return nullptr;
    if (index < 0)
        return &slides.head->element;
    ListNode<TransitionSlide>* node = slides.head;
    // Running off the tail leaves node null, so with three slides index 3 gives slide 0 again. The
    // result is null just for an empty list, and callers use that as their test for having no
    // slides.
    for (int32_t i = 0; i < index && node; ++i)
        node = node->next;
    return node ? &node->element : &slides.head->element;
}

int32_t slideCount(const LinkedList<TransitionSlide>& slides)
{
    int32_t count = 0;
    for (const ListNode<TransitionSlide>* node = slides.head; node; node = node->next)
        ++count;
    return count;
}

// Types the sequencer does not know show at once, as type 0 does.
int32_t knownWipeType(int32_t type)
{
    return type >= kWipeNone && type <= kWipeFromBottom ? type : kWipeNone;
}

// Line by line from `start` towards `end` over `lines` lines, truncated and never below 0; a
// fade of one line stays at its start.
struct FadeRamp
{
    double value;
    double step;

    // From 255 to 0 over 10 lines the step is 255 / 9 = 28.33, so next() gives 255, 226, 198 and
    // so on. Dividing by lines - 1 puts the tenth line on the end value, give or take rounding.
    FadeRamp(int32_t start, int32_t end, int32_t lines)
        : value(start), step(lines > 1 ? (double(start) - end) / (double(lines) - 1) : 0.0)
    {
    }

    int32_t next()
    {
        const int32_t opacity = value > 0.0 ? truncateToInt32(value) : 0;
        value -= step;
        return opacity;
    }
};

// Walks `lines` lines back from line `first`: paint(line, opacity) for each one of the wipe
// (opacityOf is asked for every line, drawn or not), then reports the box of them all.
template <class Opacity, class Paint>
void paintLinesBehind(TransitionSequencer& t, int32_t first, int64_t lines, Opacity&& opacityOf,
                      Paint&& paint)
{
    const int32_t count = t.LineCount();
    const Rect bounds = t.target ? imageBounds(*t.target) : t.clip;
    for (int64_t k = 0; k < lines; ++k)
    {
        const int32_t opacity = opacityOf(k);
        const int64_t i = int64_t(first) - k;
        if (i < 0 || i > count)
            continue;
        const Rect line = intersectRects(t.LineRect(int32_t(i)), bounds);
        if (!isEmptyRect(line))
            paint(line, opacity);
    }
    // The lines are consecutive, so the two end ones span the rest, skipped lines included.
    const Rect handled =
        uniteRects(t.LineRect(clampToInt32(first - (lines - 1))), t.LineRect(first));
    addDirtyCorners(handled, t.clip, screenGrid);
}

} // namespace

// The constructor relies on this to give the fields their values, as they have no initialisers of
// their own; a new field needs its line here.
void TransitionSequencer::Clear()
{
    regionX = regionY = regionWidth = regionHeight = 0;
    clip = {0, 0, 0, 0};
    target = background = nullptr;
    fadeLines = fadeEndOpacity = gap = bandLines = bandFadeLines = bandOpacity = 0;
    bandRed = bandGreen = bandBlue = 0;
    currentSlide = 0;
    emptyList(slides);
    displayTimer = 0.0;
    wiping = 0;
    wipeTime = lineInterval = lineTimer = 0.0;
    previousSlide = 0;
    revealLine = frontLine = 0;
    redrawAll = 0;
    newSlideDirty = oldSlideDirty = {0, 0, 0, 0};
}

void TransitionSequencer::Reset()
{
    // The region's origin, gap, fadeEndOpacity and the timers keep the 0 they get here.
    Clear();
    regionWidth = kRegionWidth;
    regionHeight = kRegionHeight;
    // Right and bottom are inclusive, hence 799 and 599.
    clip = {0, 0, kRegionWidth - 1, kRegionHeight - 1};
    target = &frameImage;
    background = &backgroundImage;
    fadeLines = 10;
    bandLines = 10;
    bandFadeLines = 30;
    bandOpacity = 255;
    bandRed = bandGreen = bandBlue = 255;
    // slideAt reads -1 as slide 0, and the index Update computes after it is 0, so a show left to
    // its timer begins by wiping in slide 0.
    currentSlide = previousSlide = -1;
    wipeTime = 2.0;
    lineInterval = 2.0 / kRegionWidth;
}

int32_t TransitionSequencer::AddSlide(Image* image, int32_t wipeType, double displayTime)
{
    const int32_t index = slideCount(slides);
    slides.current = slides.tail; // Append links after the cursor's node
    slides.Append();
    slides.current->element = {image, wipeType, displayTime};
    return index;
}

void TransitionSequencer::SetSlideType()
{
    if (TransitionSlide* slide = slideAt(slides, 1))
        slide->wipeType = kWipeFromBottom;
}

void TransitionSequencer::SetSlideTime(double seconds)
{
    if (TransitionSlide* slide = slideAt(slides, 1))
        slide->displayTime = seconds;
}

int32_t TransitionSequencer::LineCount()
{
    const TransitionSlide* slide = slideAt(slides, currentSlide);
    switch (slide ? knownWipeType(slide->wipeType) : kWipeNone)
    {
    case kWipeFromLeft:
    case kWipeFromRight:
        return clampToInt32(int64_t(regionWidth) - 1);
    case kWipeFromTop:
    case kWipeFromBottom:
        return clampToInt32(int64_t(regionHeight) - 1);
    default:
        return 1;
    }
}

Rect TransitionSequencer::LineRect(int32_t i)
{
    const TransitionSlide* slide = slideAt(slides, currentSlide);
    switch (slide ? knownWipeType(slide->wipeType) : kWipeNone)
    {
    case kWipeFromLeft:
    {
        const int32_t x = clampToInt32(int64_t(clip.left) + i);
        return {x, clip.top, x, clip.bottom};
    }
    case kWipeFromTop:
    {
        const int32_t y = clampToInt32(int64_t(clip.top) + i);
        return {clip.left, y, clip.right, y};
    }
    case kWipeFromRight:
    {
        const int32_t x = clampToInt32(int64_t(clip.right) - i);
        return {x, clip.top, x, clip.bottom};
    }
    case kWipeFromBottom:
    {
        const int32_t y = clampToInt32(int64_t(clip.bottom) - i);
        return {clip.left, y, clip.right, y};
    }
    default:
        return clip;
    }
}

Rect TransitionSequencer::NewSlideRect()
{
    // revealLine starts below 0 and ends past the last line. Wiping from the right across 800
    // columns, a reveal line of 99 joins x = 799 and x = 700 into the strip 700 to 799.
    const int32_t last = std::min(revealLine, LineCount());
    if (last < 0)
        return kNoRect;
    const Rect r = intersectRects(uniteRects(LineRect(0), LineRect(last)), clip);
    return isEmptyRect(r) ? kNoRect : r;
}

Rect TransitionSequencer::OldSlideRect()
{
    // The front line itself already shows the background, as the wipe left it.
    const int32_t count = LineCount();
    const int32_t first = int32_t(std::max<int64_t>(int64_t(frontLine) + 1, 0));
    if (first > count)
        return kNoRect;
    const Rect r = intersectRects(uniteRects(LineRect(first), LineRect(count)), clip);
    return isEmptyRect(r) ? kNoRect : r;
}

void TransitionSequencer::ShowSlide(int32_t index)
{
    if (!slides.head)
        return;
    previousSlide = currentSlide;
    currentSlide = index;
    // Redraw chooses between one whole slide and a split picture by this flag, so it is cleared
    // first.
    wiping = 0;
    displayTimer = 0.0;
    Redraw();
    redrawAll = 1;
}

void TransitionSequencer::StartWipe(int32_t index)
{
    TransitionSlide* slide = slideAt(slides, index);
    if (!slide)
        return;
    if (knownWipeType(slide->wipeType) == kWipeNone)
    {
        ShowSlide(index);
        return;
    }
    previousSlide = currentSlide;
    currentSlide = index;
    wiping = 1;
    // The new slide's direction decides the line count, so currentSlide is already switched. Two
    // seconds over 799 lines is about 0.0025 seconds a line.
    lineInterval = wipeTime / LineCount();
    lineTimer = 0.0;
    // With 10 fade lines and no gap this is -11 against a front line of -1. The distance of 10
    // leaves room for the dissolve between the two; a gap adds lines of bare background.
    revealLine = clampToInt32(-int64_t(fadeLines) - 1 - gap);
    frontLine = -1;
    newSlideDirty = LineRect(revealLine);
    oldSlideDirty = LineRect(-1);
}

void TransitionSequencer::Update()
{
    TransitionSlide* slide = slideAt(slides, currentSlide);
    if (!slide)
        return;
    if (!wiping)
    {
        // A slide shown for ever leaves the timer alone, so the show stops here until ShowSlide or
        // StartWipe is called.
        if (slide->displayTime == 0.0)
            return;
        displayTimer += stepSeconds;
        if (displayTimer > slide->displayTime)
        {
            displayTimer = 0.0;
            // Widened so that the largest index cannot overflow. Of three slides, slide 2 gives 3,
            // which wraps to slide 0.
            const int64_t next = int64_t(currentSlide) + 1;
            StartWipe(next >= slideCount(slides) || next < 0 ? 0 : int32_t(next));
        }
        return;
    }

    // The reveal line runs on past the region until the whole band has left it: 10 + 30 + 799 =
    // 839 with the default settings. The cap leaves room for the last increment.
    const int32_t count = LineCount();
    const int64_t lastReveal =
        std::min<int64_t>(int64_t(bandLines) + bandFadeLines + count, INT32_MAX - 1);
    // A wipe time of 0 or less, or a wipe with no lines to share it, has no usable interval:
    // such a wipe is done in this one step rather than never or in an endless loop.
    const bool atOnce = !(std::isfinite(lineInterval) && lineInterval > 0.0);
    lineTimer += stepSeconds;
    // Lines past the end draw nothing, so the loop stops there whatever time is left over.
    while (revealLine <= lastReveal && (atOnce || lineTimer > lineInterval))
    {
        // The remainder is carried over: at 0.0025031 seconds a line, a step of 0.01 moves three
        // lines and keeps about 0.0025 for the next.
        if (!atOnce)
            lineTimer -= lineInterval;
        // Both counters move together, which keeps the distance StartWipe set.
        ++frontLine;
        ++revealLine;
        const bool drawable = target && target->pixels;
        if (frontLine >= 0 && frontLine <= count)
        {
            const Rect line = intersectRects(LineRect(frontLine), imageBounds(*target));
            if (drawable && background && !isEmptyRect(line))
                background->BlitClipped(target->pixels, target->pitch, 0, 0, line, &target->format);
            oldSlideDirty = uniteRects(oldSlideDirty, LineRect(frontLine));
        }
        if (revealLine >= 0 && revealLine <= count)
        {
            const Rect line = intersectRects(LineRect(revealLine), imageBounds(*target));
            if (drawable && !isEmptyRect(line))
            {
                // The slide is drawn through its mask, so the background goes down first to show
                // where the mask leaves it open.
                if (background)
                    background->BlitClipped(target->pixels, target->pitch, 0, 0, line,
                                            &target->format);
                if (slide->image)
                    slide->image->BlitAlphaClipped(target->pixels, target->pitch, regionX, regionY,
                                                   line, &target->format);
            }
            newSlideDirty = uniteRects(newSlideDirty, LineRect(revealLine));
        }
    }
    if (revealLine > lastReveal)
    {
        wiping = 0;
        // The display time counts from the end of the wipe, not from its start.
        displayTimer = 0.0;
    }
}

void TransitionSequencer::Redraw()
{
    if (!slides.head || !target || !target->pixels)
        return;
    const Rect area = intersectRects(clip, imageBounds(*target));
    if (isEmptyRect(area))
        return;
    if (background)
        background->BlitClipped(target->pixels, target->pitch, 0, 0, area, &target->format);
    auto drawSlide = [&](int32_t index, const Rect& within)
    {
        // The check on slides.head above means slideAt finds a slide here, so only its image can
        // be null.
        const TransitionSlide* slide = slideAt(slides, index);
        const Rect r = intersectRects(within, area);
        if (slide->image && !isEmptyRect(within) && !isEmptyRect(r))
            slide->image->BlitAlphaClipped(target->pixels, target->pitch, regionX, regionY, r,
                                           &target->format);
    };
    if (!wiping)
    {
        drawSlide(currentSlide, area);
        return;
    }
    // The lines between these two strips keep the background just drawn; the dissolve there is
    // left to DrawFade.
    drawSlide(currentSlide, NewSlideRect());
    drawSlide(previousSlide, OldSlideRect());
}

// Starts at the front line with full opacity and fades back towards the reveal line, using the
// slide that is leaving.
void TransitionSequencer::DrawFade(uint8_t* pixels, int32_t pitch)
{
    const TransitionSlide* slide = slideAt(slides, previousSlide);
    if (!slide || !slide->image || !pixels || fadeLines <= 0)
        return;
    FadeRamp ramp(255, fadeEndOpacity, fadeLines);
    paintLinesBehind(
        *this, frontLine, fadeLines, [&](int64_t) { return ramp.next(); },
        [&](const Rect& line, int32_t opacity)
        {
            slide->image->BlitAlphaFadeClipped(pixels, pitch, regionX, regionY, line, opacity,
                                               currentPixelFormat);
        });
}

void TransitionSequencer::DrawBand(uint8_t* pixels, int32_t pitch)
{
    const TransitionSlide* slide = slideAt(slides, currentSlide);
    const int32_t solidLines = std::max(bandLines, 0);
    const int64_t lines = int64_t(solidLines) + std::max(bandFadeLines, 0);
    if (!slide || !slide->image || !pixels || lines == 0 || !currentPixelFormat)
        return;
    const uint32_t colour = packRGB(*currentPixelFormat, bandRed, bandGreen, bandBlue);
    // The ramp is first asked at k = solidLines, so the fade begins at bandOpacity. By default k =
    // 0 to 10 give 255, k = 11 gives 246 and k = 39 is down to 0.
    FadeRamp ramp(bandOpacity, 0, bandFadeLines);
    paintLinesBehind(
        *this, revealLine, lines,
        [&](int64_t k) { return k < solidLines ? bandOpacity : ramp.next(); },
        [&](const Rect& line, int32_t opacity)
        {
            slide->image->AlphaFillFadeClipped(pixels, pitch, regionX, regionY, line, colour,
                                               opacity, currentPixelFormat);
        });
}

void TransitionSequencer::Draw(uint8_t* pixels, int32_t pitch)
{
    if (!slides.head)
        return;
    if (wiping)
    {
        DrawFade(pixels, pitch);
        DrawBand(pixels, pitch);
        // Update may run several times between frames; these boxes have gathered the target lines
        // it changed since the last Draw.
        addDirtyCorners(oldSlideDirty, clip, screenGrid);
        addDirtyCorners(newSlideDirty, clip, screenGrid);
        // The next boxes grow from where the lines stand now, so a later frame does not mark the
        // whole wiped area again.
        newSlideDirty = LineRect(revealLine);
        oldSlideDirty = LineRect(frontLine);
    }
    // Kept outside the wipe branch because ShowSlide sets the flag with wiping off.
    if (redrawAll)
    {
        addScreenDirtyRect(clip, regionX, regionY, regionWidth, regionHeight);
        redrawAll = 0;
    }
}
