// Drawing of texts: glyph by glyph through the image draws, colour codes swapping palettes.
#include "engine/font.h"

#include "engine/raster.h"
#include "platform/mathutil.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>

namespace {

bool isNothing(const Rect& rect)
{
    // All four sides are compared, because a real rectangle near the edge may have a single side
    // at -1.
    return rect.left == -1 && rect.top == -1 && rect.right == -1 && rect.bottom == -1;
}

// Takes x as the text's left edge, right edge or middle. Centred on 400, a text 101 wide starts at
// 400 - 50 = 350.
int32_t alignedStart(const Font& font, const char* text, int32_t x, int32_t textAlignment)
{
    if (textAlignment == kAlignRight)
        return x - font.TextWidth(text);
    if (textAlignment == kAlignCentre)
        return x - font.TextWidth(text) / 2;
    return x;
}

// The pen moved along a line, held to the range every placed coordinate keeps.
int32_t advanced(int32_t x, int64_t step)
{
    // The step is clamped before the cast, since a glyph's width plus the gap may not fit 32 bits.
    return placedCoordinate(x, int32_t(std::clamp<int64_t>(step, INT32_MIN, INT32_MAX)), 0);
}

// Without a target the loops still run and move the pen, so DrawRun returns its rectangle even
// when no pixel is written.
bool drawsOnTarget(const Font& font)
{
    return font.targetPixels && font.targetFormat;
}

Rect clipOf(const Font& font)
{
    return {font.clipX1, font.clipY1, font.clipX2, font.clipY2};
}

enum class PlainDraw
{
    Alpha,
    Masked
};

// The draw without colour codes or outline: "^" is drawn like any character.
int32_t drawPlainRun(Font& font, const char* text, int32_t x, int32_t y, int32_t textAlignment,
                     PlainDraw how)
{
    if (!text)
        return 0;
    x = alignedStart(font, text, x, textAlignment);
    const Rect clip = clipOf(font);
    for (const char* c = text; *c; ++c)
    {
        if (*c == ' ')
        {
            x = advanced(x, int64_t(font.spaceWidth) + font.gap);
            continue;
        }
        Image* glyph = font.glyphs[uint8_t(*c)];
        if (!glyph)
            continue;
        // The active palette is stored in the picture itself, so it is set again before each draw
        // and not assumed from the last one.
        glyph->activePalette = font.glyphPalette ? font.glyphPalette : glyph->defaultPalette;
        if (drawsOnTarget(font))
        {
            uint8_t* pixels = font.targetPixels;
            const int32_t pitch = font.targetPitch;
            const bool clipped = font.clipEnabled == 1;
            if (how == PlainDraw::Alpha && clipped)
                glyph->BlitAlphaClipped(pixels, pitch, x, y, clip, font.targetFormat);
            else if (how == PlainDraw::Alpha)
                glyph->BlitAlpha(pixels, pitch, x, y, font.targetFormat);
            else if (clipped)
                glyph->BlitMaskedClipped(pixels, pitch, x, y, clip, font.targetFormat);
            else
                glyph->BlitMasked(pixels, pitch, x, y, font.targetFormat);
        }
        x = advanced(x, int64_t(glyph->originalWidth) + font.gap);
    }
    return font.TextWidth(text);
}

} // namespace

// Draws one pass and returns the box around its glyphs. The palette of the last colour code stays
// in glyphPalette afterwards, so the next text starts in that colour unless the caller resets it.
Rect Font::DrawRun(const char* text, int32_t x, int32_t y, int32_t outline)
{
    Rect result = kNoRect;
    if (!text)
        return result;
    bool first = true;
    x = alignedStart(*this, text, x, alignment);
    const Rect clip = clipOf(*this);
    for (const char* c = text; *c; ++c)
    {
        if (colourCodesOn == 1 && *c == kColourCodeMark)
        {
            if (!c[1])
                break;
            // An outline pass steps over the codes without obeying them, which keeps the outline
            // in the one palette DrawText has set.
            if (outline != 1)
                glyphPalette = codePalettes[uint8_t(c[1])];
            ++c;
            continue;
        }
        if (*c == ' ')
        {
            x = advanced(x, int64_t(spaceWidth) + gap);
            continue;
        }
        Image* glyph = glyphs[uint8_t(*c)];
        // A character without a glyph does not move the pen, in step with TextWidth, which adds
        // nothing for it.
        if (!glyph)
            continue;
        // The draws below get the bare pen position; these corners serve just the returned
        // rectangle.
        const int32_t left = placedCoordinate(x, glyph->xOffset, glyph->hotspotX);
        const int32_t top = placedCoordinate(y, glyph->yOffset, glyph->hotspotY);
        // Inclusive edges: a left of 10 and a width of 8 give a right of 17.
        const Rect full = {left, top, left + glyph->width - 1, top + glyph->height - 1};
        // The first glyph replaces kNoRect outright, as its -1 sides would otherwise pull the
        // minimum of left and top down to -1.
        if (first)
            result = full;
        else
        {
            result.left = std::min(result.left, full.left);
            result.top = std::min(result.top, full.top);
            result.right = std::max(result.right, full.right);
            result.bottom = std::max(result.bottom, full.bottom);
        }
        first = false;
        glyph->activePalette = glyphPalette ? glyphPalette : glyph->defaultPalette;
        if (drawsOnTarget(*this))
        {
            // Opacity has an effect on this path alone. Glyphs without a mask, and targets of 8
            // bits per pixel, take the masked draws below, which are not given it.
            if (glyph->hasMask == 1 && glyph->mask && targetFormat->bitsPerPixel > 8)
            {
                Image* drawn = glyph;
                if (outline == 1)
                {
                    // The outline is drawn from the mask picture, which needs the palette handed
                    // over because it has an active palette of its own.
                    drawn = glyph->mask;
                    drawn->activePalette = glyph->activePalette;
                }
                if (clipEnabled == 1)
                    drawn->BlitAlphaFadeClipped(targetPixels, targetPitch, x, y, clip, opacity,
                                                targetFormat);
                else
                    drawn->BlitAlphaFade(targetPixels, targetPitch, x, y, opacity, targetFormat);
            }
            else if (clipEnabled == 1)
                glyph->BlitMaskedClipped(targetPixels, targetPitch, x, y, clip, targetFormat);
            else
                glyph->BlitMasked(targetPixels, targetPitch, x, y, targetFormat);
        }
        x = advanced(x, int64_t(glyph->originalWidth) + gap);
    }
    // A text wholly outside the clip returns kNoRect, the same answer as a text without glyphs.
    if (clipEnabled == 1 && !first)
    {
        const Rect visible = intersectRects(result, {clipX1, clipY1, clipX2, clipY2});
        if (isEmptyRect(visible))
            return kNoRect;
        result = visible;
    }
    return result;
}

Rect Font::DrawText(const char* text, int32_t x, int32_t y)
{
    const bool outlined = outlinePalette != nullptr;
    if (outlined)
    {
        // The outline is four passes, each one pixel off in one direction, drawn first so that the
        // text lands on top. The palette is put back before the text's own pass, which would
        // otherwise start in the outline's colour.
        PaletteBlock* kept = glyphPalette;
        glyphPalette = outlinePalette;
        outlinePass = 1;
        DrawRun(text, x, y - 1, 1);
        DrawRun(text, x, y + 1, 1);
        DrawRun(text, x - 1, y, 1);
        DrawRun(text, x + 1, y, 1);
        outlinePass = 0;
        glyphPalette = kept;
    }
    Rect result = DrawRun(text, x, y, 0);
    // The outline adds one pixel on each side: 10 to 20 becomes 9 to 21. An empty result is left
    // alone, since growing it would make a rectangle from -2 to 0.
    if (outlined && !isNothing(result))
        result = {result.left - 1, result.top - 1, result.right + 1, result.bottom + 1};
    return result;
}

Rect Font::DrawTextf(int32_t x, int32_t y, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Text beyond 1023 characters is cut. The font's own printfBuffer must not be among the
    // arguments, as it is written while they are read.
    vsnprintf(printfBuffer, sizeof printfBuffer, format, arguments);
    va_end(arguments);
    return DrawText(printfBuffer, x, y);
}

int32_t Font::DrawAligned(const char* text, int32_t x, int32_t y, int32_t textAlignment)
{
    // Bypasses DrawRun, so the outline palette and the opacity play no part, but a glyphPalette
    // left by an earlier text still does.
    return drawPlainRun(*this, text, x, y, textAlignment, PlainDraw::Alpha);
}

int32_t drawSmallTextCentred(const char* text, int32_t x, int32_t y)
{
    return drawPlainRun(smallFont, text, x, y, kAlignCentre, PlainDraw::Masked);
}
