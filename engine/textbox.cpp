/*
 * Turns key presses into edits of one line of text and draws the box around it. Update handles
 * focus and the blink and passes at most one key per step to TakeKey, which edits the buffer,
 * scrolls to the caret and marks the box for redrawing; Render then repaints it if needed and lays
 * the caret on top. The editing code relies on 0 <= caret <= length <= maximumLength and on the
 * buffer being zero from `length` to its end. Measuring and drawing both use the mask character
 * when there is one, so the caret matches the visible text.
 */
#include "engine/textbox.h"

#include "engine/rasterkernels.h"
#include "platform/dirtygrid.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/os/keys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One key with both its characters: keyToChar searches the table by `key`, shiftChar by `plain`.
struct PunctuationKey
{
    int key;
    char plain;
    char shifted;
};

constexpr PunctuationKey kPunctuation[] = {
    {186, ';', ':'},  {187, '=', '+'}, {188, ',', '<'},  {189, '-', '_'},
    {190, '.', '>'},  {191, '/', '?'}, {192, '`', '~'},  {219, '[', '{'},
    {220, '\\', '|'}, {221, ']', '}'}, {222, '\'', '"'},
};

// Indexed by the digit's value: '2' gives '@' and '0' gives ')'.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

bool isLowerLetter(char c)
{
    return c >= 'a' && c <= 'z';
}

} // namespace

bool isTypingKey(int key)
{
    return keyToChar(key) != 0;
}

char keyToChar(int key)
{
    if (key >= '0' && key <= '9')
        return char(key);
    // Letter keys carry the upper-case code, but the unshifted character is lower case: 65 becomes
    // 'a'. TakeKey decides on the final case.
    if (key >= 'A' && key <= 'Z')
        return char(key - 'A' + 'a');
    if (key == os::kVkSpace)
        return ' ';
    for (const PunctuationKey& p : kPunctuation)
        if (p.key == key)
            return p.plain;
    return 0;
}

// Accepts unshifted characters only: ';' gives ':', but an 'A' or a '?' gives 0.
char shiftChar(char symbol)
{
    if (symbol >= '0' && symbol <= '9')
        return kShiftedDigits[symbol - '0'];
    if (isLowerLetter(symbol))
        return char(symbol - 'a' + 'A');
    if (symbol == ' ')
        return ' ';
    for (const PunctuationKey& p : kPunctuation)
        if (p.plain == symbol)
            return p.shifted;
    return 0;
}

void TextBox::Reset()
{
    // This reads the old pointer, so the constructor sets `buffer` to null before calling here. It
    // is nulled again below, so a second Reset, such as the destructor's, frees nothing twice.
    std::free(buffer);
    target = background = nullptr;
    font = nullptr;
    x = y = width = height = 0;
    rect = frameRect = innerRect = textRect = Rect{};
    visible = shown = 0;
    marginX = marginY = 0;
    border = fill = caretColour = WidgetColour{};
    colourCode = 0;
    redraw = focus = caretOn = 0;
    blinkInterval = blinkTime = 0.0;
    endCaretWidth = caretHeight = caretLift = caret = 0;
    enterCallback = nullptr;
    changeCallback = nullptr;
    focusCallback = nullptr;
    entered = changed = focused = 0;
    maximumLength = length = 0;
    buffer = nullptr;
    scroll = 0;
    pressedInside = 0;
    outline = nullptr;
    std::fill(std::begin(forbidden), std::end(forbidden), 0);
    disabled = 0;
    caseMode = kCaseNormal;
    maskCharacter = 0;
}

void TextBox::Destroy()
{
    Reset();
}

void TextBox::Create(Image* newTarget, Image* newBackground, Font* newFont,
                     int32_t newMaximumLength, char newColourCode, int32_t x1, int32_t y1,
                     int32_t x2, int32_t y2)
{
    Destroy();
    target = newTarget;
    background = newBackground;
    font = newFont;
    colourCode = newColourCode;
    placeWidget(x1, y1, x2, y2, x, y, width, height, rect);
    frameRect = rect;
    innerRect = shrunkRect(rect, 1);
    marginX = marginY = 4;
    // The margins come off both sides: x1 10 and x2 109 leave columns 14 to 105, which is 92
    // pixels.
    textRect = Rect{x1 + marginX, y1 + marginY, x2 - marginX, y2 - marginY};
    border = WidgetColour{255, 255, 255, 255};
    fill = WidgetColour{0, 0, 0, 255};
    visible = shown = redraw = focus = 1;
    caretColour = WidgetColour{255, 255, 0, 200};
    blinkInterval = 0.4;
    caretHeight = 2;
    // Behind the last character there is no glyph to measure, so a typical letter lends its width:
    // 'A', else 'a', else the space.
    if (font)
        endCaretWidth = font->GlyphAdvance(font->glyphs[uint8_t('A')]   ? 'A'
                                           : font->glyphs[uint8_t('a')] ? 'a'
                                                                        : ' ');
    if (newMaximumLength < 0)
    {
        logMessage("TextBox: maximum length %d taken as 0\n", int(newMaximumLength));
        newMaximumLength = 0;
    }
    // One byte more than the text for the terminator. The zero fill matters too, because inserting
    // a character writes no terminator of its own.
    buffer = static_cast<char*>(std::calloc(size_t(newMaximumLength) + 1, 1));
    if (!buffer)
    {
        // Without memory for the text the box still draws and takes no characters.
        logMessage("TextBox: no memory for %d characters\n", int(newMaximumLength));
        newMaximumLength = 0;
        buffer = static_cast<char*>(std::calloc(1, 1));
    }
    // If even the single byte could not be had, a maximum of 0 keeps TakeKey from writing through
    // the null buffer.
    maximumLength = buffer ? newMaximumLength : 0;
    clearKeyQueue();
}

void TextBox::SetText(const char* text)
{
    if (!buffer)
        return;
    // The whole buffer is cleared, not just the part in use, so that the bytes behind the new text
    // are zero. The text is taken as it is, without the forbidden list or the case mode, and no
    // callback runs.
    std::memset(buffer, 0, size_t(maximumLength) + 1);
    const size_t copied = text ? strnlen(text, size_t(maximumLength)) : 0;
    std::memcpy(buffer, text ? text : "", copied);
    length = caret = int32_t(copied);
    redraw = 1;
}

void TextBox::ClearText()
{
    if (buffer)
        std::memset(buffer, 0, size_t(maximumLength) + 1);
    length = caret = 0;
    redraw = 1;
}

void TextBox::Update(double stepSeconds)
{
    if (!visible)
        return;
    MousePos mouse;
    getMousePos(mouse);
    entered = changed = focused = 0;
    const bool over = pointInRect(rect, mouse.x, mouse.y);
    // Holding the button over the box arms it, and the first step with the button up while still
    // over it gives the focus. Leaving the box in between disarms it.
    if (!disabled && over && !focus)
    {
        if (inputState.leftDown == 1)
            pressedInside = 1;
        else if (pressedInside)
        {
            focus = 1;
            if (focusCallback)
                focusCallback(1);
            focused = 1;
            // Keys pressed before the box had the focus were not meant for it.
            clearKeyQueue();
            blinkTime = 0.0;
            caretOn = 1;
            pressedInside = 0;
        }
    }
    else if (disabled || !over)
    {
        // Only disabling takes the focus away here; a click elsewhere leaves it, so moving it
        // between boxes is up to the owner.
        pressedInside = 0;
        if (disabled)
            focus = 0;
    }
    if (focus)
        if (const int key = popKeyPress())
        {
            blinkTime = 0.0;
            caretOn = 1;
            TakeKey(key);
        }
    blinkTime += stepSeconds;
    // An interval of 0 would toggle for ever: such a caret simply stays as it is.
    while (blinkInterval > 0.0 && blinkTime > blinkInterval)
    {
        blinkTime -= blinkInterval;
        caretOn = !caretOn;
    }
}

// Applies one key. The change callback and flag follow whatever the key did, even for an arrow key
// or a refused character.
void TextBox::TakeKey(int key)
{
    char reported = char(key & 0xFF);
    if (isTypingKey(key))
    {
        const bool shift = inputState.keyStates[os::kVkShift] != 0;
        char c = keyToChar(key);
        // The case modes override Shift for letters only; in upper-case mode Shift+2 still gives
        // '@'.
        if (caseMode == kCaseUpper && isLowerLetter(c))
            c = shiftChar(c);
        else if (shift && !(caseMode == kCaseLower && isLowerLetter(c)))
            c = shiftChar(c);
        const char drawn = maskCharacter ? maskCharacter : c;
        // The width test uses the character that will be drawn, so with a mask it is the mask that
        // needs a glyph.
        if (!forbidden[uint8_t(c)] && font && font->GlyphWidth(drawn) > 0 && length < maximumLength)
        {
            // Opens a gap at the caret: in "abc" with the caret at 1, two bytes move up and the
            // new character lands between 'a' and 'b'.
            std::memmove(buffer + caret + 1, buffer + caret, size_t(length - caret));
            buffer[caret] = c;
            ++length;
            ++caret;
        }
        reported = c;
    }
    else if (key == os::kVkReturn)
    {
        if (enterCallback)
            enterCallback(buffer ? buffer : "");
        entered = 1;
    }
    else if (key == os::kVkBack)
    {
        if (caret > 0 && length > 0)
        {
            // Scrolling back by the removed character's width keeps the caret at the same place on
            // screen while hidden text slides in from the left. The width is read before the move
            // below overwrites that character.
            scroll = std::max(0, scroll - (font ? font->GlyphAdvance(Shown(caret - 1)) : 0));
            std::memmove(buffer + caret - 1, buffer + caret, size_t(length - caret) + 1);
            --caret;
            --length;
        }
    }
    else if (key == os::kVkDelete)
    {
        if (caret < length)
        {
            // The count takes in the terminator: in "abc" with the caret at 1, 'c' and the zero
            // move down to give "ac".
            std::memmove(buffer + caret, buffer + caret + 1, size_t(length - caret));
            --length;
        }
    }
    else if (key == os::kVkLeft)
    {
        if (caret > 0)
            --caret;
    }
    else if (key == os::kVkRight)
    {
        if (caret < length)
            ++caret;
    }
    ScrollToCaret();
    if (changeCallback)
        changeCallback(reported);
    changed = 1;
    redraw = 1;
}

int32_t TextBox::IsMouseOver() const
{
    if (!visible || disabled || focus)
        return 0;
    MousePos mouse;
    getMousePos(mouse);
    return pointInRect(rect, mouse.x, mouse.y) ? 1 : 0;
}

// The character as seen. Without a mask it reads the buffer, so callers keep `index` below
// `length`.
char TextBox::Shown(int32_t index) const
{
    return maskCharacter ? maskCharacter : buffer[index];
}

int32_t TextBox::CaretWidth() const
{
    return caret < length && font ? font->GlyphAdvance(Shown(caret)) : endCaretWidth;
}

int32_t TextBox::MeasureToCaret() const
{
    int32_t sum = 0;
    if (font)
        for (int32_t i = 0; i < caret; ++i)
            sum += font->GlyphAdvance(Shown(i));
    return sum;
}

void TextBox::ScrollToCaret()
{
    const int32_t w = CaretWidth();
    const int32_t m = MeasureToCaret();
    const int32_t textWidth = textRect.right - textRect.left + 1;
    // Scrolls no further than needed. In a width of 92, a caret 8 wide at 100 gives a scroll of
    // 16; moving it back to 10 lowers the scroll to 10. In between, the scroll stays put.
    if (m < scroll)
        scroll = m;
    if (m + w > scroll + textWidth)
        scroll = m + w - textWidth;
}

void TextBox::Draw()
{
    if ((!visible && !shown) || !target)
        return;
    // For a box just hidden this is the whole job: the area is restored and DrawFrame returns at
    // once.
    restoreWidgetArea(*target, background, rect);
    DrawFrame(target->pixels, target->pitch, target->format);
}

void TextBox::DrawFrame(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    if (!visible)
        return;
    if (fill.alpha)
        blendRect(format, pixels, pitch, rect.left, rect.top, rect.right, rect.bottom, fill.red,
                  fill.green, fill.blue, fill.alpha);
    if (border.alpha)
        blendOutline(frameRect, border, pixels, pitch, format);
    if (!font || !buffer)
        return;
    // Colour codes off: a "^" typed into the box is a character like any other.
    prepareWidgetFont(*font, pixels, pitch, format, innerRect, outline, colourCode, 0);
    const int32_t lineHeight = int32_t(font->lineHeight * font->scaleY);
    const std::string masked = maskCharacter ? std::string(size_t(length), maskCharacter) : "";
    // Scrolled text starts left of the text rect and is cut off only by the clip to `innerRect`,
    // so it can show in the margins.
    font->DrawText(maskCharacter ? masked.c_str() : buffer, textRect.left - scroll,
                   textRect.bottom - lineHeight);
}

void TextBox::Render(uint8_t* pixels, int32_t pitch, const PixelFormat& format)
{
    if (!visible)
    {
        // A box hidden since its last drawing is wiped from the target once; `shown` then becomes
        // 0 and stops it from being repeated.
        if (target && shown)
        {
            Draw();
            addDirtyRect(ScreenRect, screenGrid, x, y, width, height);
        }
        shown = visible;
        return;
    }
    if (!target)
    {
        DrawFrame(pixels, pitch, format);
        addDirtyRect(ScreenRect, screenGrid, x, y, width, height);
    }
    else if (redraw || shown != visible)
    {
        Draw();
        shown = visible;
        redraw = 0;
        addDirtyRect(ScreenRect, screenGrid, x, y, width, height);
    }
    if (!focus || !caretOn)
        return;
    // Starts where the text before the caret ends: left 14, scroll 16 and a measure of 100 give
    // 98, and a width of 8 ends at 105. Being drawn into the passed pixels, the caret can blink
    // without a redraw of the box.
    const int32_t left = textRect.left - scroll + MeasureToCaret();
    const int32_t right = left + CaretWidth() - 1;
    const int32_t bottom = textRect.bottom - caretLift;
    const int32_t top = bottom - caretHeight;
    blendRectClipped(format, pixels, pitch, innerRect, left, top, right, bottom, caretColour.red,
                     caretColour.green, caretColour.blue, caretColour.alpha);
    // Only the part inside the clip is reported, and nothing when the caret lies wholly outside
    // it.
    const Rect drawn = intersectRects(Rect{left, top, right, bottom}, innerRect);
    if (drawn.right >= drawn.left && drawn.bottom >= drawn.top)
        addDirtyRect(ScreenRect, screenGrid, drawn.left, drawn.top, drawn.right - drawn.left + 1,
                     drawn.bottom - drawn.top + 1);
}
