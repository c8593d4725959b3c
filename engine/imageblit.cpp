/*
 * Draws an Image into a caller's pixel buffer: plain, masked, filled, blended, tiled or rotated.
 * Most public methods work out a Placement, either the whole picture or the part a clip rectangle
 * leaves, choose the target's pixel format and hand both to a shared helper. The helpers cut the
 * placement to the mask, pick a run-length or a byte-mask kernel and separate 8-bit targets from
 * deeper ones. A helper whose requirements are not met returns without drawing or reporting it.
 * Between calls the draws share nothing but the global screen format, the playfield rectangle and
 * the background picture.
 */
#include "engine/image.h"

#include "engine/blit.h"
#include "engine/blitkernels.h"
#include "engine/frame.h"
#include "engine/raster.h"
#include "engine/spanlist.h"
#include "platform/blit8.h"
#include "platform/mathutil.h"

#include <algorithm>

namespace {

// The screens keep their changing panels in the right part of the screen from this column on.
constexpr int32_t kBackgroundBlockX = 415;

// Where the visible part of an image lands: target position, offset inside the image, size.
struct Placement
{
    // Target column and row. wholeImage does not clip them, so they can be negative or past the
    // target's edge.
    int32_t x, y;
    // First source column and row. They move together with x and y: cutting 3 columns on the left
    // adds 3 to both sx and x and takes 3 from w.
    int32_t sx, sy;
    int32_t w, h;
};

// The 8-bit bytes that shape a draw, addressed like the image's pixels plus an offset.
struct MaskUse
{
    // Null when no usable mask was found; drawKind, addMaskPlaced and the rotated draws then give
    // up.
    const Image* image = nullptr;
    // Added to a source column to get the mask column: with an offset of -2, source column 5 is
    // shaped by mask column 3, and source columns 0 and 1 have no mask.
    int32_t offsetX = 0;
    int32_t offsetY = 0;
};

// Selects the kernel family in drawKind. The three fill kinds write one colour through the mask,
// the other five draw source pixels, and the two Fade kinds also take an opacity.
enum class Kind
{
    Masked,
    MaskFill,
    AlphaFill,
    AlphaFillFade,
    Blend,
    Alpha,
    AlphaFade,
    Add,
};

// True where the colour comes from Paint. drawKind then skips its depth and palette checks,
// because the picture's pixels are not used as colours.
bool isFill(Kind kind)
{
    return kind == Kind::MaskFill || kind == Kind::AlphaFill || kind == Kind::AlphaFillFade;
}

// The masked and fill kinds let an 8-bit picture without a mask shape itself.
bool mayUseSelfMask(Kind kind)
{
    // The other kinds need an attached mask, so an 8-bit picture without one draws nothing with
    // them.
    return kind == Kind::Masked || isFill(kind);
}

// Without a format the target is taken to have the picture's own: an 8-bit picture then goes the
// 8-bit route, and a 32-bit one expects a 32-bit target.
const PixelFormat& givenFormat(const Image& image, const PixelFormat* format)
{
    return format ? *format : image.format;
}

// Used by the draws that take no format argument. The picture's own format stands in while no
// screen format is set.
const PixelFormat& screenFormat(const Image& image)
{
    return currentPixelFormat ? *currentPixelFormat : image.format;
}

// Clipped and unclipped draws both start here, so one picture lands on the same pixel either way.
// The values follow the field order of Placement: x, y, sx, sy, w, h.
Placement wholeImage(const Image& image, int32_t x, int32_t y)
{
    return {placedCoordinate(x, image.xOffset, image.hotspotX),
            placedCoordinate(y, image.yOffset, image.hotspotY),
            0,
            0,
            image.width,
            image.height};
}

// Writes to out even when it returns false, so the placement may be used only after true.
bool clipImage(const Image& image, int32_t x, int32_t y, const Rect& clip, Placement& out)
{
    out = wholeImage(image, x, y);
    // out.x and out.y go in as the unclipped position and come back as the clipped one. The size
    // is tested as well, so an empty rectangle never reaches a kernel.
    return clipBlitRect(out.x, out.y, image.width, image.height, clip, out.x, out.y, out.sx, out.sy,
                        out.w, out.h) != 0 &&
           out.w > 0 && out.h > 0;
}

// Also applied to masks by chooseMask, since a mask is an Image with its own pixels and size.
bool hasPixels(const Image& image)
{
    return image.pixels && image.width > 0 && image.height > 0;
}

MaskUse chooseMask(const Image& image, bool selfAllowed)
{
    // An attached mask that is missing or empty gives no mask at all; there is no fallback to the
    // picture's own bytes, even where those are allowed.
    if (image.hasMask == 1)
        return image.mask && hasPixels(*image.mask)
                   ? MaskUse{image.mask, image.maskOffsetX, image.maskOffsetY}
                   : MaskUse{};
    // Picture and mask are the same bytes here, so the offsets are zero. Deeper pictures cannot
    // serve, because a mask is read as one byte per pixel.
    if (selfAllowed && image.format.bitsPerPixel == 8)
        return {&image, 0, 0};
    return {};
}

// Cuts the placement to the part the mask covers, so a mask smaller than its picture, or
// placed partly outside it, is never read past its own rows and columns.
bool trimToMask(const MaskUse& mask, Placement& p)
{
    // The mask column is the source column plus offsetX and must not be negative, so the first
    // usable source column is -offsetX or later.
    const int32_t left = std::max(p.sx, -mask.offsetX);
    const int32_t top = std::max(p.sy, -mask.offsetY);
    // Right and bottom are exclusive and computed in 64 bits, so extreme offsets cannot overflow.
    // Take sx 0, w 100 and a mask 60 wide with offsetX -10: left is max(0, 10) = 10, right is
    // min(100, 60 + 10) = 70, so x moves by 10 and w becomes 60.
    const int64_t right =
        std::min<int64_t>(int64_t(p.sx) + p.w, int64_t(mask.image->width) - mask.offsetX);
    const int64_t bottom =
        std::min<int64_t>(int64_t(p.sy) + p.h, int64_t(mask.image->height) - mask.offsetY);
    // No overlap: p is left as it was.
    if (right <= left || bottom <= top)
        return false;
    // The shift is measured from the old sx and sy, so these two lines must run before those are
    // overwritten.
    p.x += left - p.sx;
    p.y += top - p.sy;
    p.sx = left;
    p.sy = top;
    // Fits in 32 bits: left is at least the old sx and right at most the old sx + w, so the width
    // can only shrink.
    p.w = int32_t(right - left);
    p.h = int32_t(bottom - top);
    return true;
}

// The span kernels draw the whole rectangle their list was made from (the mask's pitch by its
// height), so the list may stand in for the mask only when that rectangle is the picture's
// plus padding columns that are clear in every row.
const SpanList* usableSpans(const Image& image, const MaskUse& mask, const Placement& p)
{
    // The span kernels are given no source position, mask offset or size, so a clipped or trimmed
    // picture or a shifted mask rules the list out. A picture that merely shapes itself, with
    // hasMask not 1, is ruled out too.
    if (image.hasMask != 1 || !mask.image || !mask.image->spanList || mask.offsetX != 0 ||
        mask.offsetY != 0 || p.sx != 0 || p.sy != 0 || p.w != image.width || p.h != image.height)
        return nullptr;
    const Image& m = *mask.image;
    const SpanList* spans = m.spanList;
    const int32_t spanWidth = spans->width;
    const int32_t spanHeight = spans->height;
    // The list must be exactly as high as the picture and at least as wide. Its height within the
    // mask's height and its width within the mask's pitch keep the scan below inside the mask's
    // pixels.
    if (m.format.bitsPerPixel != 8 || spanHeight != image.height || spanHeight > m.height ||
        m.width < image.width || spanWidth < image.width || spanWidth > m.pitch)
        return nullptr;
    // With a picture 30 wide and a list 32 wide, columns 30 and 31 must be zero in each row; a
    // non-zero byte there would draw source pixels from beyond the picture's width. The scan runs
    // on each draw, but reads nothing when the widths are equal.
    for (int32_t row = 0; row < spanHeight; ++row)
    {
        const uint8_t* bytes = m.pixels + int64_t(row) * m.pitch;
        for (int32_t column = image.width; column < spanWidth; ++column)
            if (bytes[column] != 0)
                return nullptr;
    }
    return spans;
}

// Direct forms move raw pixel values, so the picture must already be in the target's depth.
bool sourceFits(const Image& image, const PixelFormat& format)
{
    // 8-bit pictures fit any target because their colours come through a palette. For the others
    // only the depths are compared, not the channel layouts.
    return image.format.bitsPerPixel == 8 || image.format.bitsPerPixel == format.bitsPerPixel;
}

// Kinds that draw source pixels at full strength ignore both values, so their callers pass empty
// braces or fillers.
struct Paint
{
    uint32_t colour = 0;
    // Read by the two Fade kinds only; the 255 passed with other kinds has no effect.
    int32_t opacity = 255;
};

// The kinds that draw source pixels through a mask share one argument list per source form.
using DirectRoute = void (*)(uint8_t*, int32_t, const PixelFormat&, int32_t, int32_t,
                             const uint8_t*, int32_t, int32_t, int32_t, const uint8_t*, int32_t,
                             int32_t, int32_t, int32_t, int32_t);
using PalRoute = void (*)(uint8_t*, int32_t, const PixelFormat&, int32_t, int32_t, const uint8_t*,
                          int32_t, const PaletteBlock&, int32_t, int32_t, const uint8_t*, int32_t,
                          int32_t, int32_t, int32_t, int32_t);
using SpansRoute = void (*)(uint8_t*, int32_t, const PixelFormat&, int32_t, int32_t, const uint8_t*,
                            int32_t, const SpanList&);
using PalSpansRoute = void (*)(uint8_t*, int32_t, const PixelFormat&, int32_t, int32_t,
                               const uint8_t*, int32_t, const PaletteBlock&, const SpanList&);

// One kernel for each pairing of source form (direct or palette) and mask form (bytes or spans).
// All four must be set, as drawKind calls them without a null test.
struct SourceRoutes
{
    DirectRoute direct;
    PalRoute pal;
    SpansRoute spans;
    PalSpansRoute palSpans;
};

// Null for the kinds with a colour or an opacity of their own.
const SourceRoutes* sourceRoutes(Kind kind)
{
    static const SourceRoutes masked{blitMasked, blitMaskedPal, blitMaskedSpans,
                                     blitMaskedPalSpans};
    static const SourceRoutes blend{blitBlend, blitBlendPal, blitBlendSpans, blitBlendPalSpans};
    static const SourceRoutes alpha{blitAlpha, blitAlphaPal, blitAlphaSpans, blitAlphaPalSpans};
    static const SourceRoutes add{blitAdd, blitAddPal, blitAddSpans, blitAddPalSpans};
    switch (kind)
    {
    case Kind::Masked:
        return &masked;
    case Kind::Blend:
        return &blend;
    case Kind::Alpha:
        return &alpha;
    case Kind::Add:
        return &add;
    // Sends drawKind to its named branches, whose last one is AlphaFade. A kind added to the enum
    // without a case here or a branch there would be drawn as AlphaFade.
    default:
        return nullptr;
    }
}

// The one route of every masked, filled and blended draw into a target deeper than 8 bits.
void drawKind(const Image& image, Kind kind, uint8_t* target, int32_t targetPitch,
              const PixelFormat& format, Placement p, Paint paint, bool spansAllowed = true)
{
    // 8-bit targets have their own helpers, so a kind that comes straight here, such as Blend or
    // Alpha, draws nothing on an 8-bit screen.
    if (format.bitsPerPixel <= 8 || !hasPixels(image))
        return;
    if (!isFill(kind) && !sourceFits(image, format))
        return;
    if (!mayUseSelfMask(kind) && image.hasMask != 1)
        return;
    const MaskUse mask = chooseMask(image, mayUseSelfMask(kind));
    // p is a copy, so trimming it does not change the caller's placement. The mask must be tested
    // first because trimToMask reads its size.
    if (!mask.image || !trimToMask(mask, p))
        return;
    const bool eightBit = image.format.bitsPerPixel == 8;
    // The palette kernels take the palette by reference, so a null one has to stop here. Fills go
    // on without it.
    if (eightBit && !isFill(kind) && !image.activePalette)
        return;
    const PaletteBlock* palette = image.activePalette;
    const uint8_t* source = image.pixels;
    const int32_t sourcePitch = image.pitch;
    const SourceRoutes* routes = sourceRoutes(kind);

    // Must follow trimToMask: a placement that is still the full picture afterwards proves that
    // the mask covers it, which the list needs.
    if (const SpanList* spans = spansAllowed ? usableSpans(image, mask, p) : nullptr)
    {
        if (routes && eightBit)
            routes->palSpans(target, targetPitch, format, p.x, p.y, source, sourcePitch, *palette,
                             *spans);
        else if (routes)
            routes->spans(target, targetPitch, format, p.x, p.y, source, sourcePitch, *spans);
        else if (kind == Kind::MaskFill)
            blitMaskFillSpans(target, targetPitch, format, p.x, p.y, *spans, paint.colour);
        else if (kind == Kind::AlphaFill)
            blitAlphaFillSpans(target, targetPitch, format, p.x, p.y, *spans, paint.colour);
        else if (kind == Kind::AlphaFillFade)
            blitAlphaFillFadeSpans(target, targetPitch, format, p.x, p.y, *spans, paint.colour,
                                   paint.opacity);
        else if (eightBit)
            blitAlphaFadePalSpans(target, targetPitch, format, p.x, p.y, source, sourcePitch,
                                  *palette, *spans, paint.opacity);
        else
            blitAlphaFadeSpans(target, targetPitch, format, p.x, p.y, source, sourcePitch, *spans,
                               paint.opacity);
        return;
    }

    // From here the mask is read as bytes. These kernels get the source position and the mask
    // offset separately, unlike addMask8, which is given their sum.
    const uint8_t* maskPixels = mask.image->pixels;
    const int32_t maskPitch = mask.image->pitch;
    const int32_t mx = mask.offsetX;
    const int32_t my = mask.offsetY;
    // Same order of tests as the span branch above: table kinds, then the named fills, then
    // AlphaFade as the remainder. The two chains have to be changed together.
    if (routes && eightBit)
        routes->pal(target, targetPitch, format, p.x, p.y, source, sourcePitch, *palette, p.sx,
                    p.sy, maskPixels, maskPitch, mx, my, p.w, p.h);
    else if (routes)
        routes->direct(target, targetPitch, format, p.x, p.y, source, sourcePitch, p.sx, p.sy,
                       maskPixels, maskPitch, mx, my, p.w, p.h);
    else if (kind == Kind::MaskFill)
        blitMaskFill(target, targetPitch, format, p.x, p.y, p.sx, p.sy, maskPixels, maskPitch, mx,
                     my, p.w, p.h, paint.colour);
    else if (kind == Kind::AlphaFill)
        blitAlphaFill(target, targetPitch, format, p.x, p.y, p.sx, p.sy, maskPixels, maskPitch, mx,
                      my, p.w, p.h, paint.colour);
    else if (kind == Kind::AlphaFillFade)
        blitAlphaFillFade(target, targetPitch, format, p.x, p.y, p.sx, p.sy, maskPixels, maskPitch,
                          mx, my, p.w, p.h, paint.colour, paint.opacity);
    else if (eightBit)
        blitAlphaFadePal(target, targetPitch, format, p.x, p.y, source, sourcePitch, *palette, p.sx,
                         p.sy, maskPixels, maskPitch, mx, my, p.w, p.h, paint.opacity);
    else
        blitAlphaFade(target, targetPitch, format, p.x, p.y, source, sourcePitch, p.sx, p.sy,
                      maskPixels, maskPitch, mx, my, p.w, p.h, paint.opacity);
}

// Plain copies: 8-bit targets take the bytes of an 8-bit picture, deeper ones the pixels or
// the palette entries.
void copyPlaced(const Image& image, uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                const Placement& p)
{
    if (!hasPixels(image))
        return;
    const bool eightBitImage = image.format.bitsPerPixel == 8;
    // A deeper picture is not reduced to 8 bits, so it draws nothing here.
    if (format.bitsPerPixel == 8)
    {
        if (eightBitImage)
            blitRect(target, targetPitch, p.x, p.y, image.pixels, image.pitch, p.sx, p.sy, p.w,
                     p.h);
        return;
    }
    if (eightBitImage)
    {
        // Without an active palette the bytes have no colours, and the picture is skipped.
        if (image.activePalette)
            blitCopyPal(target, targetPitch, format, p.x, p.y, image.pixels, image.pitch,
                        *image.activePalette, p.sx, p.sy, p.w, p.h);
        return;
    }
    // No depth conversion takes place: a 16-bit picture leaves a 32-bit target untouched.
    // BlitTiled is the draw that converts.
    if (sourceFits(image, format))
        blitCopy(target, targetPitch, format, p.x, p.y, image.pixels, image.pitch, p.sx, p.sy, p.w,
                 p.h);
}

// 8-bit targets: an 8-bit picture's non-zero bytes, copied or filled with one value.
void maskedBytes(const Image& image, uint8_t* target, int32_t targetPitch, const Placement& p,
                 bool fill, uint8_t value)
{
    // An attached mask and its offsets are not consulted for 8-bit targets; the zero bytes of the
    // picture itself are the holes.
    if (!hasPixels(image) || image.format.bitsPerPixel != 8)
        return;
    if (fill)
        blitFillMask(target, targetPitch, p.x, p.y, image.pixels, image.pitch, p.sx, p.sy, p.w, p.h,
                     value);
    else
        blitTransparent(target, targetPitch, p.x, p.y, image.pixels, image.pitch, p.sx, p.sy, p.w,
                        p.h);
}

// The masked kinds: bytes into 8-bit targets, the dispatchers into deeper ones.
void drawMaskedOrBytes(const Image& image, Kind kind, uint8_t* target, int32_t targetPitch,
                       const PixelFormat& format, const Placement& p, uint32_t colour)
{
    // On an 8-bit target the colour is a byte value and just its low 8 bits count: 0x120 fills
    // with 0x20. Deeper targets get all 32 bits.
    if (format.bitsPerPixel == 8)
        maskedBytes(image, target, targetPitch, p, kind == Kind::MaskFill, uint8_t(colour));
    else
        drawKind(image, kind, target, targetPitch, format, p, {colour, 255});
}

// The picture gives place and size; the bytes come from the attached mask, and an 8-bit picture
// does not stand in for a missing one.
void addMaskPlaced(const Image& image, uint8_t* target, int32_t targetPitch, Placement p)
{
    if (image.hasMask != 1)
        return;
    const MaskUse mask = chooseMask(image, false);
    if (!mask.image || !trimToMask(mask, p))
        return;
    // Source column 12 with a mask offset of -4 starts at mask column 8. trimToMask has made sure
    // that neither sum is negative.
    addMask8(target, targetPitch, p.x, p.y, mask.image->pixels, mask.image->pitch,
             p.sx + mask.offsetX, p.sy + mask.offsetY, p.w, p.h);
}

// The rotated kernels read the mask for every source pixel, so it must cover the picture.
bool maskCoversImage(const Image& image, const MaskUse& mask)
{
    // All or nothing, as a rotated draw is not trimmed: a picture 40 wide with a mask offset of 8
    // needs a mask at least 48 wide, and one column less drops the whole draw.
    return mask.image && mask.offsetX >= 0 && mask.offsetY >= 0 &&
           int64_t(mask.offsetX) + image.width <= mask.image->width &&
           int64_t(mask.offsetY) + image.height <= mask.image->height;
}

} // namespace

// Nothing here knows the target's size, so the caller must make sure that the whole picture, once
// placed, lies inside it. The other unclipped draws ask the same.
void Image::Blit(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                 const PixelFormat* format) const
{
    copyPlaced(*this, target, targetPitch, givenFormat(*this, format), wholeImage(*this, x, y));
}

// The clip rectangle is the one bound on where pixels are written, so it must itself lie inside
// the target.
void Image::BlitClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                        const Rect& clip, const PixelFormat* format) const
{
    Placement p;
    if (clipImage(*this, x, y, clip, p))
        copyPlaced(*this, target, targetPitch, givenFormat(*this, format), p);
}

void Image::BlitMasked(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                       const PixelFormat* format) const
{
    // The final 0 is a filler for the colour, which the Masked kind does not use.
    drawMaskedOrBytes(*this, Kind::Masked, target, targetPitch, givenFormat(*this, format),
                      wholeImage(*this, x, y), 0);
}

void Image::BlitMaskedClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                              const Rect& clip, const PixelFormat* format) const
{
    Placement p;
    if (clipImage(*this, x, y, clip, p))
        drawMaskedOrBytes(*this, Kind::Masked, target, targetPitch, givenFormat(*this, format), p,
                          0);
}

void Image::BlitMaskedOverClipped(const Image& backdrop, uint8_t* target, int32_t targetPitch,
                                  int32_t x, int32_t y, const Rect& clip,
                                  const PixelFormat* format) const
{
    // The one pass gives what the two draws give only where each would take its plain 32-bit
    // route over the same pixels: the backdrop copied, this image through its own mask.
    Placement back, over;
    // Found before the test below, which needs it for trimming. A 32-bit picture cannot be its own
    // mask, so one has to be attached.
    const MaskUse mask = chooseMask(*this, false);
    // The order of the tests matters: the mask is checked before trimToMask uses it, and each
    // placement is filled before it is compared. The rectangles must match because a mask or clip
    // that leaves this image smaller than the backdrop leaves an area where the backdrop alone has
    // to be drawn.
    if (givenFormat(*this, format).bitsPerPixel == 32 && backdrop.format.bitsPerPixel == 32 &&
        this->format.bitsPerPixel == 32 && hasPixels(backdrop) && hasPixels(*this) && mask.image &&
        clipImage(backdrop, x, y, clip, back) && clipImage(*this, x, y, clip, over) &&
        trimToMask(mask, over) && !usableSpans(*this, mask, over) && back.x == over.x &&
        back.y == over.y && back.w == over.w && back.h == over.h)
    {
        const Image& m = *mask.image;
        // Each pointer is moved to its first pixel, at 4 bytes a pixel for the target and both
        // pictures and 1 for the mask. With over.x 10, over.y 2 and a target pitch of 2560 the
        // target moves by 2 * 2560 + 10 * 4 = 5160 bytes.
        blitMaskedOver32(
            target + int64_t(over.y) * targetPitch + int64_t(over.x) * 4, targetPitch,
            backdrop.pixels + int64_t(back.sy) * backdrop.pitch + int64_t(back.sx) * 4,
            backdrop.pitch, pixels + int64_t(over.sy) * pitch + int64_t(over.sx) * 4, pitch,
            m.pixels + (int64_t(over.sy) + mask.offsetY) * m.pitch + over.sx + mask.offsetX,
            m.pitch, over.w, over.h);
        return;
    }
    // The backdrop goes first so that this image lands on top. Each is placed by its own offsets
    // and hotspot, so the two need not line up.
    backdrop.BlitClipped(target, targetPitch, x, y, clip, format);
    BlitMaskedClipped(target, targetPitch, x, y, clip, format);
}

void Image::FillMaskClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                            const Rect& clip, uint32_t colour, const PixelFormat* format) const
{
    Placement p;
    if (clipImage(*this, x, y, clip, p))
        drawMaskedOrBytes(*this, Kind::MaskFill, target, targetPitch, givenFormat(*this, format), p,
                          colour);
}

void Image::AlphaFillClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                             uint32_t colour) const
{
    Placement p;
    // Clip and format are fixed, so the target must be in the screen format and large enough for
    // the whole playfield.
    if (clipImage(*this, x, y, PlayfieldRect, p))
        drawKind(*this, Kind::AlphaFill, target, targetPitch, screenFormat(*this), p,
                 {colour, 255});
}

void Image::AlphaFillFadeClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                                 const Rect& clip, uint32_t colour, int32_t opacity,
                                 const PixelFormat* format) const
{
    Placement p;
    // The opacity is handed on as given, with no range check here.
    if (clipImage(*this, x, y, clip, p))
        drawKind(*this, Kind::AlphaFillFade, target, targetPitch, givenFormat(*this, format), p,
                 {colour, opacity});
}

void Image::BlendClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                         const Rect& clip) const
{
    Placement p;
    // Needs an attached mask even for an 8-bit picture.
    if (clipImage(*this, x, y, clip, p))
        drawKind(*this, Kind::Blend, target, targetPitch, screenFormat(*this), p, {});
}

void Image::BlitAlpha(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                      const PixelFormat* format) const
{
    // With a null format an 8-bit picture counts as having an 8-bit target, which drawKind
    // refuses. Such a picture needs the target's format passed in, here and in the other alpha
    // draws that take one.
    drawKind(*this, Kind::Alpha, target, targetPitch, givenFormat(*this, format),
             wholeImage(*this, x, y), {});
}

void Image::BlitAlphaClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                             const Rect& clip, const PixelFormat* format) const
{
    Placement p;
    if (clipImage(*this, x, y, clip, p))
        drawKind(*this, Kind::Alpha, target, targetPitch, givenFormat(*this, format), p, {});
}

void Image::BlitAlphaFade(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                          int32_t opacity, const PixelFormat* format) const
{
    drawKind(*this, Kind::AlphaFade, target, targetPitch, givenFormat(*this, format),
             wholeImage(*this, x, y), {0, opacity});
}

void Image::BlitAlphaFadeClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                                 const Rect& clip, int32_t opacity, const PixelFormat* format) const
{
    Placement p;
    if (clipImage(*this, x, y, clip, p))
        drawKind(*this, Kind::AlphaFade, target, targetPitch, givenFormat(*this, format), p,
                 {0, opacity});
}

void Image::BlitAddClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                           const Rect& clip) const
{
    Placement p;
    // Uses the screen format, so an 8-bit picture with a palette and a mask can be drawn on a
    // deeper screen without naming a format.
    if (clipImage(*this, x, y, clip, p))
        drawKind(*this, Kind::Add, target, targetPitch, screenFormat(*this), p, {});
}

void Image::AddMask(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y) const
{
    // No pixel format is involved: the result depends on the mask bytes and the placement alone.
    addMaskPlaced(*this, target, targetPitch, wholeImage(*this, x, y));
}

void Image::AddMaskClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                           const Rect& clip) const
{
    Placement p;
    if (clipImage(*this, x, y, clip, p))
        addMaskPlaced(*this, target, targetPitch, p);
}

void Image::BlitMaskedPlayfield(uint8_t* target, int32_t targetPitch) const
{
    // Ignores the picture's offsets and hotspot: its top left corner goes to the target's. The
    // playfield's right and bottom are inclusive, hence the + 1: a right edge of 399 allows 400
    // columns.
    const Placement p{0,
                      0,
                      0,
                      0,
                      std::min(width, PlayfieldRect.right + 1),
                      std::min(height, PlayfieldRect.bottom + 1)};
    const PixelFormat& format = screenFormat(*this);
    // The last argument on the deeper route turns span lists off, so a mask that has one is still
    // read as bytes.
    if (format.bitsPerPixel == 8)
        maskedBytes(*this, target, targetPitch, p, false, 0);
    else
        drawKind(*this, Kind::Masked, target, targetPitch, format, p, {}, false);
}

void Image::BlitTiled(const PixelFormat* format, int32_t w, int32_t h, uint8_t* target,
                      int32_t targetPitch, int32_t x, int32_t y, int32_t sx, int32_t sy) const
{
    // x and y are used as given, without the picture's offsets or hotspot, and no clip is applied
    // here.
    const PixelFormat& f = givenFormat(*this, format);
    if (f.bitsPerPixel <= 8 || !hasPixels(*this))
        return;
    // Three sources: palette bytes, pixels already in the target's depth, and pixels of another
    // depth, which are converted while drawing and so need the picture's own format as well.
    if (this->format.bitsPerPixel == 8)
    {
        if (activePalette)
            blitTiledPal(target, targetPitch, f, x, y, pixels, pitch, *activePalette, width, height,
                         sx, sy, w, h);
    }
    else if (this->format.bitsPerPixel == f.bitsPerPixel)
        blitTiled(target, targetPitch, f, x, y, pixels, pitch, width, height, sx, sy, w, h);
    else
        blitTiledConvert(target, targetPitch, f, x, y, pixels, pitch, this->format, width, height,
                         sx, sy, w, h);
}

void Image::BlitRotated(int32_t angle, const Rect& clip, uint8_t* target, int32_t targetPitch,
                        int32_t centreX, int32_t centreY) const
{
    if (!hasPixels(*this))
        return;
    const PixelFormat& f = screenFormat(*this);
    const bool eightBit = format.bitsPerPixel == 8;
    // The 8-bit kernel takes no mask, so this case is settled before one is looked for.
    if (f.bitsPerPixel == 8)
    {
        if (eightBit)
            drawRotated8(pixels, angle, target, targetPitch, pitch, width, height, centreX, centreY,
                         clip);
        return;
    }
    // An 8-bit picture without a mask shapes itself. A deeper one without a mask gets none and is
    // dropped by the next test.
    const MaskUse mask = chooseMask(*this, true);
    if (!maskCoversImage(*this, mask) || !sourceFits(*this, f))
        return;
    if (eightBit)
    {
        if (activePalette)
            blitRotatedPal(target, targetPitch, f, pixels, pitch, *activePalette, width, height,
                           mask.image->pixels, mask.image->pitch, mask.offsetX, mask.offsetY,
                           centreX, centreY, angle, clip);
    }
    else
        blitRotated(target, targetPitch, f, pixels, pitch, width, height, mask.image->pixels,
                    mask.image->pitch, mask.offsetX, mask.offsetY, centreX, centreY, angle, clip);
}

void Image::BlitRotatedAlpha(uint8_t* target, int32_t targetPitch, int32_t centreX, int32_t centreY,
                             int32_t angle, const Rect& clip) const
{
    const PixelFormat& f = screenFormat(*this);
    // Restricted to a 32-bit picture with an attached mask on a 32-bit screen; other combinations
    // draw nothing and do not fall back to BlitRotated.
    if (hasMask != 1 || f.bitsPerPixel != 32 || format.bitsPerPixel != 32 || !hasPixels(*this))
        return;
    const MaskUse mask = chooseMask(*this, false);
    if (maskCoversImage(*this, mask))
        blitRotatedAlpha32(target, targetPitch, f, pixels, pitch, width, height, mask.image->pixels,
                           mask.image->pitch, mask.offsetX, mask.offsetY, centreX, centreY, angle,
                           clip);
}

// The block returns to the columns it came from, as source and target share kBackgroundBlockX;
// only the row may differ.
void restoreBackgroundBlock(int32_t sourceY, int32_t width, int32_t height, uint8_t* target,
                            int32_t targetPitch, int32_t destinationY)
{
    const Image& background = backgroundImage;
    // A negative sourceY is refused, not cut, since the limits below guard just the right and
    // bottom edges.
    if (!hasPixels(background) || sourceY < 0 || width <= 0 || height <= 0)
        return;
    // The block never reaches past the background, whatever the screens ask for.
    const int32_t w = std::min<int64_t>(width, int64_t(background.width) - kBackgroundBlockX);
    // A background 640 wide leaves at most 640 - 415 = 225 columns, and one 480 high with sourceY
    // 400 leaves at most 80 rows.
    const int32_t h = std::min<int64_t>(height, int64_t(background.height) - sourceY);
    // Reached with zero or less when the background ends before the block's first column or above
    // sourceY.
    if (w <= 0 || h <= 0)
        return;
    const PixelFormat& format = screenFormat(background);
    // destinationY is not checked against the target, so the caller must keep the block's rows
    // inside it.
    const Placement p{kBackgroundBlockX, destinationY, kBackgroundBlockX, sourceY, w, h};
    copyPlaced(background, target, targetPitch, format, p);
}
