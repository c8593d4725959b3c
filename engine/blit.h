// The entry layer of image drawing: each dispatcher hands its arguments unchanged to the kernel
// of the target's depth and draws nothing for depths other than 16, 24 and 32.
#pragma once
#include <cstdint>

#include "engine/raster.h"
#include "engine/spanlist.h"
#include "platform/pixelformat.h"

// Plain copies (the 16-bit copy is the dispatcher's own row copy).
void blitCopy(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x, int32_t y,
              const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
              int32_t width, int32_t height);
// Source bytes are 8-bit palette indices, so sourcePitch counts one byte a pixel whatever the
// target's depth. The palette's converted entries are stored as they are, so they must already be
// in the target's format.
void blitCopyPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, const PaletteBlock& palette,
                 int32_t sourceX, int32_t sourceY, int32_t width, int32_t height);

// Through a mask buffer: copy, solid colour, blends, saturating add.
void blitMasked(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                int32_t maskY, int32_t width, int32_t height);
// The mask is read at (sourceX + maskX, sourceY + maskY): with sourceX 4 and maskX 10 the first
// mask column is 14. maskX and maskY are therefore offsets from the source position, here and in
// the other mask-buffer calls that take sourceX and sourceY.
void blitMaskedPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                   int32_t y, const uint8_t* source, int32_t sourcePitch,
                   const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                   const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                   int32_t width, int32_t height);
// There is no source image, yet sourceX and sourceY still move the point where the mask is read. A
// mask byte other than 0 gives the full colour, so soft mask edges come out hard.
void blitMaskFill(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                  int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                  uint32_t colour);
// The mask byte is the weight of the colour: 0 leaves the target pixel, 255 puts the colour in
// full, and values between mix the two.
void blitAlphaFill(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                   int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                   int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                   uint32_t colour);
// Each mask byte is scaled to (m * opacity) >> 8 before it weighs the colour, so 200 at opacity
// 128 weighs 100. Opacity 255 is drawn as blitAlphaFill, since the scaling would turn a full 255
// into 254.
void blitAlphaFillFade(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                       int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width,
                       int32_t height, uint32_t colour, int32_t opacity);
// Chooses by, and blends with, currentPixelFormat.
void blitAlphaFill5(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, int32_t maskX,
                    int32_t maskY, const uint8_t* mask, int32_t maskPitch, int32_t width,
                    int32_t height, uint32_t colour);
// Differs from blitAlpha at mask byte 255, which here is one more blend weight and not a switch to
// an exact copy of the source pixel. Mask byte 0 leaves the target.
void blitBlend(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
               int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
               int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
               int32_t maskY, int32_t width, int32_t height);
// Indices are looked up first and the resulting colours are then blended in the target's format,
// so the palette has to be converted for that format before the call.
void blitBlendPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch,
                  const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                  const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                  int32_t width, int32_t height);
// Mask byte 255 copies the source pixel exactly, 0 leaves the target and the rest are weights.
// With a mask of only 0 and 255 the result equals that of blitMasked.
void blitAlpha(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
               int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
               int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
               int32_t maskY, int32_t width, int32_t height);
// Weights as in blitAlpha, taken after the palette lookup; groups of eight mask bytes at 255
// become a plain palette copy.
void blitAlphaPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch,
                  const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                  const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                  int32_t width, int32_t height);
// The opacity scales every mask byte, so opacity 0 leaves the target as it was. At 255 the unfaded
// drawing is used, which keeps exact copies under mask bytes of 255.
void blitAlphaFade(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                   int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                   int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                   int32_t maskY, int32_t width, int32_t height, int32_t opacity);
// Scales the mask as blitAlphaFade does; the palette's colours are not changed by the opacity.
void blitAlphaFadePal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch,
                      const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                      const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                      int32_t width, int32_t height, int32_t opacity);
// The mask only decides whether a pixel takes part: a byte of 1 adds as much of the source as a
// byte of 255.
void blitAdd(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x, int32_t y,
             const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
             const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width,
             int32_t height);
// The sum is made on looked-up colours, never on the indices.
void blitAddPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                int32_t y, const uint8_t* source, int32_t sourcePitch, const PaletteBlock& palette,
                int32_t sourceX, int32_t sourceY, const uint8_t* mask, int32_t maskPitch,
                int32_t maskX, int32_t maskY, int32_t width, int32_t height);

// Through the span list of a whole mask image.
void blitMaskedSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
// There is no source offset and no size argument: row 0, column 0 of the list matches the first
// source pixel, and the list's own width and height set the area drawn.
void blitMaskedPalSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                        int32_t y, const uint8_t* source, int32_t sourcePitch,
                        const PaletteBlock& palette, const SpanList& spans);
// Partial and opaque pixels of the list take the colour alike.
void blitMaskFillSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const SpanList& spans, uint32_t colour);
// Partial pixels are weighted by the mask bytes stored in the list; its opaque runs take the
// colour in full.
void blitAlphaFillSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                        int32_t y, const SpanList& spans, uint32_t colour);
// Opaque runs use the opacity itself as weight, so 128 stays 128, where blitAlphaFillFade gives
// 127 for a mask byte of 255.
void blitAlphaFillFadeSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                            int32_t x, int32_t y, const SpanList& spans, uint32_t colour,
                            int32_t opacity);
// Opaque runs still go through the blend, at weight 255.
void blitBlendSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
void blitBlendPalSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const PaletteBlock& palette, const SpanList& spans);
// Only the partial pixels are blended; opaque runs are copied without reading the target.
void blitAlphaSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
void blitAlphaPalSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const PaletteBlock& palette, const SpanList& spans);
// Opacity 255 is drawn as blitAlphaSpans, so its opaque runs stay exact copies; at other values
// they are blended too.
void blitAlphaFadeSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                        int32_t y, const uint8_t* source, int32_t sourcePitch,
                        const SpanList& spans, int32_t opacity);
void blitAlphaFadePalSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                           int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                           const PaletteBlock& palette, const SpanList& spans, int32_t opacity);
// The stored mask bytes do not weigh the sum; partial pixels add the whole source pixel, as opaque
// ones do.
void blitAddSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
void blitAddPalSpans(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch,
                     const PaletteBlock& palette, const SpanList& spans);

// The source repeated in both directions; (sourceX, sourceY) lands on (x, y).
void blitTiled(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
               int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
               int32_t sourceHeight, int32_t sourceX, int32_t sourceY, int32_t width,
               int32_t height);
// Both tile sides must be at least 1, as the source is walked in stretches that end at the tile's
// edge. sourceX and sourceY may lie beyond the tile and are wrapped into it.
void blitTiledPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch,
                  const PaletteBlock& palette, int32_t sourceWidth, int32_t sourceHeight,
                  int32_t sourceX, int32_t sourceY, int32_t width, int32_t height);

// Turned by whole degrees about (centreX, centreY); pixels outside the clip are dropped.
void blitRotated(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                 const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                 int32_t sourceHeight, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t centreX, int32_t centreY, int32_t angle, const Rect& clip);
// Source pixels with a mask byte of 0 are skipped. The clip's right and bottom edges belong to the
// drawn area, and the mask offsets count from the image's own corner.
void blitRotatedPal(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                    const uint8_t* source, int32_t sourcePitch, const PaletteBlock& palette,
                    int32_t sourceWidth, int32_t sourceHeight, const uint8_t* mask,
                    int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t centreX,
                    int32_t centreY, int32_t angle, const Rect& clip);

// 0 for depths other than 16, 24 and 32.
uint32_t fetchPixelWrapped(const uint8_t* pixels, int32_t pitch, const PixelFormat& format,
                           int32_t width, int32_t height, int32_t px, int32_t py);

// Adds one 8-bit mask into another, saturating at 255; source bytes of 0 leave the target.
void addMask8(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, const uint8_t* source,
              int32_t sourcePitch, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height);

// Tiling between formats of different depths, through 8-bit channels.
void blitTiledConvert(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch,
                      const PixelFormat& sourceFormat, int32_t sourceWidth, int32_t sourceHeight,
                      int32_t sourceX, int32_t sourceY, int32_t width, int32_t height);
