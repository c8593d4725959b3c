/*
 * Picks the pixel kernel for each drawing operation by colour depth and passes the arguments on.
 * Most functions are one call to byDepth, which is given the 16, 24 and 32 bit kernels in that
 * order, so a new operation needs all three. Masked operations come in two forms, one taking a
 * mask with a rectangle and one taking a SpanList. No function here clips or checks a pointer
 * itself, so callers must pass areas that fit their buffers. The functions at the end have loops
 * of their own: blitTiledConvert reads through fetchPixelWrapped, and addMask8 combines two masks.
 */
#include "engine/blit.h"

#include <cstring>

#include "engine/blitkernels.h"
#include "engine/pixelops.h"
#include "engine/rasterkernels.h"

// Takes a single format for both sides, so source pixels must already be laid out like the
// target's. Sources in another layout need blitTiledConvert.
void blitCopy(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x, int32_t y,
              const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
              int32_t width, int32_t height)
{
    byDepth<blitCopy16, blitCopy24, blitCopy32>(format.bitsPerPixel, target, targetPitch, format, x,
                                                y, source, sourcePitch, sourceX, sourceY, width,
                                                height);
}

// The depth tested is the target's; source values reach the kernel together with a palette instead
// of a format of their own.
void blitCopyPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, const PaletteBlock& palette,
                 int32_t sourceX, int32_t sourceY, int32_t width, int32_t height)
{
    byDepth<blitCopyPal16, blitCopyPal24, blitCopyPal32>(format.bitsPerPixel, target, targetPitch,
                                                         format, x, y, source, sourcePitch, palette,
                                                         sourceX, sourceY, width, height);
}

// Source and mask each have their own pitch and origin, so the mask may be a different size or sit
// at a different offset from the picture.
void blitMasked(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                int32_t maskY, int32_t width, int32_t height)
{
    byDepth<blitMasked16, blitMasked24, blitMasked32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, sourceX,
        sourceY, mask, maskPitch, maskX, maskY, width, height);
}

// As blitMasked, with the palette placed right after the source pitch. The other palette variants
// keep that position, which helps when adding one.
void blitMaskedPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                   int32_t y, const uint8_t* source, int32_t sourcePitch,
                   const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                   const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                   int32_t width, int32_t height)
{
    byDepth<blitMaskedPal16, blitMaskedPal24, blitMaskedPal32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, palette,
        sourceX, sourceY, mask, maskPitch, maskX, maskY, width, height);
}

// Has no source pixels: shape comes from the mask and colour from the last argument. The source
// origin is still passed on, so callers must supply it and keep the order of the four origin
// values.
void blitMaskFill(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                  int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                  uint32_t colour)
{
    byDepth<blitMaskFill16, blitMaskFill24, blitMaskFill32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, sourceX, sourceY, mask, maskPitch,
        maskX, maskY, width, height, colour);
}

// Shares its parameter list with blitMaskFill, so the two can be swapped at a call site; only the
// kernels differ in how they use the mask.
void blitAlphaFill(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                   int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                   int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                   uint32_t colour)
{
    byDepth<blitAlphaFill16, blitAlphaFill24, blitAlphaFill32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, sourceX, sourceY, mask, maskPitch,
        maskX, maskY, width, height, colour);
}

// Adds one opacity for the whole area after the colour. Both are integers, so swapping them by
// mistake still compiles.
void blitAlphaFillFade(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                       int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width,
                       int32_t height, uint32_t colour, int32_t opacity)
{
    byDepth<blitAlphaFillFade16, blitAlphaFillFade24, blitAlphaFillFade32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, sourceX, sourceY, mask, maskPitch,
        maskX, maskY, width, height, colour, opacity);
}

// Unlike its neighbours, this one takes no format and reads the depth from the global
// currentPixelFormat, which must be set and must describe the target. The mask origin also comes
// before the mask pointer here.
void blitAlphaFill5(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, int32_t maskX,
                    int32_t maskY, const uint8_t* mask, int32_t maskPitch, int32_t width,
                    int32_t height, uint32_t colour)
{
    byDepth<blitAlphaFill5_16, blitAlphaFill5_24, blitAlphaFill5_32>(
        currentPixelFormat->bitsPerPixel, target, targetPitch, x, y, maskX, maskY, mask, maskPitch,
        width, height, colour);
}

// Its parameters match those of blitMasked, blitAlpha and blitAdd, so the choice among the four is
// purely which kernels combine source, mask and target.
void blitBlend(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
               int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
               int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
               int32_t maskY, int32_t width, int32_t height)
{
    byDepth<blitBlend16, blitBlend24, blitBlend32>(format.bitsPerPixel, target, targetPitch, format,
                                                   x, y, source, sourcePitch, sourceX, sourceY,
                                                   mask, maskPitch, maskX, maskY, width, height);
}

// The palette has to suit the target format, because no second format is passed that could
// describe its colours.
void blitBlendPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch,
                  const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                  const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                  int32_t width, int32_t height)
{
    byDepth<blitBlendPal16, blitBlendPal24, blitBlendPal32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, palette,
        sourceX, sourceY, mask, maskPitch, maskX, maskY, width, height);
}

// Takes its strength from the mask alone; use blitAlphaFade when the whole picture also needs one
// opacity.
void blitAlpha(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
               int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
               int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
               int32_t maskY, int32_t width, int32_t height)
{
    byDepth<blitAlpha16, blitAlpha24, blitAlpha32>(format.bitsPerPixel, target, targetPitch, format,
                                                   x, y, source, sourcePitch, sourceX, sourceY,
                                                   mask, maskPitch, maskX, maskY, width, height);
}

// Source and mask origins are separate pairs, and both must be moved together when a caller trims
// the left or top edge.
void blitAlphaPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch,
                  const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                  const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                  int32_t width, int32_t height)
{
    byDepth<blitAlphaPal16, blitAlphaPal24, blitAlphaPal32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, palette,
        sourceX, sourceY, mask, maskPitch, maskX, maskY, width, height);
}

// Opacity is handed to the kernel as given, with no clamping here, so its range is the caller's
// duty.
void blitAlphaFade(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                   int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                   int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                   int32_t maskY, int32_t width, int32_t height, int32_t opacity)
{
    byDepth<blitAlphaFade16, blitAlphaFade24, blitAlphaFade32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, sourceX,
        sourceY, mask, maskPitch, maskX, maskY, width, height, opacity);
}

// The longest list of the rectangle forms: palette after the source, mask after the source origin,
// opacity last.
void blitAlphaFadePal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch,
                      const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                      const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                      int32_t width, int32_t height, int32_t opacity)
{
    byDepth<blitAlphaFadePal16, blitAlphaFadePal24, blitAlphaFadePal32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, palette,
        sourceX, sourceY, mask, maskPitch, maskX, maskY, width, height, opacity);
}

// Needs a mask like the other masked forms; there is no unmasked adding variant in this group.
void blitAdd(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x, int32_t y,
             const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
             const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width,
             int32_t height)
{
    byDepth<blitAdd16, blitAdd24, blitAdd32>(format.bitsPerPixel, target, targetPitch, format, x, y,
                                             source, sourcePitch, sourceX, sourceY, mask, maskPitch,
                                             maskX, maskY, width, height);
}

// Selects by the target's depth as well, so the palette variant adds into 16, 24 or 32 bit targets
// alike.
void blitAddPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                int32_t y, const uint8_t* source, int32_t sourcePitch, const PaletteBlock& palette,
                int32_t sourceX, int32_t sourceY, const uint8_t* mask, int32_t maskPitch,
                int32_t maskX, int32_t maskY, int32_t width, int32_t height)
{
    byDepth<blitAddPal16, blitAddPal24, blitAddPal32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, palette,
        sourceX, sourceY, mask, maskPitch, maskX, maskY, width, height);
}

// First of the span forms. There is no mask, source origin or size to pass, so the area drawn is
// described by the span list alone, and the list must belong to this source picture.
void blitMaskedSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    byDepth<blitMaskedSpans16, blitMaskedSpans24, blitMaskedSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, spans);
}

// The palette comes before the spans, so the span list follows the description of the source.
void blitMaskedPalSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                        int32_t y, const uint8_t* source, int32_t sourcePitch,
                        const PaletteBlock& palette, const SpanList& spans)
{
    byDepth<blitMaskedPalSpans16, blitMaskedPalSpans24, blitMaskedPalSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, palette,
        spans);
}

// Needs neither source nor mask: the spans give the shape and the colour fills it.
void blitMaskFillSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const SpanList& spans, uint32_t colour)
{
    byDepth<blitMaskFillSpans16, blitMaskFillSpans24, blitMaskFillSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, spans, colour);
}

// Same parameters as blitMaskFillSpans, but with the alpha kernels, so the span list has to be one
// those kernels can read coverage from.
void blitAlphaFillSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                        int32_t y, const SpanList& spans, uint32_t colour)
{
    byDepth<blitAlphaFillSpans16, blitAlphaFillSpans24, blitAlphaFillSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, spans, colour);
}

// Colour comes before opacity, as in the rectangle form, so a caller can move between the two
// without reordering them.
void blitAlphaFillFadeSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                            int32_t x, int32_t y, const SpanList& spans, uint32_t colour,
                            int32_t opacity)
{
    byDepth<blitAlphaFillFadeSpans16, blitAlphaFillFadeSpans24, blitAlphaFillFadeSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, spans, colour, opacity);
}

// The list is passed by reference and is const, so one list can serve repeated draws of the same
// picture.
void blitBlendSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    byDepth<blitBlendSpans16, blitBlendSpans24, blitBlendSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, spans);
}

// The palette is separate from the spans, so the same shape can be drawn with different colours
// without building a new list.
void blitBlendPalSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const PaletteBlock& palette, const SpanList& spans)
{
    byDepth<blitBlendPalSpans16, blitBlendPalSpans24, blitBlendPalSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, palette,
        spans);
}

// Position is given only for the target; any trimming has to be settled in the span list before
// the call.
void blitAlphaSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    byDepth<blitAlphaSpans16, blitAlphaSpans24, blitAlphaSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, spans);
}

// Pixel indices come from the source and colours from the palette, while the spans say where to
// draw.
void blitAlphaPalSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const PaletteBlock& palette, const SpanList& spans)
{
    byDepth<blitAlphaPalSpans16, blitAlphaPalSpans24, blitAlphaPalSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, palette,
        spans);
}

// Opacity applies to the whole call and is kept outside the list, so a fading picture can reuse
// its spans from frame to frame.
void blitAlphaFadeSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                        int32_t y, const uint8_t* source, int32_t sourcePitch,
                        const SpanList& spans, int32_t opacity)
{
    byDepth<blitAlphaFadeSpans16, blitAlphaFadeSpans24, blitAlphaFadeSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, spans,
        opacity);
}

// Palette, spans and opacity follow the source in that order, the same order as in the forms that
// lack one of them.
void blitAlphaFadePalSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                           int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                           const PaletteBlock& palette, const SpanList& spans, int32_t opacity)
{
    byDepth<blitAlphaFadePalSpans16, blitAlphaFadePalSpans24, blitAlphaFadePalSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, palette, spans,
        opacity);
}

// The spans must fit the source, since only its pitch is passed and no size is there to check
// against.
void blitAddSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    byDepth<blitAddSpans16, blitAddSpans24, blitAddSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, spans);
}

// Last of the span forms; a change to how span lists are passed has to be made in this whole
// group.
void blitAddPalSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch,
                     const PaletteBlock& palette, const SpanList& spans)
{
    byDepth<blitAddPalSpans16, blitAddPalSpans24, blitAddPalSpans32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, palette,
        spans);
}

// Takes the tile's size besides the area's, because the source repeats: sourceWidth and
// sourceHeight describe the tile, width and height the area to fill.
void blitTiled(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
               int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
               int32_t sourceHeight, int32_t sourceX, int32_t sourceY, int32_t width,
               int32_t height)
{
    byDepth<blitTiled16, blitTiled24, blitTiled32>(format.bitsPerPixel, target, targetPitch, format,
                                                   x, y, source, sourcePitch, sourceWidth,
                                                   sourceHeight, sourceX, sourceY, width, height);
}

// The palette stands before the tile size here. The eight integers after it are easy to shift by
// one, and the compiler wouldn't notice.
void blitTiledPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch,
                  const PaletteBlock& palette, int32_t sourceWidth, int32_t sourceHeight,
                  int32_t sourceX, int32_t sourceY, int32_t width, int32_t height)
{
    byDepth<blitTiledPal16, blitTiledPal24, blitTiledPal32>(
        format.bitsPerPixel, target, targetPitch, format, x, y, source, sourcePitch, palette,
        sourceWidth, sourceHeight, sourceX, sourceY, width, height);
}

// Takes a centre instead of a top left corner. Since a turned picture has no plain target
// rectangle, the limits are given as a clip rectangle, which must lie within the target.
void blitRotated(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                 const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                 int32_t sourceHeight, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t centreX, int32_t centreY, int32_t angle, const Rect& clip)
{
    byDepth<blitRotated16, blitRotated24, blitRotated32>(
        format.bitsPerPixel, target, targetPitch, format, source, sourcePitch, sourceWidth,
        sourceHeight, mask, maskPitch, maskX, maskY, centreX, centreY, angle, clip);
}

// The angle goes to the kernel unchanged, in the same unit as for blitRotated.
void blitRotatedPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                    const uint8_t* source, int32_t sourcePitch, const PaletteBlock& palette,
                    int32_t sourceWidth, int32_t sourceHeight, const uint8_t* mask,
                    int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t centreX,
                    int32_t centreY, int32_t angle, const Rect& clip)
{
    byDepth<blitRotatedPal16, blitRotatedPal24, blitRotatedPal32>(
        format.bitsPerPixel, target, targetPitch, format, source, sourcePitch, palette, sourceWidth,
        sourceHeight, mask, maskPitch, maskX, maskY, centreX, centreY, angle, clip);
}

// Reads one raw pixel from a repeating tile, wrapping both coordinates first. In a 64 by 64 tile
// of 16 bit pixels with pitch 128, px 70 and py 65 become column 6 of row 1, at byte 128 + 12 =
// 140.
uint32_t fetchPixelWrapped(const uint8_t* pixels, int32_t pitch, const PixelFormat& format,
                           int32_t width, int32_t height, int32_t px, int32_t py)
{
    switch (format.bitsPerPixel)
    {
    case 16:
    {
        uint16_t v;
        // memcpy reads the two bytes without needing an aligned address, and the 64 bit products
        // keep large offsets from overflowing.
        std::memcpy(&v,
                    pixels + int64_t(wrapIntoTile(py, height)) * pitch +
                        int64_t(wrapIntoTile(px, width)) * 2,
                    2);
        return v;
    }
    case 24:
        return fetchPixelWrapped24(pixels, pitch, format, width, height, px, py);
    case 32:
        return fetchPixelWrapped32(pixels, pitch, format, width, height, px, py);
    }
    // Other depths yield 0, which a caller can't tell from a real pixel of value 0.
    return 0;
}

// Adds one 8 bit mask onto another and stops at 255 instead of wrapping. A width or height of zero
// or less changes nothing.
void addMask8(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, const uint8_t* source,
              int32_t sourcePitch, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height)
{
    for (int32_t j = 0; j < height; ++j)
    {
        uint8_t* t = target + (int64_t(y) + j) * targetPitch + x;
        const uint8_t* s = source + (int64_t(sourceY) + j) * sourcePitch + sourceX;
        int32_t i = 0;
        // Handles blocks of eight while a full block remains. With width 20 that covers bytes
        // 0..15 and leaves 16..19 to the loop below, so nothing past the row's end is read.
        for (; i + 8 <= width; i += 8)
        {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            // Eight zero bytes add nothing, so the target block is left alone; this pays off in
            // masks with large empty areas.
            if (word == 0)
                continue;
            for (int k = i; k < i + 8; ++k)
            {
                // Summed in 32 bits so the excess is visible: 200 + 100 gives 300 and is stored as
                // 255, where byte arithmetic would leave 44.
                const uint32_t sum = uint32_t(t[k]) + s[k];
                t[k] = uint8_t(sum > 255 ? 255 : sum);
            }
        }
        for (; i < width; ++i)
        {
            const uint32_t sum = uint32_t(t[i]) + s[i];
            t[i] = uint8_t(sum > 255 ? 255 : sum);
        }
    }
}

// Tiles a source whose format differs from the target's by splitting each pixel into three 8 bit
// channels and packing them again. Only red, green and blue are carried over. The tile must be at
// least one pixel in each direction.
void blitTiledConvert(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch,
                      const PixelFormat& sourceFormat, int32_t sourceWidth, int32_t sourceHeight,
                      int32_t sourceX, int32_t sourceY, int32_t width, int32_t height)
{
    // Isolates a channel, moves it down to bit 0 and scales it to 8 bits. A 5 bit red with mask
    // 0xF800, shift 11 and loss 3 turns 0xF800 into 31 and then 248. A negative loss shifts right
    // instead, so a 10 bit 1023 with loss -2 becomes 255.
    auto channel = [](uint32_t p, uint32_t mask, int32_t shift, int32_t loss)
    {
        // Shifting a 32 bit value by 32 or more is undefined in C++, so such a channel counts as
        // 0.
        const uint32_t v = shift < 32 ? (p & mask) >> shift : 0;
        return uint8_t(loss >= 0 ? v << (loss & 31) : v >> ((-loss) & 31));
    };
    // The start column is wrapped once and reused for each row, so the rows of the pattern line
    // up.
    const int32_t c0 = wrapIntoTile(sourceX, sourceWidth);
    int32_t r = wrapIntoTile(sourceY, sourceHeight);
    for (int32_t j = 0; j < height; ++j)
    {
        int32_t c = c0;
        for (int32_t i = 0; i < width; ++i)
        {
            const uint32_t p = fetchPixelWrapped(source, sourcePitch, sourceFormat, sourceWidth,
                                                 sourceHeight, c, r);
            // The row is passed before the column, the reverse of the x, y order used by this
            // function's own parameters.
            writeRowPixel(
                format, target, targetPitch, y + j, x + i,
                channel(p, sourceFormat.redMask, sourceFormat.redShift, sourceFormat.redLoss),
                channel(p, sourceFormat.greenMask, sourceFormat.greenShift, sourceFormat.greenLoss),
                channel(p, sourceFormat.blueMask, sourceFormat.blueShift, sourceFormat.blueLoss));
            // Stepping by one means a comparison is enough to wrap: in a tile 64 wide, a start at
            // 60 gives 60..63 and then 0.
            if (++c == sourceWidth)
                c = 0;
        }
        // The source row advances once per target row, after the whole row is written, and wraps
        // in the same way.
        if (++r == sourceHeight)
            r = 0;
    }
}
