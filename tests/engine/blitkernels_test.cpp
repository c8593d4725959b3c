// Every blit kind, source form and depth against a plain per-pixel reference of the draw rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "engine/blit.h"
#include "engine/blitkernels.h"
#include "platform/mathutil.h"
#include "tests/engine/pixeltest.h"

namespace {

// One enumerator for each family of blit kernels. A new kind needs a row in kDraws, a case in
// referencePixel and calls in drawBuffer and drawSpans, and a place in isColourKind when it paints
// a colour instead of a source picture.
enum class Kind
{
    Masked,
    MaskFill,
    AlphaFill,
    AlphaFillFade,
    AlphaFill5,
    Blend,
    Alpha,
    AlphaFade,
    Add
};

struct Draw
{
    Kind kind;
    const char* name;
};

// The random comparisons walk this table, so a kind without a row here is not compared. The name
// only labels a failure.
constexpr Draw kDraws[] = {
    {Kind::Masked, "masked"},
    {Kind::MaskFill, "maskFill"},
    {Kind::AlphaFill, "alphaFill"},
    {Kind::AlphaFillFade, "alphaFillFade"},
    {Kind::AlphaFill5, "alphaFill5"},
    {Kind::Blend, "blend"},
    {Kind::Alpha, "alpha"},
    {Kind::AlphaFade, "alphaFade"},
    {Kind::Add, "add"},
};

// These kinds paint one colour through the mask and read no source picture, so they have no
// palettised form. The tests skip that pairing, which drawBuffer and drawSpans report as a
// failure.
bool isColourKind(Kind kind)
{
    return kind == Kind::MaskFill || kind == Kind::AlphaFill || kind == Kind::AlphaFillFade ||
           kind == Kind::AlphaFill5;
}

uint32_t depthValue(int bytes, uint32_t v)
{
    // Keeps the bytes that a pixel of this depth can store, so that a reference value can equal
    // what is read back: 0x12345678 becomes 0x5678 at two bytes and 0x345678 at three.
    return bytes == 2 ? v & 0xFFFF : bytes == 3 ? v & 0xFFFFFF : v;
}

// The rules of the draw kinds, one pixel at a time. `opaqueRun` is a pixel of a span list's
// opaque run, where the fade kinds weight by the opacity itself and the 32-bit colour kinds
// blend in masked form.
uint32_t referencePixel(Kind kind, const PixelFormat& f, bool spans, uint32_t d, uint32_t s,
                        uint32_t m, uint32_t colour, int32_t opacity)
{
    const int bytes = f.bitsPerPixel / 8;
    // Set only for span lists. In the buffer forms a mask byte of 255 gets no treatment of its own
    // except where a case below tests for it.
    const bool opaqueRun = spans && m == 255;
    // The source kinds blend 24-bit pixels byte by byte and the other depths channel by channel
    // through the format's masks. The AND keeps the 24-bit result to its three bytes.
    auto blendMasked = [&](uint32_t to, int64_t a)
    {
        return bytes == 3 ? referenceByteBlend(d, to, a) & 0xFFFFFF
                          : referenceMaskedBlend(f, d, to, a);
    };
    // The colour kinds' buffer forms blend bytes 0 to 2 of 32-bit pixels.
    const bool colourBytes = bytes == 3 || (bytes == 4 && !spans);
    // The two blends differ for 32-bit pixels in what happens to byte 3: the masked one clears
    // bits outside the colour channels. The choice therefore depends on the form of the draw as
    // well as on the depth.
    auto blendColour = [&](int64_t a)
    {
        return colourBytes ? depthValue(bytes, referenceByteBlend(d, colour, a))
                           : referenceMaskedBlend(f, d, colour, a);
    };
    // The product is divided by 256, not 255, so a full mask loses a step: 255 with opacity 128
    // gives 32640 >> 8 = 127, while an opaque run takes 128 itself. A mask of 1 at opacity 128
    // gives 0.
    auto fade = [&](uint32_t mask)
    { return opaqueRun ? uint32_t(opacity) & 0xFF : ((mask * uint32_t(opacity)) >> 8) & 0xFF; };
    switch (kind)
    {
    case Kind::Masked:
        return m ? s : d;
    case Kind::MaskFill:
        return m ? colour : d;
    case Kind::AlphaFillFade:
        // Opacity 255 falls through to the plain fill. Put through the weight formula it would
        // give 255 * 255 >> 8 = 254 for a full mask, and the colour would never be reached
        // exactly.
        if (opacity != 255)
        {
            const uint32_t a = fade(m);
            return a == 0 ? d : blendColour(a);
        }
        [[fallthrough]];
    case Kind::AlphaFill:
        if (m == 0)
            return d;
        // A full mask copies instead of blending. The 32-bit buffer form writes only the low three
        // bytes and keeps the target's byte 3; the span form writes the colour whole.
        if (m == 255)
            return bytes == 4 && !spans ? (d & 0xFF000000) | (colour & 0xFFFFFF) : colour;
        return blendColour(m);
    case Kind::AlphaFill5:
        // The mask holds weights from 0 to 32, scaled here to 256ths: 32 becomes 256, which gives
        // the colour exactly, and 4 becomes 32, an eighth of the way.
        return m == 0 ? d : blendColour(8 * int64_t(m));
    case Kind::Blend:
        // Unlike the alpha kinds there is no copy at 255, so white over black ends at 0xFE in each
        // channel.
        return m == 0 ? d : blendMasked(s, m);
    case Kind::AlphaFade:
        // As with the fill, opacity 255 is the plain alpha draw, whose full mask copies the source
        // exactly.
        if (opacity != 255)
        {
            const uint32_t a = fade(m);
            return a == 0 ? d : blendMasked(s, a);
        }
        [[fallthrough]];
    case Kind::Alpha:
        return m == 0 ? d : m == 255 ? s : blendMasked(s, m);
    case Kind::Add:
    {
        // The mask is only a gate here: any byte but 0 adds the source at full strength.
        if (m == 0)
            return d;
        uint32_t out = 0;
        if (bytes == 3)
        {
            // Each byte saturates by itself, so 200 + 100 stops at 255 and carries nothing into
            // the next byte.
            for (int b = 0; b < 3; ++b)
                out |= std::min<uint32_t>(((d >> 8 * b) & 0xFF) + ((s >> 8 * b) & 0xFF), 255)
                       << 8 * b;
            return out;
        }
        // Channels are added where they lie in the pixel and capped at their own mask: in 555, red
        // 0x7C00 + 0x0400 is 0x8000 and is cut back to 0x7C00. The sum is 64 bits wide because the
        // top channel of a 32-bit format could overflow. Bits outside the three masks come out as
        // 0.
        for (uint32_t mask : {f.redMask, f.greenMask, f.blueMask})
            out |= uint32_t(std::min<uint64_t>(uint64_t(d & mask) + (s & mask), mask));
        return out;
    }
    }
    return d;
}

// One draw's arguments, shared by the kernels and the reference so that both see the same case. It
// owns nothing: the buffers, palette and format must outlive it. The tests fill it by position, so
// the order of the members matters. Mask offsets are added to the source offsets: the first mask
// byte read is at (sourceX + maskX, sourceY + maskY).
struct Scene
{
    const PixelFormat* format;
    uint8_t* target;
    int32_t targetPitch;
    int32_t x, y;
    const uint8_t* source;
    int32_t sourcePitch;
    const PaletteBlock* palette; // null: direct source
    int32_t sourceX, sourceY;
    const uint8_t* mask;
    int32_t maskPitch, maskX, maskY;
    int32_t width, height;
    uint32_t colour;
    int32_t opacity;
};

// Passes the scene to the kernel that reads its mask from a byte buffer. It returns void because
// FAIL() is a return statement without a value, and each case leaves the function, so no case runs
// into the next.
void drawBuffer(Kind kind, const Scene& s)
{
    const PixelFormat& f = *s.format;
    if (s.palette)
    {
        const PaletteBlock& p = *s.palette;
        switch (kind)
        {
        case Kind::Masked:
            return blitMaskedPal(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch, p,
                                 s.sourceX, s.sourceY, s.mask, s.maskPitch, s.maskX, s.maskY,
                                 s.width, s.height);
        case Kind::Blend:
            return blitBlendPal(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch, p,
                                s.sourceX, s.sourceY, s.mask, s.maskPitch, s.maskX, s.maskY,
                                s.width, s.height);
        case Kind::Alpha:
            return blitAlphaPal(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch, p,
                                s.sourceX, s.sourceY, s.mask, s.maskPitch, s.maskX, s.maskY,
                                s.width, s.height);
        case Kind::AlphaFade:
            return blitAlphaFadePal(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch,
                                    p, s.sourceX, s.sourceY, s.mask, s.maskPitch, s.maskX, s.maskY,
                                    s.width, s.height, s.opacity);
        case Kind::Add:
            return blitAddPal(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch, p,
                              s.sourceX, s.sourceY, s.mask, s.maskPitch, s.maskX, s.maskY, s.width,
                              s.height);
        // Reached by the colour kinds only, which have no source to look up in a palette.
        default:
            FAIL() << "no palettised form";
        }
    }
    switch (kind)
    {
    case Kind::Masked:
        return blitMasked(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch, s.sourceX,
                          s.sourceY, s.mask, s.maskPitch, s.maskX, s.maskY, s.width, s.height);
    case Kind::MaskFill:
        return blitMaskFill(s.target, s.targetPitch, f, s.x, s.y, s.sourceX, s.sourceY, s.mask,
                            s.maskPitch, s.maskX, s.maskY, s.width, s.height, s.colour);
    case Kind::AlphaFill:
        return blitAlphaFill(s.target, s.targetPitch, f, s.x, s.y, s.sourceX, s.sourceY, s.mask,
                             s.maskPitch, s.maskX, s.maskY, s.width, s.height, s.colour);
    case Kind::AlphaFillFade:
        return blitAlphaFillFade(s.target, s.targetPitch, f, s.x, s.y, s.sourceX, s.sourceY, s.mask,
                                 s.maskPitch, s.maskX, s.maskY, s.width, s.height, s.colour,
                                 s.opacity);
    case Kind::AlphaFill5:
    {
        // This kernel takes no format argument but works by the global currentPixelFormat, so the
        // scene's format is put there for the call. The old pointer has to go back afterwards,
        // since `screen` ends with this block.
        PixelFormat* saved = currentPixelFormat;
        PixelFormat screen = f;
        currentPixelFormat = &screen;
        // The layer kernel reads its mask from (maskX, maskY) with no source offset.
        blitAlphaFill5(s.target, s.targetPitch, s.x, s.y, s.sourceX + s.maskX, s.sourceY + s.maskY,
                       s.mask, s.maskPitch, s.width, s.height, s.colour);
        currentPixelFormat = saved;
        return;
    }
    case Kind::Blend:
        return blitBlend(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch, s.sourceX,
                         s.sourceY, s.mask, s.maskPitch, s.maskX, s.maskY, s.width, s.height);
    case Kind::Alpha:
        return blitAlpha(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch, s.sourceX,
                         s.sourceY, s.mask, s.maskPitch, s.maskX, s.maskY, s.width, s.height);
    case Kind::AlphaFade:
        return blitAlphaFade(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch,
                             s.sourceX, s.sourceY, s.mask, s.maskPitch, s.maskX, s.maskY, s.width,
                             s.height, s.opacity);
    case Kind::Add:
        return blitAdd(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch, s.sourceX,
                       s.sourceY, s.mask, s.maskPitch, s.maskX, s.maskY, s.width, s.height);
    }
}

// The same dispatch for masks held as span lists. The scene's mask fields and source offsets are
// not passed on: the list replaces the mask, and the source is read from its first pixel, so
// callers leave those offsets at 0.
void drawSpans(Kind kind, const Scene& s, const SpanList& spans)
{
    const PixelFormat& f = *s.format;
    if (s.palette)
    {
        const PaletteBlock& p = *s.palette;
        switch (kind)
        {
        case Kind::Masked:
            return blitMaskedPalSpans(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch,
                                      p, spans);
        case Kind::Blend:
            return blitBlendPalSpans(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch,
                                     p, spans);
        case Kind::Alpha:
            return blitAlphaPalSpans(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch,
                                     p, spans);
        case Kind::AlphaFade:
            return blitAlphaFadePalSpans(s.target, s.targetPitch, f, s.x, s.y, s.source,
                                         s.sourcePitch, p, spans, s.opacity);
        case Kind::Add:
            return blitAddPalSpans(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch, p,
                                   spans);
        default:
            FAIL() << "no palettised span form";
        }
    }
    switch (kind)
    {
    case Kind::Masked:
        return blitMaskedSpans(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch,
                               spans);
    case Kind::MaskFill:
        return blitMaskFillSpans(s.target, s.targetPitch, f, s.x, s.y, spans, s.colour);
    case Kind::AlphaFill:
        return blitAlphaFillSpans(s.target, s.targetPitch, f, s.x, s.y, spans, s.colour);
    case Kind::AlphaFillFade:
        return blitAlphaFillFadeSpans(s.target, s.targetPitch, f, s.x, s.y, spans, s.colour,
                                      s.opacity);
    case Kind::Blend:
        return blitBlendSpans(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch, spans);
    case Kind::Alpha:
        return blitAlphaSpans(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch, spans);
    case Kind::AlphaFade:
        return blitAlphaFadeSpans(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch,
                                  spans, s.opacity);
    case Kind::Add:
        return blitAddSpans(s.target, s.targetPitch, f, s.x, s.y, s.source, s.sourcePitch, spans);
    case Kind::AlphaFill5:
        FAIL() << "no span form";
    }
}

PaletteBlock randomPalette(std::mt19937& random)
{
    PaletteBlock palette;
    // Arbitrary bits rather than converted colours: a kernel has to carry an entry through
    // unchanged, and a stray conversion would show.
    for (uint32_t& entry : palette.convertedPixels)
        entry = uint32_t(random());
    return palette;
}

// The source pixel of the scene, direct or through the palette.
uint32_t sourcePixel(const std::vector<uint8_t>& source, int32_t pitch, const PaletteBlock* palette,
                     int bytes, int32_t sx, int32_t sy)
{
    // A direct source stores whole pixels, so the pitch counts `bytes` for each one; a palettised
    // source stores one index byte per pixel, whatever the target's depth.
    if (!palette)
        return readPixel(source, pitch, sx, sy, bytes);
    const uint8_t index = source[size_t(sy) * pitch + sx];
    // 16-bit targets have their own table of entries. The other depths share the 32-bit table, cut
    // to three bytes for 24-bit pixels.
    return bytes == 2 ? palette->convertedPixels16[index]
                      : depthValue(bytes, palette->convertedPixels[index]);
}

// `target` after the scene's draw by the per-pixel rules; `maskAt(i, j)` is the mask byte of the
// drawn pixel i columns and j rows from the scene's corner.
template <typename MaskAt>
std::vector<uint8_t> referenceDraw(Kind kind, const Scene& s, bool spans,
                                   std::vector<uint8_t> target, const std::vector<uint8_t>& source,
                                   MaskAt maskAt)
{
    // `target` is a copy, so the caller's buffer stays untouched; callers compute the expected
    // result from the contents before the kernel draws. Each pixel is read and written once, so
    // the order of the loops has no effect on the result.
    const PixelFormat& f = *s.format;
    const int bytes = f.bitsPerPixel / 8;
    const uint32_t colour = depthValue(bytes, s.colour);
    for (int32_t j = 0; j < s.height; ++j)
        for (int32_t i = 0; i < s.width; ++i)
        {
            const uint32_t d = readPixel(target, s.targetPitch, s.x + i, s.y + j, bytes);
            // Read for the colour kinds too, although their rules ignore it, so the source buffer
            // must cover the drawn rectangle in every case.
            const uint32_t sp =
                sourcePixel(source, s.sourcePitch, s.palette, bytes, s.sourceX + i, s.sourceY + j);
            writePixel(target, s.targetPitch, s.x + i, s.y + j, bytes,
                       referencePixel(kind, f, spans, d, sp, maskAt(i, j), colour, s.opacity));
        }
    return target;
}

// Large enough to leave a margin around the drawn rectangles: the span test reaches column 14 + 40
// = 54 of 60 and rows 1 to 4 of 6. Pixels in the margin must come out unchanged.
constexpr int32_t kTargetWidth = 60;
constexpr int32_t kTargetRows = 6;

} // namespace

// Buffer forms: widths 1 to 40, every mask offset within a word group, random everything.
TEST(BlitKernels, MaskBufferFormsMatchThePerPixelRules)
{
    // A fixed seed makes a failure repeat with the same values. Adding or moving a call to
    // random() changes all the cases after it.
    std::mt19937 random(1234);
    for (const NamedFormat& nf : targetFormats())
    {
        const PixelFormat& f = nf.format;
        const int bytes = f.bitsPerPixel / 8;
        for (const Draw& draw : kDraws)
        {
            for (bool palettised : {false, true})
            {
                if (palettised && isColourKind(draw.kind))
                    continue;
                for (int32_t width = 1; width <= 40; ++width)
                {
                    // Runs through 0 to 8 as the width grows, so the mask starts at each position
                    // in a group of eight bytes, and once beyond it.
                    const int32_t maskX = width % 9;
                    // The three extra bytes give each row a gap that is not a whole pixel at any
                    // depth above one byte, so a kernel must step by the pitch and not by the
                    // width.
                    GuardedBuffer target(kTargetWidth * bytes + 3, kTargetRows);
                    target.fillRandom(random);
                    const int32_t sourcePitch = palettised ? 50 : 50 * bytes;
                    GuardedBuffer source(sourcePitch, 5);
                    source.fillRandom(random);
                    GuardedBuffer mask(64, 8);
                    // The plain copy is kept beside the guarded one because the expected values
                    // are worked out from it.
                    const std::vector<uint8_t> maskBytes = runMask(random, mask.size());
                    std::memcpy(mask.pixels(), maskBytes.data(), maskBytes.size());
                    const PaletteBlock palette = randomPalette(random);
                    // The width picks one of five: 255 takes the unfaded path, 0 must change
                    // nothing, 128 and 254 weight the mask, and the last is random. Width 7, for
                    // example, draws at opacity 128.
                    const int32_t opacities[] = {255, 0, 128, 254, int32_t(random() % 256)};
                    const int32_t opacity = opacities[width % 5];
                    // The braces matter: they fix the order in which the random() calls are made,
                    // which function arguments would leave to the compiler. The offsets stay small
                    // enough for the buffers: at most 7 + 40 columns of the 50 in the source.
                    Scene s{&f,
                            target.pixels(),
                            target.pitch(),
                            int32_t(random() % 10),
                            1,
                            source.pixels(),
                            sourcePitch,
                            palettised ? &palette : nullptr,
                            int32_t(random() % 8),
                            1,
                            mask.pixels(),
                            mask.pitch(),
                            maskX,
                            2,
                            width,
                            3,
                            uint32_t(random()),
                            opacity};
                    // The mask's rows are 64 bytes apart. With both vertical offsets, 1 and 2, the
                    // first drawn row uses mask row 3, which starts at byte 192.
                    const auto maskAt = [&](int32_t i, int32_t j) {
                        return maskBytes[size_t(s.sourceY + s.maskY + j) * 64 + s.sourceX +
                                         s.maskX + i];
                    };
                    // Must come before the draw, since it starts from the target's present
                    // contents.
                    const std::vector<uint8_t> expected = referenceDraw(
                        draw.kind, s, false, target.contents(), source.contents(), maskAt);
                    drawBuffer(draw.kind, s);
                    target.check();
                    // Compares the whole buffer and not just the rectangle, so a write into the
                    // margin or the row gap fails as well.
                    ASSERT_EQ(target.contents(), expected)
                        << nf.name << " " << draw.name << (palettised ? " pal" : "") << " width "
                        << width << " maskX " << maskX << " opacity " << opacity;
                }
            }
        }
    }
}

// Masked copies through a span list against the same copies through the mask bytes, on masks
// with long runs and many rows: empty and full rows, lone pixels, runs of every length class.
TEST(BlitKernels, MaskedSpanCopiesMatchTheMaskBufferDraw)
{
    std::mt19937 random(7);
    struct Shape
    {
        const char* name;
        int32_t width;
        int32_t rows;
        int32_t longestRun;
    };
    // The shapes differ in how long a run can grow: up to 600 pixels in one, at most 3 in another,
    // which makes many short runs.
    const Shape shapes[] = {
        {"long runs", 700, 40, 600}, {"short runs", 300, 70, 3}, {"mixed", 517, 33, 140}};
    for (const NamedFormat& nf : targetFormats())
    {
        const PixelFormat& f = nf.format;
        const int bytes = f.bitsPerPixel / 8;
        for (const Shape& shape : shapes)
            for (bool palettised : {false, true})
            {
                std::vector<uint8_t> mask(size_t(shape.width) * shape.rows);
                for (int32_t j = 0; j < shape.rows; ++j)
                {
                    uint8_t* row = mask.data() + size_t(j) * shape.width;
                    // Rows 3, 14, 25 and so on are fully opaque and rows 5, 16, 27 and so on keep
                    // the zeros they were created with; both skip the random runs below.
                    if (j % 11 == 3)
                        std::memset(row, 255, size_t(shape.width));
                    if (j % 11 == 3 || j % 11 == 5)
                        continue;
                    for (int32_t i = 0; i < shape.width;)
                    {
                        // The length is 1 to longestRun and is cut at the row's end, so a run does
                        // not continue into the next row.
                        const int32_t run = 1 + int32_t(random() % uint32_t(shape.longestRun));
                        // Clear, opaque and partly opaque runs are equally likely. Partial bytes
                        // are 1 to 254 and must be copied just like 255, since a masked draw only
                        // asks whether the byte is 0.
                        const uint8_t kind = uint8_t(random() % 3);
                        for (int32_t k = 0; k < run && i < shape.width; ++k, ++i)
                            row[i] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(1 + random() % 254);
                    }
                }
                SpanList* spans = encodeSpanList(mask.data(), shape.width, shape.rows);
                ASSERT_NE(spans, nullptr);
                const int32_t sourcePitch = palettised ? shape.width : shape.width * bytes;
                GuardedBuffer source(sourcePitch, shape.rows);
                source.fillRandom(random);
                const PaletteBlock palette = randomPalette(random);
                const int32_t x = 5;
                const int32_t y = 2;
                // Nine spare columns with the picture at column 5, and four spare rows with it at
                // row 2, leave untouched pixels on all four sides.
                const int32_t targetPitch = (shape.width + 9) * bytes;
                GuardedBuffer viaSpans(targetPitch, shape.rows + 4);
                viaSpans.fillRandom(random);
                GuardedBuffer viaMask(targetPitch, shape.rows + 4);
                // Both targets must start with the same random bytes, or the pixels that neither
                // draw touches would differ.
                std::memcpy(viaMask.pixels(), viaSpans.pixels(), viaSpans.size());
                if (palettised)
                {
                    // The mask-buffer draw serves as the reference here; its own results are
                    // checked pixel by pixel in the test before this one.
                    blitMaskedPalSpans(viaSpans.pixels(), targetPitch, f, x, y, source.pixels(),
                                       sourcePitch, palette, *spans);
                    blitMaskedPal(viaMask.pixels(), targetPitch, f, x, y, source.pixels(),
                                  sourcePitch, palette, 0, 0, mask.data(), shape.width, 0, 0,
                                  shape.width, shape.rows);
                }
                else
                {
                    blitMaskedSpans(viaSpans.pixels(), targetPitch, f, x, y, source.pixels(),
                                    sourcePitch, *spans);
                    blitMasked(viaMask.pixels(), targetPitch, f, x, y, source.pixels(), sourcePitch,
                               0, 0, mask.data(), shape.width, 0, 0, shape.width, shape.rows);
                }
                // Released before the assertion, because a failing ASSERT leaves the test at once.
                std::free(spans);
                viaSpans.check();
                ASSERT_EQ(viaSpans.contents(), viaMask.contents())
                    << nf.name << " " << shape.name << (palettised ? " pal" : "");
            }
    }
}

// Span-list forms draw the whole mask image; its row length may exceed the drawn image.
TEST(BlitKernels, SpanListFormsMatchThePerPixelRules)
{
    std::mt19937 random(99);
    for (const NamedFormat& nf : targetFormats())
    {
        const PixelFormat& f = nf.format;
        const int bytes = f.bitsPerPixel / 8;
        for (const Draw& draw : kDraws)
        {
            // The layer fill takes its weights from a mask buffer only.
            if (draw.kind == Kind::AlphaFill5)
                continue;
            for (bool palettised : {false, true})
            {
                if (palettised && isColourKind(draw.kind))
                    continue;
                for (int32_t width = 1; width <= 40; ++width)
                {
                    // One to four rows, so the list also has to find the start of later rows and
                    // not just of the first.
                    const int32_t rows = 1 + width % 4;
                    const std::vector<uint8_t> maskBytes = runMask(random, size_t(width) * rows);
                    SpanList* spans = encodeSpanList(maskBytes.data(), width, rows);
                    ASSERT_NE(spans, nullptr);
                    GuardedBuffer target(kTargetWidth * bytes, kTargetRows);
                    target.fillRandom(random);
                    // The source is 41 pixels wide while the mask has at most 40, so its rows have
                    // a gap that the mask's rows lack.
                    const int32_t sourcePitch = palettised ? 41 : 41 * bytes;
                    GuardedBuffer source(sourcePitch, rows);
                    source.fillRandom(random);
                    const PaletteBlock palette = randomPalette(random);
                    // Opacity 1 separates the two weights clearly: a partial mask gives at most
                    // 254 >> 8 = 0 and leaves the pixel, while an opaque run still blends with
                    // weight 1.
                    const int32_t opacities[] = {255, 0, 128, 1, int32_t(random() % 256)};
                    const int32_t opacity = opacities[width % 5];
                    // The mask pointer is null and the offsets are 0 because the span list carries
                    // the mask and always covers the whole picture.
                    Scene s{&f,
                            target.pixels(),
                            target.pitch(),
                            int32_t(random() % 15),
                            1,
                            source.pixels(),
                            sourcePitch,
                            palettised ? &palette : nullptr,
                            0,
                            0,
                            nullptr,
                            0,
                            0,
                            0,
                            width,
                            rows,
                            uint32_t(random()),
                            opacity};
                    // The mask was encoded without row gaps, so its row length is the drawn width
                    // itself.
                    const auto maskAt = [&](int32_t i, int32_t j)
                    { return maskBytes[size_t(j) * width + i]; };
                    const std::vector<uint8_t> expected = referenceDraw(
                        draw.kind, s, true, target.contents(), source.contents(), maskAt);
                    drawSpans(draw.kind, s, *spans);
                    std::free(spans);
                    target.check();
                    ASSERT_EQ(target.contents(), expected)
                        << nf.name << " " << draw.name << (palettised ? " pal" : "") << " width "
                        << width << " opacity " << opacity;
                }
            }
        }
    }
}

// Draws a plain copy and then a tiled fill into the same target, for direct and palettised
// sources. No mask takes part, so each pixel of the rectangle must equal its source pixel.
TEST(BlitKernels, CopiesAndTilesMatchTheirSources)
{
    std::mt19937 random(7);
    for (const NamedFormat& nf : targetFormats())
    {
        const PixelFormat& f = nf.format;
        const int bytes = f.bitsPerPixel / 8;
        // Every short width, and long ones around the multiples of the wide steps.
        std::vector<int32_t> widths;
        for (int32_t width = 1; width <= 40; ++width)
            widths.push_back(width);
        // Widths just below, at and just above 64 and 128, so that a wide step is followed by no
        // rest, by a short one or by a nearly full one.
        widths.insert(widths.end(), {63, 64, 65, 127, 128, 130, 257});
        for (bool palettised : {false, true})
            for (int32_t width : widths)
            {
                GuardedBuffer target((width + 20) * bytes + 1, kTargetRows);
                target.fillRandom(random);
                // A tile is at most 9 by 5 pixels. The source is width + 8 pixels wide and 6 rows
                // high, so the tile fits even at width 1.
                const int32_t sw = 1 + int32_t(random() % 9);
                const int32_t sh = 1 + int32_t(random() % 5);
                const int32_t sourcePitch = palettised ? width + 8 : (width + 8) * bytes;
                GuardedBuffer source(sourcePitch, 6);
                source.fillRandom(random);
                const PaletteBlock palette = randomPalette(random);
                const PaletteBlock* pal = palettised ? &palette : nullptr;
                const std::vector<uint8_t> src = source.contents();
                const int32_t x = int32_t(random() % 15);
                // Both offsets run from -20 to 20, so tiling starts before, inside and several
                // tiles beyond the picture.
                const int32_t sx = int32_t(random() % 41) - 20;
                const int32_t sy = int32_t(random() % 41) - 20;

                // A plain copy of the rectangle (sx, sy reused as small offsets).
                std::vector<uint8_t> expected = target.contents();
                // Reduced to 0 to 7, because a plain copy does not wrap and has to stay within the
                // 8 spare columns.
                const int32_t cx = std::abs(sx) % 8;
                for (int32_t j = 0; j < 3; ++j)
                    for (int32_t i = 0; i < width; ++i)
                        writePixel(expected, target.pitch(), x + i, 1 + j, bytes,
                                   sourcePixel(src, sourcePitch, pal, bytes, cx + i, 2 + j));
                if (pal)
                    blitCopyPal(target.pixels(), target.pitch(), f, x, 1, source.pixels(),
                                sourcePitch, palette, cx, 2, width, 3);
                else
                    blitCopy(target.pixels(), target.pitch(), f, x, 1, source.pixels(), sourcePitch,
                             cx, 2, width, 3);
                target.check();
                ASSERT_EQ(target.contents(), expected) << nf.name << " copy width " << width;

                // Tiling wraps both coordinates by mathematical modulo.
                auto wrap = [](int32_t v, int32_t n) { return ((v % n) + n) % n; };
                // `expected` still holds the result of the copy, just as the target does, so the
                // tiled fill is checked on top of it. Rows 0 to 4 are covered and row 5 must stay.
                for (int32_t j = 0; j < 5; ++j)
                    for (int32_t i = 0; i < width; ++i)
                        writePixel(expected, target.pitch(), x + i, j, bytes,
                                   sourcePixel(src, sourcePitch, pal, bytes, wrap(sx + i, sw),
                                               wrap(sy + j, sh)));
                if (pal)
                    blitTiledPal(target.pixels(), target.pitch(), f, x, 0, source.pixels(),
                                 sourcePitch, palette, sw, sh, sx, sy, width, 5);
                else
                    blitTiled(target.pixels(), target.pitch(), f, x, 0, source.pixels(),
                              sourcePitch, sw, sh, sx, sy, width, 5);
                target.check();
                ASSERT_EQ(target.contents(), expected) << nf.name << " tiled width " << width;
            }
    }
}

// Rows without a gap on both sides go as one block: the rows above and below stay, and an
// offset on either side (which breaks the block) still copies row by row.
TEST(BlitKernels, GaplessRowsCopyAsTheRowsDo)
{
    std::mt19937 random(11);
    for (const NamedFormat& nf : targetFormats())
    {
        const PixelFormat& f = nf.format;
        const int bytes = f.bitsPerPixel / 8;
        for (int32_t width : {1, 7, 300})
            for (int32_t offset : {0, 1})
            {
                // No gap between rows, which allows three rows to be moved as one block when the
                // whole width is copied.
                const int32_t pitch = width * bytes;
                GuardedBuffer target(pitch, 6);
                target.fillRandom(random);
                GuardedBuffer source(pitch, 6);
                source.fillRandom(random);
                const std::vector<uint8_t> src = source.contents();
                // With offset 1 the copy is narrower than the pitch, so moving one block would
                // overwrite column 0. At width 1 nothing is left to copy, and the target must not
                // change.
                const int32_t copied = width - offset;
                std::vector<uint8_t> expected = target.contents();
                for (int32_t j = 0; j < 3; ++j)
                    for (int32_t i = 0; i < copied; ++i)
                        writePixel(expected, pitch, offset + i, 1 + j, bytes,
                                   sourcePixel(src, pitch, nullptr, bytes, i, 2 + j));
                blitCopy(target.pixels(), pitch, f, offset, 1, source.pixels(), pitch, 0, 2, copied,
                         3);
                target.check();
                ASSERT_EQ(target.contents(), expected)
                    << nf.name << " width " << width << " offset " << offset;
            }
    }
}

namespace {

// One pixel blended by blitBlend: `d` is in the target before the draw, `s` is the source pixel,
// `m` its mask byte, and `expected` is what the target must then hold.
struct BlendCase
{
    const char* name;
    PixelFormat format;
    uint32_t d;
    uint32_t s;
    uint8_t m;
    uint32_t expected;
};

} // namespace

// The worked values of the rules, through the kernels.
TEST(BlitKernels, BlendExamples)
{
    const PixelFormat f24 = makeFormat(24, 0xFF0000, 0xFF00, 0xFF);
    const PixelFormat f32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    const PixelFormat f555 = makeFormat(16, 0x7C00, 0x3E0, 0x1F);
    // The change is (s - d) * m / 256, rounded down. White over black at 255 gives 65025 >> 8 =
    // 254, or 0xFE, and at 1 it gives 0. Going down, -255 >> 8 is -1, so white already drops to
    // 0xFE at weight 1. In 555 a full channel of 31 at 128 becomes 15, which makes 0x3DEF. Bits
    // outside the colour masks are cleared.
    const BlendCase cases[] = {
        {"bytes a255", f24, 0x000000, 0xFFFFFF, 255, 0xFEFEFE},
        {"bytes a128", f24, 0x000000, 0xFFFFFF, 128, 0x7F7F7F},
        {"bytes a1", f24, 0x000000, 0xFFFFFF, 1, 0x000000},
        {"bytes down a1", f24, 0xFFFFFF, 0x000000, 1, 0xFEFEFE},
        {"555 a128", f555, 0x0000, 0x7FFF, 128, 0x3DEF},
        {"555 top bit cleared", f555, 0x8000, 0x0000, 128, 0x0000},
        {"32 alpha byte cleared", f32, 0xFF000000, 0x00FFFFFF, 128, 0x007F7F7F},
        {"32 mask 255 is not a copy", f32, 0x00000000, 0x00FFFFFF, 255, 0x00FEFEFE},
    };
    for (const BlendCase& c : cases)
    {
        const int bytes = c.format.bitsPerPixel / 8;
        GuardedBuffer target(8, 1);
        target.fill(0);
        target.set(0, 0, bytes, c.d);
        // Copied into locals so that their addresses can be passed as a picture and a mask of one
        // pixel. The kernel reads the low bytes first, so this relies on a little-endian machine.
        const uint32_t s = c.s;
        const uint8_t m = c.m;
        blitBlend(target.pixels(), 8, c.format, 0, 0, reinterpret_cast<const uint8_t*>(&s), 4, 0, 0,
                  &m, 1, 0, 0, 1, 1);
        EXPECT_EQ(target.get(0, 0, bytes), c.expected) << c.name;
        target.check();
    }
}

// Fixed cases with results worked out by hand, independent of the reference functions. Several
// draws go on from the pixel the one before left, so their order matters.
TEST(BlitKernels, KindExamples)
{
    const PixelFormat f32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    const PixelFormat f555 = makeFormat(16, 0x7C00, 0x3E0, 0x1F);
    const PixelFormat f24 = makeFormat(24, 0xFF0000, 0xFF00, 0xFF);
    const uint8_t opaque = 255;
    uint32_t pixel = 0xFF000000;
    auto* target = reinterpret_cast<uint8_t*>(&pixel);
    const uint32_t white = 0x00FFFFFF;
    const auto* source = reinterpret_cast<const uint8_t*>(&white);

    // The target starts with byte 3 at 0xFF and the source has 0 there, so the result shows that
    // the copy takes all four bytes.
    blitAlpha(target, 4, f32, 0, 0, source, 4, 0, 0, &opaque, 1, 0, 0, 1, 1);
    EXPECT_EQ(pixel, 0x00FFFFFFu) << "alpha with mask 255 copies the whole pixel";

    pixel = 0xAB000000;
    blitAlphaFill(target, 4, f32, 0, 0, 0, 0, &opaque, 1, 0, 0, 1, 1, 0x12345678);
    EXPECT_EQ(pixel, 0xAB345678u) << "alpha fill keeps byte 3";
    // Draws over the result of the alpha fill: only byte 3 can change, from 0xAB to 0x12.
    blitMaskFill(target, 4, f32, 0, 0, 0, 0, &opaque, 1, 0, 0, 1, 1, 0x12345678);
    EXPECT_EQ(pixel, 0x12345678u) << "mask fill writes all four bytes";

    pixel = 0;
    // The weight is 255 * 128 >> 8 = 127, and white over black then gives 255 * 127 >> 8 = 126, or
    // 0x7E.
    blitAlphaFade(target, 4, f32, 0, 0, source, 4, 0, 0, &opaque, 1, 0, 0, 1, 1, 128);
    EXPECT_EQ(pixel, 0x007E7E7Eu) << "opacity 128 blends mask 255 with 127";
    pixel = 0;
    // The weight is 1 * 128 >> 8 = 0, so the pixel stays 0, which the next draw needs as its
    // starting value.
    const uint8_t faint = 1;
    blitAlphaFade(target, 4, f32, 0, 0, source, 4, 0, 0, &faint, 1, 0, 0, 1, 1, 128);
    EXPECT_EQ(pixel, 0u) << "a weight of 0 leaves the pixel";
    SpanList* spans = encodeSpanList(&opaque, 1, 1);
    // The same full mask and opacity as above, but through a span list: the weight is 128, and 255
    // * 128 >> 8 = 127, or 0x7F instead of 0x7E.
    blitAlphaFadeSpans(target, 4, f32, 0, 0, source, 4, *spans, 128);
    EXPECT_EQ(pixel, 0x007F7F7Fu) << "opaque runs blend with the opacity itself";
    std::free(spans);

    pixel = 0x00112233;
    blitAlphaFillFade(target, 4, f32, 0, 0, 0, 0, &opaque, 1, 0, 0, 1, 1, 0xFFFFFF, 0);
    EXPECT_EQ(pixel, 0x00112233u) << "opacity 0 changes nothing";

    // A 24-bit pixel held in a 32-bit variable; the fourth byte is no part of it and is masked off
    // in the check.
    uint32_t bytes = 0x00C8C8C8;
    const uint32_t hundred = 0x00646464;
    blitAdd(reinterpret_cast<uint8_t*>(&bytes), 4, f24, 0, 0,
            reinterpret_cast<const uint8_t*>(&hundred), 4, 0, 0, &opaque, 1, 0, 0, 1, 1);
    EXPECT_EQ(bytes & 0xFFFFFF, 0xFFFFFFu) << "200 + 100 saturates";

    // Red is already full and blue is 16 of 31. Adding one step of red and 16 of blue would carry
    // into the neighbouring bits; instead both stop at their maximum, and green stays 0.
    uint16_t p555 = 0x7C00 | 0x0010;
    const uint16_t add555 = 0x0400 | 0x0010;
    blitAdd(reinterpret_cast<uint8_t*>(&p555), 2, f555, 0, 0,
            reinterpret_cast<const uint8_t*>(&add555), 2, 0, 0, &opaque, 1, 0, 0, 1, 1);
    EXPECT_EQ(p555, 0x7C1Fu) << "channels saturate without carrying";

    // The layer kernel: 32 eighths give the colour exactly on every pixel, 4 blends with 32.
    PixelFormat screen = f32;
    // blitAlphaFill5 works by this global, so it points to a local format for both calls and is
    // restored at the end of the test.
    PixelFormat* saved = currentPixelFormat;
    currentPixelFormat = &screen;
    uint32_t row[13];
    for (uint32_t& p : row)
        p = 0xEE000000;
    uint8_t weights[13];
    // Weight 32 scales to 256, so 0x806040 arrives without rounding loss, and the 0xEE in byte 3
    // stays.
    std::memset(weights, 32, sizeof weights);
    blitAlphaFill5(reinterpret_cast<uint8_t*>(row), 52, 0, 0, 0, 0, weights, 13, 13, 1, 0x00806040);
    for (uint32_t p : row)
        EXPECT_EQ(p, 0xEE806040u);
    // Weight 4 scales to 32, and 255 * 32 >> 8 = 31, or 0x1F. The pixel is cleared first because
    // this fill would keep its byte 3.
    weights[0] = 4;
    row[0] = 0;
    blitAlphaFill5(reinterpret_cast<uint8_t*>(row), 52, 0, 0, 0, 0, weights, 13, 1, 1, 0x00FFFFFF);
    EXPECT_EQ(row[0], 0x001F1F1Fu);
    currentPixelFormat = saved;
}

// Draws one target pixel for each start offset. A source value is row * 100 + column, so the
// result names the texel it came from.
TEST(BlitKernels, TilingStartsAtTheWrappedColumn)
{
    const PixelFormat f32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF);
    uint32_t source[2][8];
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 8; ++c)
            source[r][c] = r * 100 + c;
    const struct
    {
        int32_t sourceX, sourceY;
        // With a tile of 8 by 2, column -1 wraps to 7, -8 to 0 and 11 to 3; row -1 wraps to 1, and
        // (3, 5) lands on row 1, column 3, which holds 103.
        uint32_t first;
    } cases[] = {{-1, 0, 7}, {-8, 0, 0}, {11, 0, 3}, {0, -1, 100}, {3, 5, 103}};
    for (const auto& c : cases)
    {
        uint32_t target = 0;
        blitTiled(reinterpret_cast<uint8_t*>(&target), 4, f32, 0, 0,
                  reinterpret_cast<const uint8_t*>(source), 32, 8, 2, c.sourceX, c.sourceY, 1, 1);
        EXPECT_EQ(target, c.first) << c.sourceX << "," << c.sourceY;
    }
}

namespace {

// Draws an opaque 64 x 64 image of unique pixels and returns the written positions' bounds.
struct Bounds
{
    // Starts inside out, so the first pixel found sets all four sides. If nothing was drawn the
    // values stay extreme and the checks fail.
    int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
};

} // namespace

// At angle 0 the picture is centred on (100, 100), so its 64 columns run from 100 - 32 = 68 to
// 131. Downwards it covers 65 rows, 68 to 132, because the last source row appears twice; the test
// holds the kernel to that.
TEST(BlitKernels, RotatedDrawAtAngleZeroCoversEverySourceColumnAndRow)
{
    buildTrigTables();
    const PixelFormat f32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF);
    std::vector<uint32_t> source(64 * 64);
    // Values start at 1, so a 0 in the target means that the pixel was not drawn.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint32_t(i) + 1;
    // A partial mask value: source pixel (0, 0) must still arrive as exactly 1, so this draw
    // copies through the mask and does not blend.
    std::vector<uint8_t> mask(64 * 64, 200);
    GuardedBuffer target(200 * 4, 200);
    target.fill(0);
    blitRotated(target.pixels(), target.pitch(), f32,
                reinterpret_cast<const uint8_t*>(source.data()), 64 * 4, 64, 64, mask.data(), 64, 0,
                0, 100, 100, 0, Rect{0, 0, 199, 199});
    target.check();
    Bounds b;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x)
            if (target.get(x, y, 4))
            {
                b.x1 = std::min(b.x1, x);
                b.y1 = std::min(b.y1, y);
                b.x2 = std::max(b.x2, x);
                b.y2 = std::max(b.y2, y);
            }
    EXPECT_EQ(target.get(68, 68, 4), 1u) << "source pixel (0, 0)";
    EXPECT_EQ(b.x1, 68);
    EXPECT_EQ(b.x2, 131);
    EXPECT_EQ(b.y1, 68);
    EXPECT_EQ(b.y2, 132);
    EXPECT_EQ(target.get(68, 131, 4), target.get(68, 132, 4)) << "bottom row written twice";
}

// Every depth and source form plots the same positions; nothing leaves the clip, and a pixel
// whose mask byte is 0 is never written.
TEST(BlitKernels, RotatedDrawsStayInTheirClipAndSkipTransparentPixels)
{
    buildTrigTables();
    std::mt19937 random(5);
    // The picture's half diagonal is about 14 pixels around (35, 28), while the clip allows 13
    // rows above the centre and 12 below, so turned pictures can reach over its edge.
    const int32_t w = 23, h = 17;
    std::vector<uint8_t> mask = runMask(random, size_t(w) * h);
    const Rect clip{20, 15, 50, 40};
    // Negative angles and those beyond a full turn are included, since a kernel has to accept them
    // as well.
    for (int32_t angle : {0, 30, 90, 135, -45, 400})
    {
        // One map of drawn positions for each format and source form, started afresh for each
        // angle because only maps of the same angle can be compared.
        std::vector<std::vector<bool>> written;
        for (const NamedFormat& nf : targetFormats())
            for (bool palettised : {false, true})
            {
                const int bytes = nf.format.bitsPerPixel / 8;
                // Source values that are all distinct and non-zero, so that positions show.
                std::vector<uint8_t> source(size_t(w) * h * 4);
                PaletteBlock palette;
                for (int32_t i = 0; i < w * h; ++i)
                {
                    // Drawn pixels get 1 to 250, which fits every depth; transparent ones get
                    // 0xFFFF, a marker that must not turn up in the target.
                    const uint32_t v = mask[size_t(i)] ? 1 + i % 250 : 0xFFFF;
                    if (palettised)
                        source[size_t(i)] = uint8_t(i % 256);
                    else
                        std::memcpy(&source[size_t(i) * bytes], &v, size_t(bytes));
                }
                for (int i = 0; i < 256; ++i)
                    palette.convertedPixels16[i] = 0;
                // The 391 pixels share 256 indexes, so pixels 0 and 256 use the same entry. An
                // entry becomes 1 as soon as one of its pixels is to be drawn, and the table
                // filled is the one for the target's depth.
                for (int32_t i = 0; i < w * h; ++i)
                    if (mask[size_t(i)])
                    {
                        if (bytes == 2)
                            palette.convertedPixels16[i % 256] = 1;
                        else
                            palette.convertedPixels[i % 256] = 1;
                    }
                GuardedBuffer target(80 * bytes, 70);
                target.fill(0);
                const int32_t pitch = palettised ? w : w * bytes;
                if (palettised)
                    blitRotatedPal(target.pixels(), target.pitch(), nf.format, source.data(), pitch,
                                   palette, w, h, mask.data(), w, 0, 0, 35, 28, angle, clip);
                else
                    blitRotated(target.pixels(), target.pitch(), nf.format, source.data(), pitch, w,
                                h, mask.data(), w, 0, 0, 35, 28, angle, clip);
                target.check();
                std::vector<bool> positions;
                for (int32_t y = 0; y < 70; ++y)
                    for (int32_t x = 0; x < 80; ++x)
                    {
                        const uint32_t v = target.get(x, y, bytes);
                        // The clip's right and bottom edges belong to it, so the comparison
                        // includes them.
                        const bool insideClip =
                            x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                        ASSERT_TRUE(insideClip || v == 0)
                            << "outside the clip at " << x << "," << y;
                        ASSERT_NE(v, 0xFFFFu) << "a transparent pixel was drawn";
                        // Only whether a pixel was drawn is kept. The values differ between source
                        // forms, but the positions must not.
                        positions.push_back(v != 0);
                    }
                written.push_back(positions);
            }
        // The first map, from the first format with a direct source, is the measure for the others
        // at this angle.
        for (const auto& positions : written)
            EXPECT_EQ(positions, written.front()) << "angle " << angle;
    }
}

// Uses a texture whose texels tell their own position: the column in steps of 0x10 in blue, the
// row in steps of 0x1000 in green. Each target pixel thus shows which texel it was taken from.
TEST(BlitKernels, RotatedAlphaBlendsTheTextureThroughTheMask)
{
    const PixelFormat f32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    uint32_t texture[16];
    for (uint32_t i = 0; i < 16; ++i)
        texture[i] = (i % 4) * 0x10 + (i / 4) * 0x1000;
    uint8_t mask[16];
    // Even a full mask goes through the masked blend with weight 255, so texel 0x1020 arrives as
    // 0x0F1F and not unchanged.
    std::memset(mask, 255, sizeof mask);
    GuardedBuffer target(20 * 4, 20);
    target.fill(0);
    blitRotatedAlpha32(target.pixels(), target.pitch(), f32,
                       reinterpret_cast<const uint8_t*>(texture), 16, 4, 4, mask, 4, 0, 0, 10, 10,
                       0, Rect{0, 0, 19, 19});
    target.check();
    // Columns 8..11 take texel columns 0, 1, 2, 2 and rows 8..11 texel rows 1, 2, 2, 3.
    const int32_t columns[] = {0, 1, 2, 2};
    // Written down as the kernel's exact sampling at angle 0. Target pixel (10, 8) takes column 2
    // of row 1, which is texel 6 with the value 0x1020.
    const int32_t rows[] = {1, 2, 2, 3};
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
        {
            // Pixels outside the 4 by 4 square must stay 0, so the loop checks the whole target.
            uint32_t expected = 0;
            if (x >= 8 && x <= 11 && y >= 8 && y <= 11)
                expected =
                    referenceMaskedBlend(f32, 0, texture[rows[y - 8] * 4 + columns[x - 8]], 255);
            EXPECT_EQ(target.get(x, y, 4), expected) << x << "," << y;
        }
}

// The kernel mixes neighbouring texels, so a step across an edge shows up as a trace of red even
// when only a fraction of the outside texel is mixed in.
TEST(BlitKernels, RotatedAlphaNeverReadsPastTheTexture)
{
    // Green textures inside a frame of red guard texels: at every angle, no red reaches the
    // target. Interpolation used to step one texel past an edge.
    const PixelFormat f32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // The two colours share no bits, so an AND with the guard colour finds red in any mixture with
    // green.
    constexpr uint32_t kGuard = 0xFF0000, kTexel = 0x00FF00;
    // Wide, tall, square, even and odd sizes, because the distance from the centre to the edges
    // rounds differently for each.
    const std::pair<int32_t, int32_t> sizes[] = {{6, 3},  {12, 6}, {9, 8}, {8, 9}, {18, 4},
                                                 {24, 3}, {3, 24}, {5, 5}, {2, 7}};
    for (const auto& [width, height] : sizes)
    {
        const int32_t framePitch = width + 2;
        std::vector<uint32_t> framed(size_t((height + 2) * framePitch), kGuard);
        // The mask is opaque over the frame too: a clear frame would hide a read outside the
        // texture instead of showing it.
        const std::vector<uint8_t> framedMask(framed.size(), 255);
        for (int32_t y = 1; y <= height; ++y)
            for (int32_t x = 1; x <= width; ++x)
                framed[size_t(y * framePitch + x)] = kTexel;
        // Points at the first green texel, one row and one column into the frame, so the texture
        // passed has guard texels on all four sides.
        const auto* texture = reinterpret_cast<const uint8_t*>(framed.data() + framePitch + 1);
        for (int32_t angle = 0; angle < 360; ++angle)
        {
            GuardedBuffer target(60 * 4, 60);
            target.fill(0);
            // The texture pointer already skips the frame but the mask is passed from its corner,
            // hence the mask offsets of 1 and 1. Both keep the frame's row length, in bytes for
            // each.
            blitRotatedAlpha32(target.pixels(), target.pitch(), f32, texture, framePitch * 4, width,
                               height, framedMask.data(), framePitch, 1, 1, 30, 30, angle,
                               Rect{0, 0, 59, 59});
            target.check();
            for (int32_t y = 0; y < 60; ++y)
                for (int32_t x = 0; x < 60; ++x)
                    ASSERT_EQ(target.get(x, y, 4) & kGuard, 0u)
                        << width << "x" << height << " at angle " << angle << ", " << x << "," << y;
        }
    }
}
