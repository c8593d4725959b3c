/*
 * Keeps a list of coloured text lines, newest at index 0, and lets the mouse scroll through them
 * and pick one. Text enters through Printf or AddWrappedText, is cut to the list's width and ends
 * in AddLine, which moves the older lines one slot up. firstShown is how many of the newest lines
 * are scrolled out of view; the layout, the thumb and the hit test work from it together with
 * count and fit. Create comes before any text, because it sets the capacity. Update turns the
 * mouse state into scrolling, dragging and selection; Render then draws into target when something
 * changed, or straight into the caller's pixels when there is no target.
 */
#include "engine/listbox.h"

#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kScrollStripReserve = 18; // the list rect stops this far left of x2
// The thumb's centre travels the track, not its edge. With 11 pixels of thumb above the centre, a
// centre at y1 + 31 puts the thumb's top at y1 + 20, just inside the frame line that DrawScrollBar
// draws at y1 + 18.
constexpr int32_t kTrackInset = 31;         // the track ends this far inside the rect
constexpr int32_t kTextMargin = 4;
constexpr uint8_t kHighlightAlpha = 100;
constexpr int kRampEntries = 256;
// The bar's colour is read at this one entry while RotateRamp turns the table beneath it, which is
// what makes the highlight cycle.
constexpr int kHighlightEntry = 128;

int32_t limited(int32_t value, int32_t low, int32_t high)
{
    // The low limit wins when the range is empty, as the lists' ranges may be (no lines).
    return std::max(low, std::min(value, high));
}

void playIfSet(int32_t sound)
{
    if (sound != -1)
        playSound(sound);
}

// A state other than hover or pressed, BUTTON_HIDDEN included, gets the normal face.
const WidgetColour& faceOf(const WidgetColour (&shades)[kListShadeCount], ButtonState state)
{
    if (state == BUTTON_HOVER)
        return shades[kShadeFaceHover];
    return state == BUTTON_PRESSED ? shades[kShadeFacePressed] : shades[kShadeFaceNormal];
}

// The arrow's triangle: nine columns about the box's centre, longest in the middle.
void drawArrowGlyph(const Rect& box, bool up, const WidgetColour& c, uint8_t* pixels, int32_t pitch,
                    const PixelFormat& format)
{
    const int32_t cx = (box.left + box.right) / 2;
    const int32_t cy = (box.top + box.bottom) / 2;
    // For an up arrow the middle column runs from cy - 3 to cy + 2 and the outer ones from cy + 1
    // to cy + 2; the down arrow is the same shape mirrored.
    for (int32_t i = -4; i <= 4; ++i)
    {
        const int32_t distance = std::abs(i);
        if (up)
            drawLine(format, pixels, pitch, cx + i, cy - 3 + distance, cx + i, cy + 2, c.red,
                     c.green, c.blue);
        else
            drawLine(format, pixels, pitch, cx + i, cy - 2, cx + i, cy + 3 - distance, c.red,
                     c.green, c.blue);
    }
}

// Rect edges are inclusive, so 10 to 19 is a width of 10. An empty intersection has right below
// left or bottom below top and is dropped here, which lets callers pass clipped rects unchecked.
void report(DirtyRectGrid* sink, const Rect& r)
{
    if (sink && r.right >= r.left && r.bottom >= r.top)
        addDirtyRect(ScreenRect, *sink, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

void reportWidget(const Rect& r)
{
    report(&screenGrid, r);
}

// Entry i takes entry i + places, the first ones going round to the end.
void rotateLeft(uint8_t* entries, size_t entrySize, int64_t places)
{
    // 256 places are a full turn, so 260 rotate by 4 and 256 by nothing. The table is rotated as
    // bytes, hence the factor entrySize; places is expected not to be negative, as such a shift is
    // ignored.
    const int64_t shift = places % kRampEntries;
    if (shift > 0)
        std::rotate(entries, entries + size_t(shift) * entrySize,
                    entries + kRampEntries * entrySize);
}

} // namespace

void ListBox::Construct()
{
    columns.Destroy();
    Reset();
}

// Walks the whole capacity rather than count: unused slots are null, and freeing null does
// nothing. It therefore has to run while capacity still matches the array.
void ListBox::FreeLines()
{
    if (lines)
        for (int32_t i = 0; i < capacity; ++i)
            std::free(lines[i]);
    std::free(lines);
    lines = nullptr;
}

void ListBox::Reset()
{
    // Columns and lines go first, because both are freed by walking capacity slots and capacity is
    // zeroed a few lines below.
    FreeColumns();
    FreeLines();
    target = background = nullptr;
    dirtySink = nullptr;
    font = nullptr;
    capacity = count = 0;
    x = y = width = height = 0;
    rect = listRect = innerRect = textRect = Rect{};
    visible = shown = 0;
    marginX = marginY = 0;
    border = fill = WidgetColour{};
    currentCode = 0;
    scrollBarWidth = thumbWidth = thumbHeight = thumbOffset = 0;
    trackLength = trackTop = trackBottom = 0;
    thumbRect = upRect = downRect = Rect{};
    thumbState = upState = downState = BUTTON_HIDDEN;
    arrowWidth = arrowHeight = 0;
    redraw = 0;
    std::memset(formatBuffer, 0, sizeof formatBuffer);
    std::memset(lineBuffer, 0, sizeof lineBuffer);
    firstShown = lastFirstShown = fit = lineHeight = 0;
    outline = nullptr;
    scrollBar = locked = selectable = 0;
    highlightRamp = PaletteBlock{};
    highlightAlpha = 0;
    rampStep = rampTime = 0.0;
    selected = 0;
    highlightInsetX = highlightInsetY = highlightOffsetY = 0;
    pressLatch = 0;
    selectCallback = nullptr;
    selectedNow = 0;
    scrollSound = selectSound = -1;
    ComputeShades();
}

void ListBox::Destroy()
{
    Reset();
}

void ListBox::Create(Image* newTarget, Image* newBackground, DirtyRectGrid* newDirtySink,
                     Font* newFont, int32_t newCapacity, char colourCode, int32_t withScrollBar,
                     int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Reset();
    target = newTarget;
    background = newBackground;
    dirtySink = newDirtySink;
    font = newFont;
    if (font)
        font->ResetStyle();
    scrollBar = withScrollBar;
    // Lists sized by a catalogue may be empty: such a list keeps no line.
    capacity = std::max(newCapacity, 0);
    if (capacity > 0)
    {
        lines = static_cast<char**>(std::calloc(size_t(capacity), sizeof(char*)));
        if (!lines)
        {
            // Without the array the capacity falls back to 0, so AddLine and the loops over the
            // slots treat the list as one that holds nothing.
            logMessage("ListBox: no memory for %d lines\n", int(capacity));
            capacity = 0;
        }
    }
    lineHeight = GlyphHeight();
    currentCode = colourCode;

    placeWidget(x1, y1, x2, y2, x, y, width, height, rect);
    visible = shown = 1;
    listRect = rect;
    if (scrollBar == 1)
        listRect.right = x2 - kScrollStripReserve;
    innerRect = shrunkRect(listRect, 1);
    marginX = marginY = kTextMargin;
    textRect = shrunkRect(listRect, kTextMargin);
    border = WidgetColour{255, 255, 255, 255};
    fill = WidgetColour{0, 0, 0, 255};
    ComputeShades();

    scrollBarWidth = 17;
    arrowWidth = 17;
    arrowHeight = 16;
    upRect = Rect{x2 - 16, y1, x2, y1 + 16};
    downRect = Rect{x2 - 16, y2 - 16, x2, y2};
    upState = downState = BUTTON_NORMAL;
    trackTop = y1 + kTrackInset;
    trackBottom = y2 - kTrackInset;
    // Zero or negative when y2 - y1 is 62 or less. Update then refuses to start a drag, which
    // would divide by this length, and DrawScrollBar leaves out the thumb.
    trackLength = trackBottom - trackTop;
    thumbWidth = 11;
    thumbHeight = 24;
    thumbState = BUTTON_NORMAL;
    thumbOffset = 0;
    PlaceThumb();

    SetLineHeight(lineHeight);
    firstShown = 0;
    selected = -1;
}

int32_t ListBox::GlyphHeight() const
{
    return font ? int32_t(font->lineHeight * font->scaleY) : 0;
}

int32_t ListBox::RowHeight() const
{
    // A font without glyphs has no height; its rows still take one pixel each, so that the
    // layout divides and steps by something.
    return std::max(lineHeight, 1);
}

// fit counts whole rows from the text's top to the inner rect's bottom: with bottom 99, top 4 and
// rows of 12 pixels it is 96 / 12 = 8. A rect too small for a row gives 0, not a negative count.
void ListBox::SetLineHeight(int32_t pixels)
{
    lineHeight = pixels;
    fit = std::max((innerRect.bottom - textRect.top + 1) / RowHeight(), 0);
    redraw = 1;
}

void ListBox::Printf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(formatBuffer, sizeof formatBuffer, format, arguments);
    va_end(arguments);
    // A failed format leaves an empty string, and AddWrappedText adds no line for one. Text longer
    // than the buffer is cut by vsnprintf.
    if (written < 0)
        formatBuffer[0] = 0;
    AddWrappedText(formatBuffer, int32_t(std::strlen(formatBuffer)));
}

void ListBox::AddWrappedText(const char* text, int32_t length)
{
    if (!font || !text || length <= 0)
        return;
    // Its own terminated copy: the wrapper reads one character past the count it is given.
    const std::string copy(text, strnlen(text, size_t(length)));
    // The font is shared with other users, so its colour code setting is put back once the
    // wrapping is done.
    const int32_t kept = font->colourCodesOn;
    font->colourCodesOn = 1; // "^" pairs take no width
    const int32_t width = textRect.right - textRect.left + 1;
    const char* rest = copy.c_str();
    int32_t remaining = int32_t(copy.size());
    while (remaining > 0)
    {
        // WrapLine leaves the wrapped piece in the font's wrapBuffer and returns how many
        // characters it used. Taking no more than remaining keeps rest inside the copy, and
        // stopping at 0 prevents an endless loop when not even one character fits.
        const int32_t consumed = std::min(font->WrapLine(rest, remaining, width), remaining);
        if (consumed <= 0)
            break;
        AddLine(font->wrapBuffer, int32_t(std::strlen(font->wrapBuffer)));
        rest += consumed;
        remaining -= consumed;
    }
    font->colourCodesOn = kept;
}

// Puts one unwrapped line at index 0 and drops the oldest when the list is full. firstShown stays
// as it is, so a list scrolled back moves on by one line with each addition. An empty text still
// makes a line here.
void ListBox::AddLine(const char* text, int32_t length)
{
    if (capacity < 1 || !lines)
        return;
    // When the selected text is itself pushed off the end, selected reaches count or more, and
    // Render's range check then draws no highlight.
    if (selectable && selected >= 0 && count > 0)
        ++selected; // the selection stays on its text
    // The last slot is freed before the shift overwrites it, and slot 0 is cleared after it, since
    // its old pointer now also stands in slot 1 and would otherwise be freed twice.
    std::free(lines[capacity - 1]);
    std::memmove(lines + 1, lines, size_t(capacity - 1) * sizeof(char*));
    lines[0] = nullptr;
    // Column texts shift in step with the lines, so entry i of every column stays beside line i.
    // The new row has no column texts yet.
    for (ListNode<ListColumn>* node = columns.head; node; node = node->next)
        if (char** texts = node->element.texts)
        {
            std::free(texts[capacity - 1]);
            std::memmove(texts + 1, texts, size_t(capacity - 1) * sizeof(char*));
            texts[0] = nullptr;
        }
    count = std::min(count + 1, capacity);

    // A line longer than the line buffer ends where the buffer does.
    const size_t taken =
        text && length > 0 ? strnlen(text, std::min(size_t(length), sizeof lineBuffer - 1)) : 0;
    std::memcpy(lineBuffer, text ? text : "", taken);
    lineBuffer[taken] = 0;
    // Three bytes beyond the text: the mark, the colour code and the terminator, so "abc" takes 6.
    // The stored prefix lets each line be drawn on its own in the right colour. If memory runs out
    // the slot stays null, and DrawLine skips it.
    char* line = static_cast<char*>(std::malloc(taken + 3));
    if (line)
    {
        line[0] = kColourCodeMark;
        line[1] = currentCode;
        std::memcpy(line + 2, lineBuffer, taken + 1);
        // A colour switched inside the line carries on into the next one.
        for (const char* c = line; c[0]; ++c)
            if (c[0] == kColourCodeMark && c[1])
                currentCode = c[1];
    }
    else
        logMessage("ListBox: no memory for a line of %d characters\n", int(taken));
    lines[0] = line;
    redraw = 1;
    // count may have grown, which changes the thumb's place even though firstShown did not.
    PlaceThumb();
}

// Frees the texts but keeps the arrays, the columns and the capacity, so the list can be filled
// again without another Create.
void ListBox::Clear()
{
    if (lines)
        for (int32_t i = 0; i < capacity; ++i)
        {
            std::free(lines[i]);
            lines[i] = nullptr;
        }
    ClearColumns();
    count = 0;
    firstShown = 0;
    redraw = 1;
}

// Down means towards the newest line: a smaller firstShown brings back a line at the bottom.
void ListBox::ScrollDown()
{
    if (firstShown <= 0)
        return;
    --firstShown;
    PlaceThumb();
    redraw = 1;
}

void ListBox::ScrollOlder()
{
    if (firstShown >= count - fit)
        return;
    ++firstShown;
    PlaceThumb();
    redraw = 1;
}

void ListBox::ScrollToTop()
{
    // Puts the oldest line in the top row: 20 lines with 8 fitting give 12. With no lines both
    // limits cross and the result is 0.
    firstShown = limited(count - fit, 0, count - 1);
    PlaceThumb();
    redraw = 1;
}

void ListBox::SelectLine(int32_t index)
{
    // An index out of range picks the nearest line, and an empty list gives -1 for no selection.
    // No redraw is needed, as Render lays the highlight over the finished list on every call.
    selected = count <= 0 ? -1 : std::clamp(index, 0, count - 1);
}

void ListBox::SetHighlightRamp(const PixelFormat& format, uint32_t colourA, uint32_t colourB,
                               double cyclesPerSecond)
{
    const auto channel = [](uint32_t word, int shift) { return uint8_t(word >> shift); };
    uint8_t entries[sizeof highlightRamp.paletteEntries] = {};
    // The second half is given the two colours in the opposite order, so the ramp comes back to
    // where it began and shows no jump when it is rotated past its end.
    fillColorRamp(127, 0, entries, channel(colourA, 0), channel(colourA, 8), channel(colourA, 16),
                  channel(colourB, 0), channel(colourB, 8), channel(colourB, 16));
    fillColorRamp(255, 128, entries, channel(colourB, 0), channel(colourB, 8), channel(colourB, 16),
                  channel(colourA, 0), channel(colourA, 8), channel(colourA, 16));
    convertPaletteBlock(format, entries, highlightRamp);
    highlightAlpha = kHighlightAlpha;
    // Seconds per entry: half a cycle a second gives 1 / 128. A rate of 0 gives an infinite step,
    // which rampTime does not exceed, so the colour stands still.
    rampStep = 1.0 / (kRampEntries * cyclesPerSecond);
    rampTime = 0.0;
}

// The shades are derived from border, so this has to be called again after border changes.
void ListBox::ComputeShades()
{
    WidgetColour bevel[kShadeCount];
    computeBevelShades(border, bevel);
    std::copy(std::begin(bevel), std::end(bevel), shades);
    shades[kListShadeBlack] = WidgetColour{0, 0, 0, 255};
}

// The strings are freed first, through the arrays that hold them, then the arrays, and the nodes
// last.
void ListBox::FreeColumns()
{
    ClearColumns();
    for (ListNode<ListColumn>* node = columns.head; node; node = node->next)
    {
        std::free(node->element.texts);
        node->element.texts = nullptr;
    }
    columns.Destroy();
}

void ListBox::ClearColumns()
{
    for (ListNode<ListColumn>* node = columns.head; node; node = node->next)
        if (char** texts = node->element.texts)
            for (int32_t i = 0; i < capacity; ++i)
            {
                std::free(texts[i]);
                texts[i] = nullptr;
            }
}

void ListBox::RotateRamp(double stepSeconds)
{
    rampTime += stepSeconds;
    // A step of 0 or less (or none set) would rotate for ever: such a ramp stands still.
    if (!(rampStep > 0.0) || !(rampTime > rampStep))
        return;
    // Every whole step but the last one that would leave no time (the time left stays above
    // 0), taken at once: a tiny step never turns into a long loop.
    double places = std::floor(rampTime / rampStep);
    // With a step of 0.25 and 1.0 seconds gathered, places is 4 and nothing is left over; the
    // branch below then keeps 0.25 and turns by 3.
    rampTime = std::fmod(rampTime, rampStep);
    if (rampTime <= 0.0)
    {
        rampTime = rampStep;
        places -= 1.0;
    }
    // The remainder is taken while still a double, because a huge number of places would not fit
    // the integer.
    rotateLeft(highlightRamp.paletteEntries, 4, int64_t(std::fmod(places, double(kRampEntries))));
}

// Moves the thumb to the mouse and derives firstShown from it, the reverse of PlaceThumb. The
// offset is measured upwards from the track's bottom, where the newest lines are.
void ListBox::DragThumb(int32_t mouseY)
{
    const int32_t offset = trackBottom - limited(mouseY, trackTop, trackBottom);
    const int32_t older = count - fit;
    // The track is split into older + 1 equal parts, one for each possible firstShown. With a
    // length of 100, 15 lines and 10 fitting, older is 5 and an offset of 40 gives 40 * 6 / 100 =
    // 2. The product is 64-bit so that long lists do not overflow it.
    if (count <= fit)
        firstShown = 0;
    else if (offset == trackLength)
        firstShown = older;
    else
        firstShown = limited(int32_t(int64_t(offset) * (older + 1) / trackLength), 0, older);
    // The thumb keeps the exact mouse position instead of snapping to the place that belongs to
    // firstShown.
    thumbOffset = offset;
    ThumbRectFromOffset();
    if (target)
    {
        const Rect strip{rect.right - 16, rect.top, rect.right, rect.bottom};
        restoreWidgetArea(*target, background, strip);
        if (fill.alpha)
            blendColourRect(target->format, target->pixels, target->pitch, strip, fill);
        DrawScrollBar(target->pixels, target->pitch, target->format);
    }
    // The strip has already been drawn above; the text needs drawing again only when a different
    // line comes first.
    if (firstShown != lastFirstShown)
    {
        lastFirstShown = firstShown;
        redraw = 1;
    }
}

void ListBox::Update(double stepSeconds)
{
    if (!visible)
        return;
    MousePos mouse;
    getMousePos(mouse);
    // Cleared on each update of a visible list and set again at the end, so it marks just the
    // update in which a click picked a line.
    selectedNow = 0;
    const bool held = inputState.leftDown != 0;
    if (scrollBar && !locked)
    {
        if (thumbState != BUTTON_PRESSED)
        {
            // A button acts on release, and only if it was pressed in the update before. Sliding
            // off it sets the state back to normal, so letting go elsewhere does nothing.
            const auto cycle = [&](const Rect& box, ButtonState& state, void (ListBox::*act)())
            {
                if (!pointInRect(box, mouse.x, mouse.y))
                    state = BUTTON_NORMAL;
                else if (held)
                    state = BUTTON_PRESSED;
                else
                {
                    if (state == BUTTON_PRESSED)
                    {
                        (this->*act)();
                        playIfSet(scrollSound); // even when there was nothing to scroll
                    }
                    state = BUTTON_HOVER;
                }
            };
            cycle(upRect, upState, &ListBox::ScrollOlder);
            cycle(downRect, downState, &ListBox::ScrollDown);
        }
        const bool onThumb = pointInRect(thumbRect, mouse.x, mouse.y);
        if (thumbState == BUTTON_PRESSED)
        {
            if (held)
                DragThumb(mouse.y);
            else
            {
                thumbState = onThumb ? BUTTON_HOVER : BUTTON_NORMAL;
                redraw = 1;
            }
        }
        else if (onThumb && held && trackLength > 0) // a track without length cannot be dragged
        {
            // The thumb is wiped from target at its old place before the drag moves it.
            // lastFirstShown starts at the current value, so that DragThumb asks for a redraw only
            // after a real change.
            EraseThumb();
            thumbState = BUTTON_PRESSED;
            lastFirstShown = firstShown;
            playIfSet(scrollSound);
        }
        else
            thumbState = onThumb && !held ? BUTTON_HOVER : BUTTON_NORMAL;
    }
    if (!selectable)
        return;
    // Runs ahead of the checks for a lock or a drag, so the ramp keeps its pace during both.
    RotateRamp(stepSeconds);
    if (locked || thumbState == BUTTON_PRESSED)
        return;
    if (!pointInRect(innerRect, mouse.x, mouse.y))
    {
        pressLatch = 0;
        return;
    }
    // A click takes two updates: one that finds the button held over the inner rect sets the
    // latch, and a later one that finds it released there picks the line. Leaving the rect in
    // between drops the latch.
    if (!pressLatch)
    {
        if (held)
            pressLatch = 1;
        return;
    }
    if (held)
        return;
    pressLatch = 0;
    const int32_t index = LineAtMouse(mouse.y);
    if (index == -1)
        return;
    // selected is set before the callback runs, so the callback already sees the new choice.
    SelectLine(index);
    playIfSet(selectSound);
    if (selectCallback)
        selectCallback(index);
    selectedNow = 1;
}

// The button states are those the last Update left, while the line under the mouse is looked up
// afresh.
int32_t ListBox::IsMouseOver() const
{
    if (!visible)
        return 0;
    const auto lit = [](ButtonState state)
    { return state == BUTTON_HOVER || state == BUTTON_PRESSED; };
    if (lit(upState) || lit(downState) || lit(thumbState))
        return 1;
    if (!selectable || locked)
        return 0;
    MousePos mouse;
    getMousePos(mouse);
    return LineAtMouse(mouse.y) != -1 ? 1 : 0;
}

// True when everything fits or the oldest line is in view. The rows then hang from the top edge;
// in between they stand on the bottom edge, so the newest shown line is whole.
bool ListBox::TopAligned() const
{
    return count <= fit || count - firstShown == fit;
}

int32_t ListBox::LineTop(int32_t index) const
{
    if (TopAligned())
        return textRect.top + (count - 1 - index) * RowHeight();
    return textRect.bottom - GlyphHeight() - (index - firstShown) * RowHeight();
}

int32_t ListBox::LineAtMouse(int32_t mouseY) const
{
    MousePos mouse;
    getMousePos(mouse);
    if (!pointInRect(innerRect, mouse.x, mouse.y) || count <= 0)
        return -1;
    // Line k owns the half-open band from its top (+ the offset) to one row further down, in
    // both layouts, so that the line drawn under the mouse is the one picked.
    const int32_t row = RowHeight();
    int32_t index = 0;
    if (TopAligned())
    {
        index = count;
        for (int32_t edge = textRect.top + highlightOffsetY; edge <= mouseY; edge += row)
            --index;
    }
    else
    {
        index = firstShown - 1;
        for (int32_t edge = textRect.bottom - GlyphHeight() + highlightOffsetY + row; edge > mouseY;
             edge -= row)
            ++index;
    }
    return index >= 0 && index < count ? index : -1;
}

void ListBox::DrawLine(int32_t index, int32_t top, uint8_t* pixels, int32_t pitch,
                       const PixelFormat& format, DirtyRectGrid* sink)
{
    const auto drawText = [&](const char* text, int32_t at, int32_t alignment)
    {
        if (!text)
            return;
        // The font is prepared anew for each text, and the alignment is set afterwards for the
        // column at hand. The callers have checked that font and lines are not null.
        prepareWidgetFont(*font, pixels, pitch, format, innerRect, outline, currentCode, 1);
        font->alignment = alignment;
        report(sink, intersectRects(font->DrawText(text, at, top), innerRect));
    };
    drawText(lines[index], textRect.left, kAlignLeft);
    for (ListNode<ListColumn>* node = columns.head; node; node = node->next)
        if (node->element.texts)
            drawText(node->element.texts[index], node->element.x, node->element.alignment);
}

void ListBox::DrawLines(uint8_t* pixels, int32_t pitch, const PixelFormat& format,
                        DirtyRectGrid* sink)
{
    if (!font || !lines)
        return;
    // Starts one line newer than firstShown, because part of it may show in the pixels left below
    // the last whole row; innerRect clips the rest.
    for (int32_t index = std::max(firstShown - 1, 0); index < count; ++index)
    {
        const int32_t top = LineTop(index);
        // Tops get smaller as the index grows, so once a line lies wholly above the inner rect the
        // remaining ones do too.
        if (top <= innerRect.top - RowHeight())
            break;
        DrawLine(index, top, pixels, pitch, format, sink);
    }
}

void ListBox::DrawFrame(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    if (!visible)
        return;
    if (fill.alpha)
        blendColourRect(format, pixels, pitch, rect, fill);
    if (border.alpha)
        blendOutline(listRect, border, pixels, pitch, format);
    // No sink is passed, since Render reports the whole rect after drawing a frame.
    DrawLines(pixels, pitch, format, nullptr);
    DrawScrollBar(pixels, pitch, format);
}

void ListBox::DrawBevelBox(const Rect& box, const WidgetColour& face, const WidgetColour& left,
                           const WidgetColour& top, const WidgetColour& right,
                           const WidgetColour& bottom, uint8_t* pixels, int32_t pitch,
                           const PixelFormat& format)
{
    if (border.alpha)
        drawBevel(box, face, left, top, right, bottom, pixels, pitch, format);
    report(dirtySink, box);
}

void ListBox::DrawScrollBar(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    if (!scrollBar)
        return;
    const auto arrow = [&](const Rect& box, ButtonState state, bool up)
    {
        DrawBevelBox(box, faceOf(shades, state), shades[kShadeLeft], shades[kShadeTop],
                     shades[kShadeRight], shades[kShadeBottom], pixels, pitch, format);
        if (border.alpha)
            drawArrowGlyph(box, up, shades[kListShadeBlack], pixels, pitch, format);
    };
    arrow(upRect, upState, true);
    arrow(downRect, downState, false);
    // A list too short for a track has neither track nor thumb: both would lie outside it.
    if (trackLength > 0)
    {
        const int32_t left = rect.right - 16, right = rect.right;
        const int32_t top = upRect.bottom + 2, bottom = downRect.top - 2;
        if (border.alpha)
        {
            blendColourLine(format, pixels, pitch, left, top, left, bottom, border);
            blendColourLine(format, pixels, pitch, left, top, right - 1, top, border);
            blendColourLine(format, pixels, pitch, right, top, right, bottom, border);
            blendColourLine(format, pixels, pitch, left, bottom, right - 1, bottom, border);
        }
        DrawBevelBox(thumbRect, faceOf(shades, thumbState), shades[kShadeLeft], shades[kShadeTop],
                     shades[kShadeRight], shades[kShadeBottom], pixels, pitch, format);
    }
    report(dirtySink, Rect{rect.right - 16, rect.top, rect.right, rect.bottom});
}

void ListBox::EraseThumb()
{
    if (!target)
        return;
    restoreWidgetArea(*target, background, thumbRect);
    if (fill.alpha)
        blendColourRect(target->format, target->pixels, target->pitch, thumbRect, fill);
}

void ListBox::PlaceThumb()
{
    const int32_t older = count - fit;
    // The reverse of DragThumb: a track of 100 with 5 lines out of view and firstShown 2 gives 100
    // / 5 * 2 = 40 pixels up from the bottom.
    if (older > 0)
        thumbOffset = limited(int32_t(double(trackLength) / older * firstShown), 0, trackLength);
    else
        thumbOffset = trackLength; // everything fits: the thumb sits at the top
    ThumbRectFromOffset();
}

void ListBox::ThumbRectFromOffset()
{
    const int32_t centreX = rect.right - 8;
    const int32_t centreY = trackBottom - thumbOffset;
    // Width 11 and height 24 give 5 columns either side of the centre and 11 rows above and below
    // it.
    thumbRect = Rect{centreX - thumbWidth / 2, centreY - (thumbHeight / 2 - 1),
                     centreX + thumbWidth / 2, centreY + (thumbHeight / 2 - 1)};
}

void ListBox::Draw()
{
    // A list just hidden still passes this test. DrawFrame then returns at once, so only the
    // background is restored, and that is what removes the list from target.
    if (!target || (!visible && !shown))
        return;
    restoreWidgetArea(*target, background, rect);
    DrawFrame(target->pixels, target->pitch, target->format);
}

void ListBox::Render(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    if (!visible)
    {
        if (target && shown)
        {
            Draw();
            reportWidget(rect);
        }
        // shown holds the visibility of the last Render, so the clearing happens once and showing
        // the list again forces a full draw.
        shown = visible;
        return;
    }
    if (!target)
    {
        // With neither border nor fill only the text itself changes pixels, so its areas are
        // reported one by one instead of the whole rect.
        if (!border.alpha && !fill.alpha)
            DrawLines(pixels, pitch, format, &screenGrid);
        else
        {
            DrawFrame(pixels, pitch, format);
            reportWidget(rect);
        }
    }
    else if (redraw || shown != visible)
    {
        Draw();
        shown = visible;
        redraw = 0;
        reportWidget(rect);
    }
    if (locked)
        return;
    // The bar goes over the caller's pixels on every call, because the button faces change with
    // the mouse without setting redraw.
    DrawScrollBar(pixels, pitch, format);
    if (!selectable || selected < 0 || selected >= count || !font || !lines)
        return;
    const int32_t top = LineTop(selected);
    // highlightInsetY comes off both ends: with top 40, rows of 12, an inset of 1 and no offset
    // the bar covers 41 to 50.
    const Rect bar{textRect.left + highlightInsetX, top + highlightInsetY + highlightOffsetY,
                   textRect.right - highlightInsetX,
                   top + highlightOffsetY - highlightInsetY + RowHeight() - 1};
    const uint8_t* colour = highlightRamp.paletteEntries + kHighlightEntry * 4;
    blendRectClipped(format, pixels, pitch, innerRect, bar.left, bar.top, bar.right, bar.bottom,
                     colour[0], colour[1], colour[2], highlightAlpha);
    reportWidget(intersectRects(bar, innerRect));
    // The selected line is drawn a second time so that its text lies on the bar rather than being
    // tinted by it.
    DrawLine(selected, top, pixels, pitch, format, nullptr);
}
