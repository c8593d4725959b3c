// The innermost loops of image drawing: one kernel per draw kind, source form and target depth.
// Kernels trust their rectangle (the image blits clip before calling); only the rotated draws
// test target positions. Blends move each channel by floor((s - d) x a / 256).
#pragma once
#include <cstdint>

#include "engine/raster.h"
#include "engine/spanlist.h"
#include "platform/pixelformat.h"

// Plain copies.
void blitCopy16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                int32_t sourceY, int32_t width, int32_t height);
// Three bytes make a pixel here, so five pixels take 15 bytes and most of them begin off a
// four-byte boundary. A four-byte store for one pixel would spill into the first byte of the next
// one, and at the end of a row beyond the rectangle.
void blitCopy24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                int32_t sourceY, int32_t width, int32_t height);
// (sourceX, sourceY) lands on (x, y), so a caller that clips the left or top edge has to move both
// positions by the same amount and shrink the size. A draw at x = -4 with sourceX = 0 and width =
// 20 becomes x = 0, sourceX = 4, width = 16. Clipping the right or bottom edge shortens only the
// width or height.
void blitCopy32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                int32_t sourceY, int32_t width, int32_t height);
// Source pixels get their colour from the palette, so one picture can be drawn in other colours by
// passing another palette, with its pixels untouched. The palette sits right after the source
// pitch, before sourceX, and this place is kept in the other palette kernels too.
void blitCopyPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                   int32_t y, const uint8_t* source, int32_t sourcePitch,
                   const PaletteBlock& palette, int32_t sourceX, int32_t sourceY, int32_t width,
                   int32_t height);
// Source and target have separate pitches because the two buffers may differ in width and in bytes
// per pixel. An offset worked out for one can't be reused for the other.
void blitCopyPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                   int32_t y, const uint8_t* source, int32_t sourcePitch,
                   const PaletteBlock& palette, int32_t sourceX, int32_t sourceY, int32_t width,
                   int32_t height);
// The depth is fixed by the choice of function. The target is a byte pointer at every depth, so
// handing a 24-bit surface to a 32-bit kernel compiles, yet a row of 100 pixels then spans 400
// bytes where the surface has only 300 for them.
void blitCopyPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                   int32_t y, const uint8_t* source, int32_t sourcePitch,
                   const PaletteBlock& palette, int32_t sourceX, int32_t sourceY, int32_t width,
                   int32_t height);

// Through a mask buffer: copy, solid colour, blends, saturating add.
void blitMasked16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                  int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                  int32_t maskY, int32_t width, int32_t height);
// Target, source and mask each have their own start, and clipping the left edge has to move all
// three. With x = -3, sourceX = 5, maskX = 2 and width = 10, the clipped call is x = 0, sourceX =
// 8, maskX = 5, width = 7. Leaving maskX behind would slide the shape against the picture.
void blitMasked24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                  int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                  int32_t maskY, int32_t width, int32_t height);
// Pixels the mask leaves out keep what the target already holds, so the backdrop must be in place
// before this draw. blitMaskedOver32 takes the backdrop as an argument instead, and wants pointers
// already moved to the first pixel. Here the positions are passed separately, so a pointer moved
// beforehand would be offset twice.
void blitMasked32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                  int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                  int32_t maskY, int32_t width, int32_t height);
// A 32-bit picture drawn masked over a 32-bit backdrop in one pass: each pixel the picture's
// where its mask byte is set, else the backdrop's. Each pointer is the rectangle's first pixel.
void blitMaskedOver32(uint8_t* target, int32_t targetPitch, const uint8_t* backdrop,
                      int32_t backdropPitch, const uint8_t* source, int32_t sourcePitch,
                      const uint8_t* mask, int32_t maskPitch, int32_t width, int32_t height);
// No argument names a see-through palette entry: the mask alone decides which pixels are left out,
// and the palette only supplies the colour of those that are drawn.
void blitMaskedPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch,
                     const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                     const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                     int32_t width, int32_t height);
// The last five arguments before the end of the list are all int32_t, so a swapped pair such as
// maskX and maskY, or maskY and width, compiles without a word. Check the order by hand when
// adding a call.
void blitMaskedPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch,
                     const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                     const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                     int32_t width, int32_t height);
// One width and height serve target, source and mask alike, so there is no scaling: each target
// pixel pairs with one source pixel and one mask entry. The mask's own pitch and start let a small
// rectangle be taken out of a larger mask.
void blitMaskedPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch,
                     const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                     const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                     int32_t width, int32_t height);
// With no source buffer, the shape comes from the mask and a single colour serves the entire
// rectangle. The two integers after y are still sourceX and sourceY; the mask's own start comes
// later, after its pitch. A call that puts the mask position in the first pair reads the mask at
// the wrong place.
void blitMaskFill16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                    int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                    uint32_t colour);
// The colour travels as 32 bits at every depth, but a pixel here has room for only 24 of them, so
// eight bits of the argument can't reach the target.
void blitMaskFill24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                    int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                    uint32_t colour);
// The argument list matches blitAlphaFill32 exactly, so the compiler can't tell a hard-edged fill
// from a blended one when the wrong name is used.
void blitMaskFill32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                    int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                    uint32_t colour);
// Narrow channels lose more to the floor than wide ones. In a five-bit channel, going from 0
// towards 31 with a = 128 gives floor(15.5) = 15, and going from 10 towards 12 with a = 64 gives
// floor(0.5) = 0, so the target doesn't change at all.
void blitAlphaFill16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                     int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                     uint32_t colour);
// With eight-bit channels, d = 100, s = 200 and a = 128 add 50 and give 150. At a = 255 the rise
// is floor(99.6) = 99, which stops at 199, one short of the colour. Falling from 200 to 100 gives
// floor(-99.6) = -100 and does reach it.
void blitAlphaFill24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                     int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                     uint32_t colour);
// The floor matters when the colour is darker than the target. For s - d = -1 and a = 1 the floor
// is -1, while C++ division cuts -1 / 256 to 0. Replacing the rounding by a plain division would
// change darkening blends by one step and leave brightening ones as they were.
void blitAlphaFill32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                     int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                     uint32_t colour);
// Two factors meet in this form: the mask varies from pixel to pixel, while one opacity holds for
// the entire call. That lets a shape fade without its mask being rewritten.
void blitAlphaFillFade16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                         int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width,
                         int32_t height, uint32_t colour, int32_t opacity);
// A blend reads the target it writes, so drawing again over its own result deepens it. From 0
// towards 200 with a = 128, the first pass gives 100 and the second 150. A fade drawn in steps
// needs the background put back before each step.
void blitAlphaFillFade24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                         int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width,
                         int32_t height, uint32_t colour, int32_t opacity);
// Where the target already has the fill colour, s - d is 0 and the pixel stays as it is, whatever
// the mask and the opacity say.
void blitAlphaFillFade32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                         int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width,
                         int32_t height, uint32_t colour, int32_t opacity);
// The argument order differs from blitAlphaFill16: maskX and maskY come before the mask pointer,
// and there is no sourceX or sourceY. There is no PixelFormat either, so the kernel can't be told
// how the 16 bits are divided among the channels, and the caller must choose it only for a target
// whose layout suits it.
void blitAlphaFill5_16(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, int32_t maskX,
                       int32_t maskY, const uint8_t* mask, int32_t maskPitch, int32_t width,
                       int32_t height, uint32_t colour);
// Eleven arguments against the fourteen of blitAlphaFill24, so switching a call from one to the
// other means rebuilding the list, not just changing the name.
void blitAlphaFill5_24(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, int32_t maskX,
                       int32_t maskY, const uint8_t* mask, int32_t maskPitch, int32_t width,
                       int32_t height, uint32_t colour);
// This family has no span-list form and no opacity argument. A fill that has to fade goes through
// blitAlphaFillFade32, and one driven by a span list through blitAlphaFillSpans32.
void blitAlphaFill5_32(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, int32_t maskX,
                       int32_t maskY, const uint8_t* mask, int32_t maskPitch, int32_t width,
                       int32_t height, uint32_t colour);
// blitBlend16, blitAlpha16, blitMasked16 and blitAdd16 share one argument list. They can stand in
// for each other in a function pointer or table, but for the same reason a wrong choice shows only
// on the screen.
void blitBlend16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                 int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t width, int32_t height);
// The order of overlapping blends matters. Over a target of 0 with a = 128, drawing 200 and then 0
// gives 100 and then 50, while drawing 0 first and 200 second gives 100.
void blitBlend24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                 int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t width, int32_t height);
// The formula works on one channel at a time. s - d may be negative, and a subtraction on the
// packed 32-bit pixel would borrow from the neighbouring channel and tint it.
void blitBlend32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                 int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t width, int32_t height);
// The palette has to be applied before the blend, because the formula needs channel values. The
// colour halfway between entries 10 and 20 has nothing to do with entry 15.
void blitBlendPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                    const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                    int32_t width, int32_t height);
// The palette belongs to the source only. The target already holds direct colour, so its pixels
// enter the blend as they stand.
void blitBlendPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                    const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                    int32_t width, int32_t height);
// Source and mask are const, and only the target is written. The same picture, mask and palette
// can therefore serve any number of draws in a row, so long as the target doesn't share memory
// with them.
void blitBlendPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                    const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                    int32_t width, int32_t height);
// A mask amount of 0 makes the change 0 for every source colour, so the picture's content under
// such mask pixels doesn't matter for the result.
void blitAlpha16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                 int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t width, int32_t height);
// Moving the same distance up and down isn't symmetrical because of the floor. With a = 64, a
// difference of 10 gives floor(2.5) = 2, and a difference of -10 gives floor(-2.5) = -3.
void blitAlpha24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                 int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t width, int32_t height);
// The divisor is 256, not 255, so an eight-bit amount stays below a full replacement: white at a =
// 255 over black gives floor(255 x 255 / 256) = 254. Where the picture must arrive unchanged,
// blitMasked32 or blitCopy32 is the kernel to use.
void blitAlpha32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                 int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t width, int32_t height);
// This has the same argument list as blitBlendPal16, blitMaskedPal16 and blitAddPal16, so here too
// only the name picks the draw kind.
void blitAlphaPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                    const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                    int32_t width, int32_t height);
// The palette, the mask and the target pixel all feed each result, and changing the palette after
// the draw doesn't recolour what is already in the target. The picture has to be drawn again over
// a restored background.
void blitAlphaPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                    const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                    int32_t width, int32_t height);
// Clipping leaves the palette argument alone, but x, sourceX and maskX still move together, as do
// y, sourceY and maskY.
void blitAlphaPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                    const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                    int32_t width, int32_t height);
// opacity follows height and is an int32_t like its neighbours, so a call that leaves out one
// integer earlier in the list fails to compile, but one that swaps height and opacity doesn't.
void blitAlphaFade16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                     int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                     int32_t maskY, int32_t width, int32_t height, int32_t opacity);
// The opacity is the same for the three channels of a pixel. Each channel is still floored
// separately, so at low amounts their small steps can differ: with a = 64, differences of 3 and 4
// move by 0 and 1.
void blitAlphaFade24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                     int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                     int32_t maskY, int32_t width, int32_t height, int32_t opacity);
// Changing the opacity between frames needs no new mask or picture, only a new call over a fresh
// background.
void blitAlphaFade32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                     int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                     int32_t maskY, int32_t width, int32_t height, int32_t opacity);
// The palette form adds one argument after the source pitch and keeps the rest in the order of
// blitAlphaFade16, with opacity still last.
void blitAlphaFadePal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                        int32_t y, const uint8_t* source, int32_t sourcePitch,
                        const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                        const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                        int32_t width, int32_t height, int32_t opacity);
// The opacity weakens the colour found in the palette, so a picture can be faded without building
// a dimmed palette. A dimmed palette would darken the picture rather than let the target show
// through.
void blitAlphaFadePal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                        int32_t y, const uint8_t* source, int32_t sourcePitch,
                        const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                        const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                        int32_t width, int32_t height, int32_t opacity);
void blitAlphaFadePal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                        int32_t y, const uint8_t* source, int32_t sourcePitch,
                        const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                        const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                        int32_t width, int32_t height, int32_t opacity);
// The cap belongs to each channel's own width. In a five-bit channel 20 + 20 is 40, which is held
// at 31; left uncapped, the sixth bit would carry into the next channel.
void blitAdd16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
               int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
               int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
               int32_t maskY, int32_t width, int32_t height);
// Saturating means that 200 + 100 stops at 255. Plain byte arithmetic would wrap to 44 and turn
// the brightest spots dark.
void blitAdd24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
               int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
               int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
               int32_t maskY, int32_t width, int32_t height);
// Adding can only brighten, and a black source changes nothing. Unlike blends, overlapping adds
// give the same result in either order, since the sum is the same and the cap is reached either
// way.
void blitAdd32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
               int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
               int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
               int32_t maskY, int32_t width, int32_t height);
// The sum is taken on colours, so the palette comes first here as well. Adding palette numbers
// would pick an unrelated entry.
void blitAddPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch,
                  const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                  const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                  int32_t width, int32_t height);
// The divide-by-256 formula describes the blends. An add has no difference from the target in it,
// so it doesn't settle towards the source colour: drawing it repeatedly keeps climbing until the
// cap.
void blitAddPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch,
                  const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                  const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                  int32_t width, int32_t height);
// A capped sum can't be undone by subtraction: 200 + 100 is stored as 255, and 255 - 100 gives
// 155, not 200. Whoever wants the old picture back has to keep a copy of the background.
void blitAddPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch,
                  const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                  const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                  int32_t width, int32_t height);

// Through the span list of a whole mask image.
void blitMaskedSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const SpanList& spans);
// There is no width or height: the extent drawn comes from the spans. Since the target positions
// aren't tested, the whole mask image, placed at (x, y), has to lie inside the target.
void blitMaskedSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const SpanList& spans);
// A draw that is cut at an edge can't be expressed here, because nothing in the list of arguments
// narrows it. It has to go through blitMasked32, which takes a rectangle.
void blitMaskedSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const SpanList& spans);
// The palette keeps its place after the source pitch, and the span list stands where the buffer
// form has the source start, the mask and the size.
void blitMaskedPalSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                          const PaletteBlock& palette, const SpanList& spans);
// The kernel has only the span list to tell it the shape, so the list must agree with the mask
// image it stands for.
void blitMaskedPalSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                          const PaletteBlock& palette, const SpanList& spans);
// There is no source start either. Drawing from another part of the picture can only be expressed
// by the pointer passed in, and the picture must cover the mask's full extent from there.
void blitMaskedPalSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                          const PaletteBlock& palette, const SpanList& spans);
// The sourceX and sourceY of blitMaskFill16 are gone here: after x and y comes the span list at
// once, then the colour.
void blitMaskFillSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const SpanList& spans, uint32_t colour);
// Pixels between spans aren't visited, so they keep their old content, just as unset mask pixels
// do in the buffer form.
void blitMaskFillSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const SpanList& spans, uint32_t colour);
void blitMaskFillSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const SpanList& spans, uint32_t colour);
// A blended edge needs an amount for each pixel. With no mask pointer in the arguments, those
// amounts have to be reached through the span list, so its start and end positions alone wouldn't
// be enough.
void blitAlphaFillSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const SpanList& spans, uint32_t colour);
void blitAlphaFillSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const SpanList& spans, uint32_t colour);
// Leaving pixels with amount 0 out of the spans doesn't alter the picture, since (s - d) x 0 / 256
// is 0.
void blitAlphaFillSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const SpanList& spans, uint32_t colour);
// colour and opacity stand side by side, and uint32_t and int32_t convert into each other
// silently. Swapping them compiles, so check this pair in every call.
void blitAlphaFillFadeSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                              int32_t x, int32_t y, const SpanList& spans, uint32_t colour,
                              int32_t opacity);
void blitAlphaFillFadeSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                              int32_t x, int32_t y, const SpanList& spans, uint32_t colour,
                              int32_t opacity);
// The opacity is outside the span list, so one list serves every step of a fade and needn't be
// rebuilt.
void blitAlphaFillFadeSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                              int32_t x, int32_t y, const SpanList& spans, uint32_t colour,
                              int32_t opacity);
// The masked, blend, alpha and add span kernels for direct-colour sources share this argument
// list, as their buffer forms share theirs.
void blitBlendSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
void blitBlendSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
void blitBlendSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
// The palette and the spans are separate arguments, so recolouring a picture leaves its list
// valid: the shape doesn't depend on the colours.
void blitBlendPalSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const uint8_t* source, int32_t sourcePitch,
                         const PaletteBlock& palette, const SpanList& spans);
void blitBlendPalSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const uint8_t* source, int32_t sourcePitch,
                         const PaletteBlock& palette, const SpanList& spans);
void blitBlendPalSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const uint8_t* source, int32_t sourcePitch,
                         const PaletteBlock& palette, const SpanList& spans);
// Choosing between this and blitAlpha16 should depend only on whether the whole mask is drawn.
// Both follow the same blend rule, so a picture sliding over an edge mustn't change its look when
// the caller switches from one to the other.
void blitAlphaSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
void blitAlphaSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
void blitAlphaSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
// Spans choose the target pixels, the palette turns the matching source pixels into colours, and
// the blend then mixes each colour with what the target holds.
void blitAlphaPalSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const uint8_t* source, int32_t sourcePitch,
                         const PaletteBlock& palette, const SpanList& spans);
void blitAlphaPalSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const uint8_t* source, int32_t sourcePitch,
                         const PaletteBlock& palette, const SpanList& spans);
void blitAlphaPalSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const uint8_t* source, int32_t sourcePitch,
                         const PaletteBlock& palette, const SpanList& spans);
// opacity comes after the spans here, while in the fill form the colour stands between the two.
void blitAlphaFadeSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                          const SpanList& spans, int32_t opacity);
void blitAlphaFadeSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                          const SpanList& spans, int32_t opacity);
void blitAlphaFadeSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                          const SpanList& spans, int32_t opacity);
// The longest of the span argument lists: the palette precedes the spans and the opacity ends it,
// so it can be read as blitAlphaPalSpans16 with one value added.
void blitAlphaFadePalSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                             int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                             const PaletteBlock& palette, const SpanList& spans, int32_t opacity);
void blitAlphaFadePalSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                             int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                             const PaletteBlock& palette, const SpanList& spans, int32_t opacity);
void blitAlphaFadePalSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                             int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                             const PaletteBlock& palette, const SpanList& spans, int32_t opacity);
// Source pixels outside the spans add nothing, so the picture needn't be black there for the
// target to stay unchanged.
void blitAddSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
void blitAddSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
void blitAddSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans);
// As in the buffer form, it is the palette's colour that is added, and the cap applies to the
// channels of the target.
void blitAddPalSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const PaletteBlock& palette, const SpanList& spans);
void blitAddPalSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const PaletteBlock& palette, const SpanList& spans);
void blitAddPalSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const PaletteBlock& palette, const SpanList& spans);

// The source repeated in both directions; (sourceX, sourceY) lands on (x, y).
void blitTiled16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                 int32_t sourceHeight, int32_t sourceX, int32_t sourceY, int32_t width,
                 int32_t height);
// The drawn size may exceed the source size. With a source 10 wide, sourceX = 7 and width = 25, a
// row is made of runs of 3, 10, 10 and 2 pixels, starting with columns 7, 8, 9 and then going back
// to 0.
void blitTiled24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                 int32_t sourceHeight, int32_t sourceX, int32_t sourceY, int32_t width,
                 int32_t height);
// Clipping the left edge has to advance sourceX too, or the pattern would shift with the clip. For
// a source 10 wide, moving x right by 4 takes sourceX from 8 to 12, which is the same column as 2.
void blitTiled32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                 int32_t sourceHeight, int32_t sourceX, int32_t sourceY, int32_t width,
                 int32_t height);
// Source width and height describe the repeating picture, while width and height describe the area
// to cover. Both pairs are int32_t and stand close together, so mixing them up compiles. The
// source size must be above zero, since an empty picture has no pixel to repeat.
void blitTiledPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceWidth, int32_t sourceHeight,
                    int32_t sourceX, int32_t sourceY, int32_t width, int32_t height);
// Repetition follows sourceWidth, not sourcePitch. A pitch may include padding after the last
// pixel, and repeating by it would draw the padding as part of the pattern.
void blitTiledPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceWidth, int32_t sourceHeight,
                    int32_t sourceX, int32_t sourceY, int32_t width, int32_t height);
// No tiled kernel takes a mask, so the area is covered completely and what lay there before is
// lost.
void blitTiledPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceWidth, int32_t sourceHeight,
                    int32_t sourceX, int32_t sourceY, int32_t width, int32_t height);

// Turned by whole degrees about (centreX, centreY); pixels outside the clip are dropped.
void blitRotated16(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                   const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                   int32_t sourceHeight, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                   int32_t maskY, int32_t centreX, int32_t centreY, int32_t angle,
                   const Rect& clip);
// There is no x, y or size: the centre, the angle and the source size settle where pixels land. A
// 40 x 30 picture turned by 45 degrees reaches about 49.5 pixels across in both directions, so its
// outline can leave the target even when the upright picture fits. That is why each position is
// tested here.
void blitRotated24(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                   const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                   int32_t sourceHeight, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                   int32_t maskY, int32_t centreX, int32_t centreY, int32_t angle,
                   const Rect& clip);
// The clip is the only limit on where pixels are written, so the clip itself must lie within the
// target.
void blitRotated32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                   const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                   int32_t sourceHeight, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                   int32_t maskY, int32_t centreX, int32_t centreY, int32_t angle,
                   const Rect& clip);
// The mask comes with a start but no size of its own. It must cover the full source size from
// there: with maskX = 8 and a source 40 wide, columns 8 to 47 have to exist.
void blitRotatedPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                      const uint8_t* source, int32_t sourcePitch, const PaletteBlock& palette,
                      int32_t sourceWidth, int32_t sourceHeight, const uint8_t* mask,
                      int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t centreX,
                      int32_t centreY, int32_t angle, const Rect& clip);
// The angle is a whole number, so a fraction passed in is cut off by the conversion: 22.5 becomes
// 22. Slow turns therefore move in steps of one degree.
void blitRotatedPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                      const uint8_t* source, int32_t sourcePitch, const PaletteBlock& palette,
                      int32_t sourceWidth, int32_t sourceHeight, const uint8_t* mask,
                      int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t centreX,
                      int32_t centreY, int32_t angle, const Rect& clip);
// The turned blend, blitRotatedAlpha32, has no palette argument. A palette picture that has to be
// blended while turned must first be converted to direct colour.
void blitRotatedPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                      const uint8_t* source, int32_t sourcePitch, const PaletteBlock& palette,
                      int32_t sourceWidth, int32_t sourceHeight, const uint8_t* mask,
                      int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t centreX,
                      int32_t centreY, int32_t angle, const Rect& clip);

// Blends the whole source through the mask into a 32-bit target, turned by the angle.
void blitRotatedAlpha32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                        const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                        int32_t sourceHeight, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                        int32_t maskY, int32_t centreX, int32_t centreY, int32_t angle,
                        const Rect& clip);

// The pixel (px, py) with both coordinates wrapped into the buffer.
uint32_t fetchPixelWrapped24(const uint8_t* pixels, int32_t pitch, const PixelFormat& format,
                             int32_t width, int32_t height, int32_t px, int32_t py);
// A coordinate beyond an edge comes back in from the opposite side: in a buffer 10 wide, px = 10
// reads column 0 and px = 12 reads column 2. Wrapping goes by width and height, with pitch used
// only to find the row. Both sizes must be above zero, for an empty buffer has no pixel to return.
uint32_t fetchPixelWrapped32(const uint8_t* pixels, int32_t pitch, const PixelFormat& format,
                             int32_t width, int32_t height, int32_t px, int32_t py);
