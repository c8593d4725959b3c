/*
 * Ties pictures of the art bank to character codes, measures texts in pixels and cuts them into
 * lines. BindGlyphs has to run first, since a character without a glyph, other than the space,
 * measures nothing. TextWidth serves both the alignment of the draws and WrapLine, which measures
 * its own growing buffer after each character. The glyphs are borrowed pointers into the bank, so
 * the pictures must outlive the font's use of them. Measures depend on colourCodesOn, which must
 * therefore be the same when a text is measured and when it is drawn.
 */
#include "engine/font.h"

#include "engine/faultsummary.h"
#include "engine/imagebank.h"

#include <algorithm>
#include <climits>
#include <cstring>

Font smallFont;
Font largeFont;
Font mediumFont;
Font treb11Font;
Font treb20Font;
Font iconFont;

namespace {

// The character code after the prefix: decimal digits only, 0..255; -1 for anything else.
int glyphCode(const char* digits)
{
    if (!*digits)
        return -1;
    int code = 0;
    for (const char* c = digits; *c; ++c)
    {
        if (*c < '0' || *c > '9')
            return -1;
        code = code * 10 + (*c - '0');
        // Tested at each digit, so the code never passes 2559 and a long run of digits cannot
        // overflow. "65" and "065" both give 65.
        if (code > 255)
            return -1;
    }
    return code;
}

// Visits the characters a measure counts: with colour codes on, a "^" pair is left out and a
// final "^" ends the text.
template <typename Visit> void forEachMeasured(const Font& font, const char* text, Visit visit)
{
    for (const char* c = text ? text : ""; *c; ++c)
    {
        if (font.colourCodesOn == 1 && *c == kColourCodeMark)
        {
            // Stepping over a pair here would carry the loop past the terminator.
            if (!c[1])
                return;
            ++c;
            continue;
        }
        visit(*c);
    }
}

} // namespace

void Font::Construct()
{
    memset(glyphs, 0, sizeof glyphs);
    spaceWidth = 4;
    gap = 1;
    clipEnabled = 0;
    clipX1 = clipY1 = clipX2 = clipY2 = 0;
    lineHeight = 0;
    memset(codePalettes, 0, sizeof codePalettes);
    alignment = kAlignLeft;
    colourCodesOn = 0;
    printfBuffer[0] = 0;
    outlinePalette = nullptr;
    outlinePass = 0;
    opacity = 255;
    targetPixels = nullptr;
    targetPitch = 0;
    glyphPalette = nullptr;
    targetFormat = nullptr;
    strippedText[0] = 0;
    scaleX = scaleY = 1.0;
    wrapBuffer[0] = 0;
}

// Frees nothing: the pictures stay with art8Bank. With the glyphs gone and both space values at 0,
// a text measures 0 from here on.
void Font::Destroy()
{
    memset(glyphs, 0, sizeof glyphs);
    spaceWidth = gap = clipEnabled = 0;
    clipX1 = clipY1 = clipX2 = clipY2 = 0;
}

int Font::BindGlyphs(const char* prefix)
{
    if (!prefix || !*prefix)
        return 0;
    const std::vector<Image*>& pictures = art8Bank.images;
    size_t first = 0;
    while (first < pictures.size() && pictures[first]->name[0] != prefix[0])
        ++first;
    // Nothing has been changed up to here, so when no picture shares the prefix's first character
    // the font keeps its glyphs and line height.
    if (first == pictures.size())
        return 0;
    const size_t prefixLength = strlen(prefix);
    lineHeight = 0;
    int bound = 0;
    FaultSummary faults;
    for (size_t i = first; i < pictures.size(); ++i)
    {
        Image* picture = pictures[i];
        if (strncmp(picture->name, prefix, prefixLength) != 0 || !picture->pixels)
            continue;
        // With the prefix "f", "f65" becomes the glyph of "A", while "f65b" is noted as a fault
        // and skipped.
        const int code = glyphCode(picture->name + prefixLength);
        if (code < 0)
        {
            noteFault(faults, "without a character code 0..255", picture->name);
            continue;
        }
        // A later picture with the same code replaces the earlier one.
        glyphs[code] = picture;
        // 64 bits: the glyph's geometry comes from a bank file.
        const int64_t bottom = int64_t(picture->yOffset) + picture->height;
        // The line reaches down to the lowest glyph bottom: an offset of 3 and a height of 12 make
        // it at least 15.
        if (bottom > lineHeight)
            lineHeight = int32_t(std::min<int64_t>(bottom, INT32_MAX));
        ++bound;
    }
    const std::string subject = std::string("Font ") + prefix;
    logFaults(faults, subject.c_str());
    return bound > 0 ? 1 : 0;
}

void Font::SetTarget(uint8_t* pixels, int32_t pitch, const PixelFormat* format, int32_t width,
                     int32_t height)
{
    targetPixels = pixels;
    targetPitch = pitch;
    // Kept as a pointer, so the format has to stay alive for as long as the font draws with it.
    targetFormat = format;
    clipX1 = 0;
    clipY1 = 0;
    // The clip's edges are inclusive: a width of 800 gives 799. They take effect once clipEnabled
    // is 1.
    clipX2 = width - 1;
    clipY2 = height - 1;
}

void Font::SetColourCode(char code)
{
    // A code without a palette sets null, and the glyphs then fall back to their own default
    // palettes.
    glyphPalette = codePalettes[uint8_t(code)];
}

// The target, the opacity and colourCodesOn stay as they are, so a caller that changed those has
// to put them back itself.
void Font::ResetStyle()
{
    clipEnabled = 0;
    glyphPalette = nullptr;
    alignment = kAlignLeft;
    outlinePalette = nullptr;
    scaleX = scaleY = 1.0;
}

int32_t Font::GlyphWidth(char character) const
{
    if (const Image* glyph = glyphs[uint8_t(character)])
        return glyph->originalWidth;
    return character == ' ' ? int32_t(spaceWidth * scaleX) : 0;
}

int32_t Font::GlyphAdvance(char character) const
{
    if (const Image* glyph = glyphs[uint8_t(character)])
        return glyph->originalWidth + gap;
    return character == ' ' ? int32_t((spaceWidth + gap) * scaleX) : 0;
}

int32_t Font::TextWidth(const char* text) const
{
    int64_t sum = 0;
    forEachMeasured(*this, text,
                    [&](char c)
                    {
                        if (c == ' ')
                            sum += spaceWidth + gap;
                        else if (const Image* glyph = glyphs[uint8_t(c)])
                            sum += glyph->originalWidth + gap;
                    });
    // Scaling the sum, not each glyph, cuts to whole pixels just once. The gap after the last
    // glyph counts too: two glyphs 10 wide with a gap of 1 give 22 at scale 1.
    return int32_t(double(sum) * scaleX);
}

int32_t Font::TextHeight(const char* text) const
{
    int32_t tallest = 0;
    forEachMeasured(*this, text,
                    [&](char c)
                    {
                        if (const Image* glyph = glyphs[uint8_t(c)])
                            tallest = std::max(tallest, glyph->originalHeight);
                    });
    return int32_t(tallest * scaleY);
}

// Strips whatever colourCodesOn says. The result lives in the font until the next call and is cut
// at 511 characters.
const char* Font::StripColourCodes(const char* text)
{
    size_t length = 0;
    for (const char* c = text ? text : ""; *c && length + 1 < sizeof strippedText; ++c)
    {
        if (*c == kColourCodeMark)
        {
            if (!c[1])
                break;
            ++c;
            continue;
        }
        strippedText[length++] = *c;
    }
    strippedText[length] = 0;
    return strippedText;
}

int32_t Font::WrapLine(const char* text, int32_t maxChars, int32_t maxWidth)
{
    wrapBuffer[0] = 0;
    if (!text || !*text)
        return 0;
    for (int32_t i = 0;; ++i)
    {
        // A line longer than the buffer ends where the buffer does.
        if ((maxChars != -1 && i > maxChars) || i == kFontWrapSize - 1)
        {
            wrapBuffer[i] = 0;
            return i;
        }
        const char c = text[i];
        if (c == 0)
        {
            wrapBuffer[i] = 0;
            return i; // the end of the text is not a character to step over
        }
        // The break is consumed but not kept. An empty line still returns 1, which tells it apart
        // from the end of the text.
        if (c == '\n' || c == '\r')
        {
            wrapBuffer[i] = 0;
            return i + 1;
        }
        wrapBuffer[i] = c;
        wrapBuffer[i + 1] = 0;
        // With colour codes on, a mark still waiting for its second character measures nothing, so
        // a wrap cannot fall inside a pair for its width.
        if (TextWidth(wrapBuffer) <= maxWidth)
            continue;
        // Goes back to the last blank and consumes it: if "one tw" is too wide, the line becomes
        // "one", 4 is returned and the next line starts at "two".
        for (int32_t blank = i; blank >= 0; --blank)
            if (wrapBuffer[blank] == ' ')
            {
                wrapBuffer[blank] = 0;
                return blank + 1;
            }
        // Without a blank the word is split before the character that did not fit. At i 0 that
        // would return 0, which means the end of the text.
        if (i > 0)
        {
            wrapBuffer[i] = 0;
            return i;
        }
        return 1; // one character wider than the line stands alone
    }
}
