/*
 * Draws images and masks into raw pixel memory, mostly with one exported function for each
 * operation and pixel depth. Most of these only pack arguments: a source type supplies pixels
 * (same depth, palette indices or none), a rule type gives the result for a mask value, and
 * withBlender() supplies the format's channel arithmetic. The three meet in shared loops over a
 * mask buffer, a span list, a rectangle, a repeating tile or a rotated image. The rectangle, mask
 * and span loops check no bounds, so callers must pass areas already clipped to all buffers.
 */
#include "engine/blitkernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "engine/palettelookup.h"
#include "engine/pixelops.h"

namespace {

// Byte offset of a pixel from the start of its buffer. Coordinates come in as 64-bit values so
// that the row product cannot overflow 32 bits on large surfaces; callers widen y before adding a
// row number to it.
inline int64_t pixelOffset(int32_t pitch, int64_t x, int64_t y, int bytes)
{
    // With pitch 640, x 3, y 2 and two bytes a pixel this gives 1280 + 6 = 1286. A negative pitch
    // works too and walks the rows upwards.
    return y * pitch + x * bytes;
}

// Sources: pixels of the target's depth, or 8-bit indices into the converted palette.
template <int N> struct DirectSource
{
    // Tells the loops that source bytes can be moved into the target without conversion, which
    // opens block copies and the vector paths.
    static constexpr bool kDirect = true;
    // Borrowed for one call; the source never frees or writes it.
    const uint8_t* base;
    // In bytes, and independent of the width, so rows may carry padding.
    int32_t pitch;
    // The loops call this once a row and index from the result with get(), which leaves the row
    // multiplication out of the pixel loop.
    const uint8_t* at(int64_t sx, int64_t sy) const { return base + pixelOffset(pitch, sx, sy, N); }
    // The index counts pixels from the pointer that at() returned, not from the start of the image
    // row.
    uint32_t get(const uint8_t* row, int64_t i) const { return loadPixel<N>(row + i * N); }
};

// Turns 8-bit indices into pixels of N bytes during the read, so that the rules and loops can
// treat it like a direct source.
template <int N> struct PaletteSource
{
    // Source and target bytes differ in size and meaning, so block moves and the vector paths that
    // load source pixels must not be taken.
    static constexpr bool kDirect = false;
    const uint8_t* base;
    int32_t pitch;
    // A pointer to the caller's palette, which has to stay alive and unchanged while the kernel
    // runs.
    const PaletteBlock* palette;
    // Advances one byte a pixel whatever N is; using pixelOffset() with N here would skip indices.
    const uint8_t* at(int64_t sx, int64_t sy) const { return base + sy * pitch + sx; }
    // Looks up one index. A byte cannot exceed 255, so the tables need 256 entries for this to
    // need no range check.
    uint32_t colour(uint8_t index) const
    {
        // The 16-bit colours have a table of their own; the other depths share one table and are
        // brought to N bytes by depthColour().
        if constexpr (N == 2)
            return palette->convertedPixels16[index];
        else
            return depthColour<N>(palette->convertedPixels[index]);
    }
    // Used by the pixel loops; copyRun() goes to colour() directly where it gathers several
    // pixels.
    uint32_t get(const uint8_t* row, int64_t i) const { return colour(row[i]); }
};

// The colour kinds read no source.
struct NoSource
{
    // Keeps the fill kinds out of the copying and adding shortcuts, which would follow the null
    // row pointer.
    static constexpr bool kDirect = false;
    // The loops ask for a source row in every kind, so this must answer, but the pointer is only
    // passed back to get() and not followed.
    const uint8_t* at(int64_t, int64_t) const { return nullptr; }
    // The value is ignored: the fill rules leave their source parameter unnamed and use their own
    // colour.
    uint32_t get(const uint8_t*, int64_t) const { return 0; }
};

// Scales a mask byte by the opacity to give the blend weight. 128 at opacity 128 becomes 64, and
// small products vanish: 64 at opacity 2 gives 128 >> 8 = 0, so the pixel is left alone.
inline uint32_t fadeWeight(uint32_t m, uint32_t opacity)
{
    // The shift divides by 256, so 255 at opacity 255 gives 65025 >> 8 = 254 and not 255. This is
    // why the fading kernels must send opacity 255 to the unfaded ones.
    return ((m * opacity) >> 8) & 0xFFu;
}

// The draw kinds: pixel() is the rule for any mask byte m, opaque() the rule for the opaque runs
// of a span list. kOpaqueIsSource marks the kinds whose m = 255 is an exact copy.
#if defined(__SSE2__)
// Four pixels of the blending kinds in the whole-byte 32-bit layout; keep holds the channel bits.
struct SseGroup
{
    // Target pixels as they were before the store. The rules give them back whole where the mask
    // is 0, so bits outside keep survive there as well.
    __m128i d;
    __m128i s;
    // perPixel holds one mask value for each 32-bit pixel lane and is compared with 0 and 255; lo
    // and hi are the weights handed to the byte lerp.
    MaskLanes m;
    __m128i keep;
};
#endif

// Copies where the mask is not 0. The mask's strength does not matter, so partial and opaque
// pixels can be drawn by the same run of moves.
template <class B> struct MaskedRule
{
    // Lets maskRows() hand eight opaque mask bytes to copyRun() without reading the target.
    static constexpr bool kOpaqueIsSource = true;
    // spanRows() tests only whether this member exists, not its value; its presence sends the kind
    // to the copy-run table.
    static constexpr bool kPartialIsSource = true;
    // maskKind() and spanKind() build each rule as {blender, extra...}, so the blender must stay
    // the first member in every rule, with the extra values after it in the order they are passed.
    B b;
    uint32_t pixel(uint32_t d, uint32_t s, uint32_t m) const { return m ? s : d; }
    uint32_t opaque(uint32_t, uint32_t s) const { return s; }
};

// The solid-colour counterpart of MaskedRule: the mask selects and does not weigh.
template <class B> struct MaskFillRule
{
    // False because there is no source to copy; an opaque group goes through pixel() like the
    // rest.
    static constexpr bool kOpaqueIsSource = false;
    B b;
    // Already reduced to the target's depth by the kernel, so the loop stores it as it is.
    uint32_t colour;
    uint32_t pixel(uint32_t d, uint32_t, uint32_t m) const { return m ? colour : d; }
    uint32_t opaque(uint32_t, uint32_t) const { return colour; }
};

// Mixes one colour into the target by the mask byte. Both ends are special: 0 must not touch the
// pixel, and 255 uses put() in place of a weight of 255.
template <class B> struct AlphaFillRule
{
    static constexpr bool kOpaqueIsSource = false;
    B b;
    uint32_t colour;
    uint32_t pixel(uint32_t d, uint32_t, uint32_t m) const
    {
        // The result is worked out before the test for 0, leaving two plain selections that suit
        // the fixed-length vector loop. The last selection has to be the one for 0, so that an
        // untouched pixel keeps its exact bits.
        const uint32_t r = m == 255 ? b.put(d, colour) : b.blend(d, colour, int32_t(m));
        return m == 0 ? d : r;
    }
    // The full colour still goes through put() with the old pixel, matching what pixel() does at
    // 255.
    uint32_t opaque(uint32_t d, uint32_t) const { return b.put(d, colour); }
};

// AlphaFillRule with the mask scaled by an opacity first. It has no branch for full weight,
// because fadeWeight() cannot reach 255 for an opacity below 256.
template <class B> struct AlphaFillFadeRule
{
    static constexpr bool kOpaqueIsSource = false;
    B b;
    uint32_t colour;
    // Follows colour, as the kernels pass the two in this order.
    uint32_t opacity;
    uint32_t pixel(uint32_t d, uint32_t, uint32_t m) const
    {
        // The test is on the scaled weight, not on m: a faint mask byte can round down to 0, and
        // such a pixel must keep its bits and not pass through the blend.
        const uint32_t a = fadeWeight(m, opacity);
        return a == 0 ? d : b.blend(d, colour, int32_t(a));
    }
    uint32_t opaque(uint32_t d, uint32_t) const
    {
        // An opaque run carries no mask bytes, so the opacity is the weight itself: 128 here,
        // against 127 from fadeWeight() for a mask byte of 255. Only its low eight bits count.
        const uint32_t a = opacity & 0xFFu;
        return a == 0 ? d : b.blend(d, colour, int32_t(a));
    }
};

// Weighs the colour by eight times the mask byte, so a byte of 16 gives 128 and one of 31 gives
// 248.
template <class B> struct AlphaFill5Rule
{
    static constexpr bool kOpaqueIsSource = false;
    B b;
    uint32_t colour;
    uint32_t pixel(uint32_t d, uint32_t, uint32_t m) const
    {
        // The product can pass 255, up to 2040 for a byte of 255, and so goes to wide() and not to
        // blend(), which the other rules feed with weights of one byte.
        return m == 0 ? d : b.wide(d, colour, int32_t(m * 8));
    }
    uint32_t opaque(uint32_t d, uint32_t s) const { return pixel(d, s, 255); }
};

// Blends by the mask byte with no exception for 255, which is what separates it from AlphaRule.
template <class B> struct BlendRule
{
    // False because weight 255 is still a blend here; taking the copying path would change the
    // result of opaque pixels.
    static constexpr bool kOpaqueIsSource = false;
    // Its presence, not its value, lets maskRows() call sse() for direct 32-bit sources with the
    // whole-byte blender.
    static constexpr bool kSse = true;
    B b;
#if defined(__SSE2__)
    // Four pixels of pixel() at once; the two must give the same result, as the tail of each row
    // is drawn by the scalar form.
    static __m128i sse(const SseGroup& g)
    {
        // The lerp works on all four bytes of a pixel, so the byte that belongs to no channel is
        // cleared by keep afterwards.
        const __m128i r = _mm_and_si128(lerpBytesSse(g.d, g.s, g.m.lo, g.m.hi), g.keep);
        // Applied last, so that pixels with mask 0 get back their old value with the bits the AND
        // removed.
        return selectSse(_mm_cmpeq_epi32(g.m.perPixel, _mm_setzero_si128()), g.d, r);
    }
#endif
    // Reading the target first is unavoidable in this kind, even under an opaque mask.
    uint32_t pixel(uint32_t d, uint32_t s, uint32_t m) const
    {
        return m == 0 ? d : b.blend(d, s, int32_t(m));
    }
    // Matches pixel() at m = 255, so an image looks the same through a mask buffer and through its
    // span list.
    uint32_t opaque(uint32_t d, uint32_t s) const
    {
        return b.blend(d, s, 255);
    }
};

// Blends partial pixels but copies the source at 255, so opaque areas keep the source's exact bits
// and need no read of the target.
template <class B> struct AlphaRule
{
    // Holds only because pixel() returns s unchanged at 255; a rule that altered s there could not
    // set it.
    static constexpr bool kOpaqueIsSource = true;
    static constexpr bool kSse = true;
    B b;
#if defined(__SSE2__)
    // The three cases are laid over one another instead of branched on: the blend for all lanes,
    // then the source where the mask is 255, then the old target where it is 0.
    static __m128i sse(const SseGroup& g)
    {
        __m128i r = _mm_and_si128(lerpBytesSse(g.d, g.s, g.m.lo, g.m.hi), g.keep);
        // The source is taken without the AND by keep, as in pixel(), so bits outside the channels
        // are copied along with it.
        r = selectSse(_mm_cmpeq_epi32(g.m.perPixel, _mm_set1_epi32(255)), g.s, r);
        return selectSse(_mm_cmpeq_epi32(g.m.perPixel, _mm_setzero_si128()), g.d, r);
    }
#endif
    uint32_t pixel(uint32_t d, uint32_t s, uint32_t m) const
    {
        // At 255 the blend is left out altogether, so rounding in it cannot shift the colours of
        // opaque pixels.
        const uint32_t r = m == 255 ? s : b.blend(d, s, int32_t(m));
        return m == 0 ? d : r;
    }
    uint32_t opaque(uint32_t, uint32_t s) const
    {
        return s;
    }
};

// AlphaRule under an opacity. Even opaque pixels are mixed here, so it takes neither the copying
// path nor the SSE path and runs through the scalar rule in groups of eight.
template <class B> struct AlphaFadeRule
{
    static constexpr bool kOpaqueIsSource = false;
    B b;
    uint32_t opacity;
    uint32_t pixel(uint32_t d, uint32_t s, uint32_t m) const
    {
        // A mask byte of 200 at opacity 128 weighs 100; whatever scales down to 0 leaves the
        // target as it is.
        const uint32_t a = fadeWeight(m, opacity);
        return a == 0 ? d : b.blend(d, s, int32_t(a));
    }
    uint32_t opaque(uint32_t d, uint32_t s) const
    {
        // As in AlphaFillFadeRule, an opaque run is weighted by the opacity directly and not
        // through fadeWeight().
        const uint32_t a = opacity & 0xFFu;
        return a == 0 ? d : b.blend(d, s, int32_t(a));
    }
};

#if defined(__SSE2__)
// One channel of a 16-bit pixel moved to the top of its lane, where a saturating 16-bit add
// stops it at its largest value: min(a + b, M) for channels of contiguous bits.
struct AddLane16
{
    // Held in a vector register because the shift by a common count takes its count from there.
    __m128i up;  // the shift that puts the channel's top bit at bit 15
    // Used twice: to cut the other channels off before the add, and to drop the low bits that a
    // saturated sum fills with ones.
    __m128i top; // the channel's bits after that shift
};

// Derives the shift and mask for one channel and returns false when the trick cannot work. For the
// mask 0x07E0 the lowest bit is 5 and the width is 6, so up is 16 - 5 - 6 = 5 and top is 0xFC00.
inline bool addLane16(uint32_t mask, AddLane16& out)
{
    // A mask of 0 must be refused before the next step, since counting its trailing zeros is
    // undefined; bits above 16 have no place in the lane.
    if (mask == 0 || mask > 0xFFFF)
        return false;
    const int shift = __builtin_ctz(mask);
    const uint32_t low = mask >> shift;
    // A block of ones plus one shares no bit with itself: 0x3F & 0x40 is 0. A mask with a gap,
    // such as 0x5, leaves 0x5 & 0x6 = 4 and is refused, because a carry could not run through it.
    if ((low & (low + 1)) != 0)
        return false;
    // Room left above the channel once its own position and width are taken from 16; a channel
    // that already ends at bit 15 gets 0.
    const int up = 16 - shift - __builtin_popcount(low);
    // out is written only on success, so a caller must not read it after false.
    out = {_mm_cvtsi32_si128(up), _mm_set1_epi16(int16_t(uint16_t(mask << up)))};
    return true;
}
#endif

// Saturating adds of n source pixels onto the target in the blend form b: the opaque runs of
// the add kind, 16 bytes at a time where the form allows.
template <int N, class B> void addRun(uint8_t* t, const uint8_t* s, int64_t n, const B& b)
{
    // Shared by the vector loops and the scalar loop at the end: each takes over at the pixel
    // where the one before stopped, and a form with no vector version starts the scalar loop at 0.
    int64_t i = 0;
#if defined(__SSE2__)
    // Unaligned loads and stores, as a run may begin at any pixel.
    auto load = [](const uint8_t* p)
    { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto store = [](uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
    // Only the blender whose channels are whole bytes can use byte adds; narrower channels would
    // carry into their neighbours instead of stopping.
    if constexpr (N == 4 && std::is_same_v<B, MaskedBytes32>)
    {
        const __m128i keep = _mm_set1_epi32(int32_t(b.keep));
        // Each byte stops at 255 by itself, so 200 + 100 becomes 255 with no carry into the next
        // channel. The AND then clears the bits that belong to no channel.
        for (; i + 4 <= n; i += 4)
            store(t + i * 4, _mm_and_si128(_mm_adds_epu8(load(t + i * 4), load(s + i * 4)), keep));
    }
    // For 16-bit pixels each channel is added on its own, eight pixels at a time, since no
    // instruction saturates fields of five or six bits.
    if constexpr (N == 2 && std::is_same_v<B, Masked16>)
    {
        AddLane16 c[3];
        // All three channels have to pass; if one is refused, i is still 0 and the scalar loop
        // draws the whole run with the same result.
        if (addLane16(b.m.red, c[0]) && addLane16(b.m.green, c[1]) && addLane16(b.m.blue, c[2]))
            for (; i + 8 <= n; i += 8)
            {
                const __m128i d = load(t + i * 2);
                const __m128i v = load(s + i * 2);
                // Collects the three finished channels. Bits in none of them stay 0.
                __m128i out = _mm_setzero_si128();
                for (const AddLane16& ch : c)
                {
                    // Take a six-bit channel with 40 and 30: moved to the top they are 40960 and
                    // 30720, whose sum of 71680 stops at 65535, and the top six bits of that are
                    // 63, the channel's largest value.
                    const __m128i sum =
                        _mm_adds_epu16(_mm_and_si128(_mm_sll_epi16(d, ch.up), ch.top),
                                       _mm_and_si128(_mm_sll_epi16(v, ch.up), ch.top));
                    // The AND has to come before the shift back: a saturated lane has all its low
                    // bits set, and these would slide into the channels below.
                    out = _mm_or_si128(out, _mm_srl_epi16(_mm_and_si128(sum, ch.top), ch.up));
                }
                store(t + i * 2, out);
            }
    }
#endif
    // Finishes the pixels that do not fill a vector and draws everything for 24-bit targets.
    // Reading, adding and storing one pixel at a time is also the reference for the vector
    // results.
    for (; i < n; ++i)
        storePixel<N>(t + i * N, b.add(loadPixel<N>(t + i * N), loadPixel<N>(s + i * N)));
}

// Adds the source to the target wherever the mask is not 0. As the mask is no weight, an opaque
// and a partial pixel give the same sum.
template <class B> struct AddRule
{
    // The result depends on the target even for opaque pixels, so they may not be copied.
    static constexpr bool kOpaqueIsSource = false;
    static constexpr bool kSse = true;
    // Marks the kind whose opaque runs may go to addRun(). Only its presence is tested, and only
    // direct sources take that path, as addRun() loads source pixels from memory.
    static constexpr bool kAddRun = true;
    B b;
#if defined(__SSE2__)
    static __m128i sse(const SseGroup& g)
    {
        // g.m.lo and g.m.hi are not used: the mask acts only in the selection that follows.
        const __m128i r = _mm_and_si128(_mm_adds_epu8(g.d, g.s), g.keep);
        return selectSse(_mm_cmpeq_epi32(g.m.perPixel, _mm_setzero_si128()), g.d, r);
    }
#endif
    uint32_t pixel(uint32_t d, uint32_t s, uint32_t m) const
    {
        // The zero test protects the pixel's bits outside the channels, which an add of even a
        // black source might not keep.
        return m == 0 ? d : b.add(d, s);
    }
    uint32_t opaque(uint32_t d, uint32_t s) const
    {
        return b.add(d, s);
    }
};

// The rectangle of one masked draw with its three positions. Every kernel fills it by position in
// braces, so changing the order of the members would silently swap arguments of the same type.
struct MaskArea
{
    uint8_t* target;
    int32_t targetPitch;
    // The target pixel of the area's first column and row, in pixels and not bytes.
    int32_t x;
    int32_t y;
    // Moves the source and the mask together; the fill kinds use it for the mask alone.
    int32_t sourceX;
    int32_t sourceY;
    const uint8_t* mask;
    int32_t maskPitch;
    // Added to sourceX, not used in its place: sourceX 4 with maskX 10 reads the mask from column
    // 14. maskY and sourceY combine in the same way.
    int32_t maskX;
    int32_t maskY;
    // An area with a width or height of 0 or less draws nothing, as the loops then do not start.
    int32_t width;
    int32_t height;
};

// Copies n bytes between buffers that do not overlap. The runs of sprites are short, so they are
// moved inline with 16-byte moves, the last one overlapping the one before, instead of through a
// call; long rows go to memcpy.
inline void copyBytes(uint8_t* target, const uint8_t* source, size_t n)
{
    // Above this size the cost of the call is small beside the copy itself; the size classes below
    // have to handle everything up to 512 bytes.
    if (n > 512)
    {
        std::memcpy(target, source, n);
        return;
    }
    // One load and one store of a fixed size. The second argument only carries the type, its value
    // is not used; going through memcpy keeps unaligned addresses legal.
    auto move = [&](size_t at, auto width)
    {
        decltype(width) v;
        std::memcpy(&v, source + at, sizeof v);
        std::memcpy(target + at, &v, sizeof v);
    };
#if defined(__SSE2__)
    // Runs up to 64 bytes go by size classes, each a fixed set of moves, rather than by a
    // counted loop whose exit the processor mispredicts when run lengths vary; longer ones take
    // 64 bytes a step.
    auto move16 = [&](size_t at)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at)));
    };
    // Only for n over 64, where the whole step fits in the run.
    auto move64 = [&](size_t at)
    {
        move16(at);
        move16(at + 16);
        move16(at + 32);
        move16(at + 48);
    };
    // For n = 150 the loop moves bytes 0 to 127 in two steps and the last move covers 86 to 149.
    // Bytes written twice get the same value, as the source is not changed by the copy.
    if (n > 64)
    {
        // Stops while at least one byte is left, so the pulled-back last move is always needed and
        // a run of 128 takes one step plus that move.
        for (size_t at = 0; at + 64 < n; at += 64)
            move64(at);
        move64(n - 64);
        return;
    }
    // Two moves from the front and two ending with the run cover 33 to 64 bytes. For n = 40 they
    // start at 0, 16, 8 and 24.
    if (n > 32)
    {
        move16(0);
        move16(16);
        move16(n - 32);
        move16(n - 16);
        return;
    }
    // With n = 20 the moves start at 0 and 4; with n = 16 both write the same bytes.
    if (n >= 16)
    {
        move16(0);
        move16(n - 16);
        return;
    }
#else
    // Without SSE2 the run is cut down by eight bytes at a time until 8 to 15 are left, which the
    // pair of moves below finishes. The pointers move along, so that pair can count from 0.
    for (; n >= 16; n -= 8, target += 8, source += 8)
        move(0, uint64_t());
#endif
    // Two moves of the widest size that fits, overlapping in the middle.
    if (n >= 8)
    {
        // For n = 11 the moves cover bytes 0 to 7 and 3 to 10. No byte beyond the run is touched,
        // which matters because the neighbouring pixels may be transparent ones.
        move(0, uint64_t());
        move(n - 8, uint64_t());
    }
    else if (n >= 4)
    {
        // The same pattern with halves of four bytes: n = 6 is moved from 0 and from 2.
        move(0, uint32_t());
        move(n - 4, uint32_t());
    }
    else if (n >= 2)
    {
        // Handles 2 and 3 bytes. A single byte has its own case, and n = 0 matches none of them,
        // so nothing is written.
        move(0, uint16_t());
        move(n - 2, uint16_t());
    }
    else if (n == 1)
        target[0] = source[0];
}

// Copies n pixels of a source row into the target row: one block move for direct sources.
template <int N, class Src>
void copyRun(uint8_t* target, const Src& src, const uint8_t* row, int64_t from, int64_t n)
{
    // from applies to the row and the target alike, so both pointers stand for the same column 0.
    // Callers whose columns differ have to shift the pointers and pass 0.
    if constexpr (Src::kDirect)
        copyBytes(target + from * N, row + from * N, size_t(n) * N);
    else
    {
        const Src local = src; // a copy the stores cannot alias
        // Counts absolute columns, not pixels of the run, so every loop below ends at from + n.
        int64_t i = from;
        // A pixel at a time the loop is bound by its loads and stores, not by the lookups, so
        // eight pixels are gathered into vectors and go out in one or two stores: at 16 bits by
        // word inserts, at 32 bits by interleaving. Each index is read on its own, which costs
        // less than taking it out of a wider load.
#if defined(__SSE2__)
        auto pixel = [&](int64_t k) { return _mm_cvtsi32_si128(int(local.colour(row[k]))); };
        // Eight lookups for one 16-byte store. The loop runs only while eight whole pixels remain,
        // so it never writes past the run.
        if constexpr (N == 2)
            for (; i + 8 <= from + n; i += 8)
            {
                // The first pixel fills the lowest word and clears the rest; the inserts then set
                // words 1 to 7 in memory order.
                __m128i eight = pixel(i);
                eight = _mm_insert_epi16(eight, int(local.colour(row[i + 1])), 1);
                eight = _mm_insert_epi16(eight, int(local.colour(row[i + 2])), 2);
                eight = _mm_insert_epi16(eight, int(local.colour(row[i + 3])), 3);
                eight = _mm_insert_epi16(eight, int(local.colour(row[i + 4])), 4);
                eight = _mm_insert_epi16(eight, int(local.colour(row[i + 5])), 5);
                eight = _mm_insert_epi16(eight, int(local.colour(row[i + 6])), 6);
                eight = _mm_insert_epi16(eight, int(local.colour(row[i + 7])), 7);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i * 2), eight);
            }
        // Pixels of 32 bits fill a vector with four, so each step of eight makes two stores.
        if constexpr (N == 4)
            for (; i + 8 <= from + n; i += 8)
                for (int64_t k = i; k < i + 8; k += 4)
                {
                    // Interleaving k with k + 1 and k + 2 with k + 3, then joining the low halves,
                    // leaves the four pixels in ascending order.
                    const __m128i four =
                        _mm_unpacklo_epi64(_mm_unpacklo_epi32(pixel(k), pixel(k + 1)),
                                           _mm_unpacklo_epi32(pixel(k + 2), pixel(k + 3)));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + k * 4), four);
                }
#endif
        // Takes what the vector loop left, or the whole run without SSE2, four pixels in one
        // eight-byte store.
        if constexpr (N == 2)
            for (; i + 4 <= from + n; i += 4)
            {
                // The first pixel sits in the low bits, which puts it first in memory on a
                // little-endian processor. Each colour has to fit in 16 bits, or it would spill
                // into the next pixel.
                const uint64_t four = uint64_t(local.colour(row[i])) |
                                      uint64_t(local.colour(row[i + 1])) << 16 |
                                      uint64_t(local.colour(row[i + 2])) << 32 |
                                      uint64_t(local.colour(row[i + 3])) << 48;
                std::memcpy(target + i * 2, &four, 8);
            }
        // Finishes the pixels no wider loop took; for 24-bit targets that is the whole run.
        for (; i < from + n; ++i)
            storePixel<N>(target + i * N, local.get(row, i));
    }
}

// The mask-buffer loop. Mask bytes are taken eight at a time: a zero word skips eight pixels,
// an all-opaque word of the copying kinds moves them as one run, and anything else goes
// through a fixed-length loop the compiler turns into vector code.
template <int N, class Src, class Rule>
void maskRows(const MaskArea& area, const Src& src, const Rule& rule)
{
    // Tied to the 64-bit word below, which must hold exactly one group of mask bytes.
    constexpr int kGroup = 8;
    for (int32_t j = 0; j < area.height; ++j)
    {
        // The rows are worked out afresh for each j, so padding in any of the three buffers is
        // stepped over and each may have its own pitch.
        uint8_t* t = area.target + pixelOffset(area.targetPitch, area.x, int64_t(area.y) + j, N);
        const uint8_t* s = src.at(area.sourceX, int64_t(area.sourceY) + j);
        // The mask row and column are the source's plus the mask offsets, computed even for kinds
        // without a source. The row sum is made in 64 bits before it meets the pitch.
        const uint8_t* m = area.mask + (int64_t(area.sourceY) + area.maskY + j) * area.maskPitch +
                           area.sourceX + area.maskX;
        // The scalar step, used for mixed groups and for the end of the row. It reads and writes
        // back the pixel even under mask 0, which is harmless because every rule returns d there.
        auto one = [&](int64_t i)
        { storePixel<N>(t + i * N, rule.pixel(loadPixel<N>(t + i * N), src.get(s, i), m[i])); };
        int64_t i = 0;
        // Only whole groups, so the word is never read past the last mask byte of the row.
        for (; i + kGroup <= area.width; i += kGroup)
        {
            uint64_t word;
            // Copied and not read through a cast pointer, as the mask column can start at any
            // address.
            std::memcpy(&word, m + i, kGroup);
            // Allowed only because each rule leaves the target unchanged for m = 0. A rule that
            // drew something there would lose it in groups of eight and keep it elsewhere.
            if (word == 0)
                continue;
            // Compiled in only for kinds whose opaque pixels are exact copies; for the others the
            // test would cost time and the copy would be wrong.
            if constexpr (Rule::kOpaqueIsSource)
            {
                if (word == ~uint64_t(0))
                {
                    // Any byte below 255 makes the comparison fail, so a group with one soft pixel
                    // goes to the general code as a whole.
                    copyRun<N>(t, src, s, i, kGroup);
                    continue;
                }
            }
            if constexpr (requires { Rule::kAddRun; } && Src::kDirect)
            {
                // A run of opaque words is added in one go.
                if (word == ~uint64_t(0))
                {
                    // The run is measured first and added afterwards, so that addRun() can work in
                    // long strides instead of eight pixels a call.
                    int64_t end = i + kGroup;
                    for (; end + kGroup <= area.width; end += kGroup)
                    {
                        // word is overwritten by the scan, which is fine since the branch ends
                        // with continue and the next round loads its own.
                        std::memcpy(&word, m + end, kGroup);
                        if (word != ~uint64_t(0))
                            break;
                    }
                    addRun<N>(t + i * N, s + i * N, end - i, rule.b);
                    // The loop's own step adds the group back. With opaque words at 8 and 16 and a
                    // mixed one at 24, end is 24, sixteen pixels are added and i becomes 16, so
                    // the next round examines 24.
                    i = end - kGroup;
                    continue;
                }
            }
#if defined(__SSE2__)
            // Four conditions guard the vector form: four-byte pixels, a source in the same
            // layout, a rule that supplies sse(), and the blender whose channels are whole bytes.
            // If one is missing, the scalar loop below draws the group.
            if constexpr (N == 4 && Src::kDirect && requires { Rule::kSse; } &&
                          std::is_same_v<std::remove_cvref_t<decltype(rule.b)>, MaskedBytes32>)
            {
                // One group makes two vectors of four pixels, each with its own four mask bytes.
                for (int k = 0; k < kGroup; k += 4)
                {
                    uint8_t* tp = t + (i + k) * 4;
                    // Target and source are loaded before the store, so the rule sees the old
                    // pixels.
                    const SseGroup g{
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(tp)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + (i + k) * 4)),
                        maskLanes(m + i + k), _mm_set1_epi32(int32_t(rule.b.keep))};
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(tp), Rule::sse(g));
                }
                // The group is finished; falling through would apply the rule a second time to
                // pixels already blended.
                continue;
            }
#endif
            // The fixed count of eight lets the compiler unroll or vectorise the rule. At this
            // point the word is neither all 0 nor, for the copying kinds, all 255.
            for (int k = 0; k < kGroup; ++k)
                one(i + k);
        }
        // Up to seven pixels at the end of the row. They get no shortcuts, and the rule gives the
        // same values as the grouped paths.
        for (; i < area.width; ++i)
            one(i);
    }
}

// The runs of a copy-run table at `at`, for each run its field by field (a copy of the whole
// record goes through the stack, and the reads of its parts there wait on the one wide store).
template <class Copy> void forEachCopyRun(const uint8_t* at, Copy copy)
{
    // readSpanWord() moves `at` forward with each read, so the table is a count followed by three
    // words for each run. With a count of 0 nothing is called.
    const int32_t runs = readSpanWord(at);
    for (int32_t r = 0; r < runs; ++r)
    {
        // These reads must stay in this order and in separate statements, since as arguments of
        // one call their order would not be fixed.
        const int32_t row = readSpanWord(at);
        const int32_t from = readSpanWord(at);
        const int32_t count = readSpanWord(at);
        copy(row, from, count);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The runs of a direct source in the widest moves the processor has, chosen once, at load time:
// a run of 32 bytes or more goes in 64-byte steps, the last one pulled back to end with the run
// and loaded before the others store.
using CopyLane = uint8_t __attribute__((vector_size(64), aligned(1)));
using HalfLane = uint8_t __attribute__((vector_size(32), aligned(1)));
// Does for direct sources what forEachCopyRun() with copyRun() does for the others, reading the
// same table. The body is built once for each listed instruction set, and pixelBytes is an
// ordinary argument, so all depths share the code.
__attribute__((target_clones("avx512f", "avx2", "default"))) void
copyDirectRuns(uint8_t* origin, int32_t targetPitch, const uint8_t* source, int32_t sourcePitch,
               int32_t pixelBytes, const uint8_t* at)
{
    // No lambdas here: they would not be compiled for the clone's processor.
    const int32_t runs = readSpanWord(at);
    // Runs are independent and carry their own row number, so no position is kept from one to the
    // next.
    for (int32_t r = 0; r < runs; ++r)
    {
        const int32_t row = readSpanWord(at);
        const int32_t from = readSpanWord(at);
        const int32_t count = readSpanWord(at);
        // from counts pixels, so it is scaled by the pixel size, while the row is scaled by each
        // side's own pitch. Both products are made in 64 bits.
        uint8_t* t = origin + int64_t(row) * targetPitch + int64_t(from) * pixelBytes;
        const uint8_t* s = source + int64_t(row) * sourcePitch + int64_t(from) * pixelBytes;
        const size_t n = size_t(count) * size_t(pixelBytes);
        // The vector moves below need at least 32 bytes to stay inside the run; short runs go to
        // the size classes, and very long ones to memcpy by way of copyBytes().
        if (n < 32 || n > 512)
        {
            copyBytes(t, s, n);
            continue;
        }
        // Two halves reach every length from 32 to 64: for n = 40 they cover bytes 0 to 31 and 8
        // to 39. Both are loaded before either is stored.
        if (n <= 64)
        {
            HalfLane head, tail;
            std::memcpy(&head, s, 32);
            std::memcpy(&tail, s + n - 32, 32);
            std::memcpy(t, &head, 32);
            std::memcpy(t + n - 32, &tail, 32);
            continue;
        }
        CopyLane lane, tail;
        // The pulled-back end of the run. For n = 100 it covers bytes 36 to 99 and meets the
        // single step over bytes 0 to 63.
        std::memcpy(&tail, s + n - 64, 64);
        // The strict comparison leaves between 1 and 64 bytes for the tail, so n = 128 takes one
        // step here and the tail does the second half.
        for (size_t step = 0; step + 64 < n; step += 64)
        {
            std::memcpy(&lane, s + step, 64);
            std::memcpy(t + step, &lane, 64);
        }
        // Stored last, over bytes the loop may have written already; both hold the same source
        // bytes.
        std::memcpy(t + n - 64, &tail, 64);
    }
}
#endif

// The kinds that copy partial and opaque pixels alike draw from the list's table of copy runs:
// a plain sequence of moves, with no counts to decode and no branches on the kinds of run.
template <int N, class Src>
void copyRunRows(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, const Src& src,
                 const SpanList& spans)
{
    // The target pixel under column 0, row 0 of the list. Rows and columns in the table are
    // relative to it.
    uint8_t* origin = target + pixelOffset(targetPitch, x, y, N);
#if defined(__x86_64__) && defined(__GNUC__)
    // Direct sources need no lookup, so the whole table is handed over and nothing below runs.
    if constexpr (Src::kDirect)
        return copyDirectRuns(origin, targetPitch, src.base, src.pitch, N, copyRunTable(spans));
#endif
    // The palette helper serves 16 and 32 bits. When it returns false the runs still have to be
    // drawn, and the general path below does that from the start of the table.
    if constexpr (std::is_same_v<Src, PaletteSource<N>> && N != 3)
        if (lookupPaletteCopyRuns(origin, targetPitch, N, src.base, src.pitch, *src.palette,
                                  copyRunTable(spans)))
            return;
    // The source row is taken at column 0 because copyRun() adds from to the source and to the
    // target itself.
    forEachCopyRun(
        copyRunTable(spans), [&](int32_t row, int32_t from, int32_t count)
        { copyRun<N>(origin + int64_t(row) * targetPitch, src, src.at(0, row), from, count); });
}

// The span-list walk: skip, partial pixels by their own mask byte, opaque runs by opaque().
template <int N, class Src, class Rule>
void ruleSpanRows(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, const Src& src,
                  const SpanList& spans, const Rule& rule)
{
    // One cursor runs through all rows. The rows have no index, so each must be decoded to its end
    // even if nothing in it is visible, or the next would start in the wrong place.
    const uint8_t* cursor = spanListRows(spans);
    const int64_t width = spans.width;
    for (int32_t j = 0; j < spans.height; ++j)
    {
        // Row j of the list is drawn at y + j with source row j; columns count from x and from
        // source column 0.
        uint8_t* t = target + pixelOffset(targetPitch, x, int64_t(y) + j, N);
        const uint8_t* s = src.at(0, j);
        // The column reached so far. It has to advance over skipped pixels, partial pixels and
        // opaque runs alike, as it is also the test for the end of the row.
        int64_t walked = 0;
        // Each row holds at least one record, so the first is read before the width is tested. For
        // width 10, the records (skip 2, partial 1, opaque 4) and (skip 3, 0, 0) reach 7 and then
        // 10.
        do
        {
            // Transparent pixels are passed over without reading the target. A gap at the row's
            // end needs a record too, or walked would not reach the width.
            walked += readSpanWord(cursor);
            const int32_t n = readSpanWord(cursor);
            // The mask bytes lie in the list right after their count, one for each partial pixel,
            // so cursor[k] belongs to column walked while both rise together.
            for (int32_t k = 0; k < n; ++k, ++walked)
                storePixel<N>(t + walked * N, rule.pixel(loadPixel<N>(t + walked * N),
                                                         src.get(s, walked), cursor[k]));
            // Moves the cursor to the count of the opaque run. The partial loop reads through it
            // but does not move it, so this must follow the loop.
            cursor = skipSpanPartials(cursor, n);
            const int32_t f = readSpanWord(cursor);
            // The choice of how opaque pixels are drawn is made at compile time: copied for the
            // copying kinds, added in one run for the add kind with a direct source, and otherwise
            // passed to opaque() one by one.
            if constexpr (Rule::kOpaqueIsSource)
                copyRun<N>(t, src, s, walked, f);
            else if constexpr (requires { Rule::kAddRun; } && Src::kDirect)
                addRun<N>(t + walked * N, s + walked * N, f, rule.b);
            else
                for (int64_t i = walked; i < walked + f; ++i)
                    storePixel<N>(t + i * N, rule.opaque(loadPixel<N>(t + i * N), src.get(s, i)));
            // Comes after the run is drawn, since the run starts at walked.
            walked += f;
        } while (walked < width);
    }
}

// Chooses between the list's two forms: the kinds that treat all visible pixels alike use the
// copy-run table, the others walk the rows because they need the stored mask bytes.
template <int N, class Src, class Rule>
void spanRows(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, const Src& src,
              const SpanList& spans, const Rule& rule)
{
    // The test is for the member's existence. The rule is not passed on, as a plain copy needs
    // neither blender nor mask.
    if constexpr (requires { Rule::kPartialIsSource; })
        copyRunRows<N>(target, targetPitch, x, y, src, spans);
    else
        ruleSpanRows<N>(target, targetPitch, x, y, src, spans, rule);
}

// Joins an operation with the format's arithmetic. Extra values, such as a colour and an opacity,
// are placed in the rule behind the blender, in the order given.
template <int N, template <class> class Rule, bool kByteForm = false, class Src, class... Extra>
void maskKind(const MaskArea& area, const PixelFormat& format, const Src& src, Extra... extra)
{
    // withBlender() calls back with a blender fitted to the format. The choice is made once a
    // call, so the pixel loop contains no test of the format.
    withBlender<N, kByteForm>(
        format,
        [&](auto blender) {
            // The lambda is generic, so maskRows() is compiled separately for each blender type,
            // which is what allows its checks with is_same_v.
            maskRows<N>(area, src, Rule<decltype(blender)>{blender, extra...});
        });
}

// The span-list counterpart of maskKind(). It takes no source offset and no size, because the list
// describes the whole mask image.
template <int N, template <class> class Rule, class Src, class... Extra>
void spanKind(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x, int32_t y,
              const SpanList& spans, const Src& src, Extra... extra)
{
    // The false here means the byte form is not asked for, whereas the alpha fills through a mask
    // buffer do ask for it.
    withBlender<N, false>(format,
                          [&](auto blender)
                          {
                              spanRows<N>(target, targetPitch, x, y, src, spans,
                                          Rule<decltype(blender)>{blender, extra...});
                          });
}

// Copies a plain rectangle. A 640 by 480 image at four bytes with pitch 2560 on both sides goes as
// one move of 1228800 bytes. If a row were narrower than the pitch, that single move would
// overwrite the target's pixels beside it, hence the test that width and pitch agree.
template <int N, class Src>
void copyRows(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, const Src& src,
              int32_t sourceX, int32_t sourceY, int32_t width, int32_t height)
{
    // Whole rows that follow one another in memory on both sides (a full-screen copy) are one
    // block move.
    if constexpr (Src::kDirect)
        if (x == 0 && sourceX == 0 && height > 1 && targetPitch == src.pitch &&
            int64_t(width) * N == targetPitch)
            return copyBytes(target + int64_t(y) * targetPitch, src.at(0, sourceY),
                             size_t(height) * size_t(targetPitch));
    // Tried before the row loop for 16 and 32 bits; false means that nothing else has drawn the
    // area yet and the loop has to.
    if constexpr (std::is_same_v<Src, PaletteSource<N>> && N != 3)
        if (lookupPaletteRows(target + pixelOffset(targetPitch, x, y, N), targetPitch, N,
                              src.at(sourceX, sourceY), src.pitch, *src.palette, width, height))
            return;
    // sourceX is already inside the row pointer, so the run starts at 0 on both sides. A height of
    // 0 or less copies nothing.
    for (int32_t j = 0; j < height; ++j)
        copyRun<N>(target + pixelOffset(targetPitch, x, int64_t(y) + j, N), src,
                   src.at(sourceX, int64_t(sourceY) + j), 0, width);
}

// Fills a rectangle with a repeated source. Neither side of the source may be 0: a stretch would
// then have no length and the inner loop would not advance.
template <int N, class Src>
void tiledRows(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, const Src& src,
               int32_t sourceWidth, int32_t sourceHeight, int32_t sourceX, int32_t sourceY,
               int32_t width, int32_t height)
{
    // Every target row starts in the same source column, so it is wrapped once: sourceX 20 in a
    // tile 16 wide gives 4.
    const int32_t c0 = wrapIntoTile(sourceX, sourceWidth);
    // The row is wrapped once as well and then counted up, which avoids a division for each row.
    int32_t r = wrapIntoTile(sourceY, sourceHeight);
    for (int32_t j = 0; j < height; ++j)
    {
        uint8_t* t = target + pixelOffset(targetPitch, x, int64_t(y) + j, N);
        const uint8_t* row = src.at(0, r);
        int32_t c = c0;
        // The loop has no step of its own, as the stretches differ in length. From column 4 of a
        // tile 16 wide, 30 pixels are drawn as 12, 16 and 2.
        for (int32_t i = 0; i < width;)
        {
            // Whole stretches of the source row at a time.
            const int32_t run = std::min(width - i, sourceWidth - c);
            // Both pointers are shifted to the start of the stretch. The palette form passes row +
            // c because its source has one byte a pixel, then copies from 0.
            if constexpr (Src::kDirect)
                std::memcpy(t + int64_t(i) * N, row + int64_t(c) * N, size_t(run) * N);
            else
                copyRun<N>(t + int64_t(i) * N, src, row + c, 0, run);
            i += run;
            // Only the first stretch can start inside the tile; the following ones begin at its
            // left edge.
            c = 0;
        }
        // r stays below sourceHeight at the top of the loop, so the row pointer never leaves the
        // source.
        if (++r == sourceHeight)
            r = 0;
    }
}

// Turns an image by going through its source pixels and storing each where it lands, rather than
// asking for each target pixel where it came from. Several source pixels may therefore land on one
// target pixel, and the later one stays.
template <int N, class Src>
void rotatedPixels(uint8_t* target, int32_t targetPitch, const Src& src, int32_t sourceWidth,
                   int32_t sourceHeight, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                   int32_t maskY, int32_t centreX, int32_t centreY, int32_t angle, const Rect& clip)
{
    // stepRotated() does the geometry and calls back with the source pixel (i, j) and its turned
    // place (px, py); masking, clipping and storing are done here.
    stepRotated(sourceWidth, sourceHeight, centreX, centreY, angle,
                [&](int32_t i, int32_t j, double px, double py)
                {
                    // Tested first, so transparent pixels cost no rounding and no source read. The
                    // mask follows the unturned image, offset by maskX and maskY, and only its
                    // zeros matter.
                    if (mask[(int64_t(maskY) + j) * maskPitch + maskX + i] == 0)
                        return;
                    // Adding a half before the cut to an integer rounds to the nearest pixel: 10.6
                    // becomes 11.
                    const int64_t tx = int64_t(px + 0.5);
                    const int64_t ty = int64_t(py + 0.5);
                    // The row without rounding, 10 for a py of 10.6. It differs from ty just when
                    // rounding moved the pixel down a row.
                    const int64_t ty0 = int64_t(py);
                    // The right and bottom edges are inside the clip, so it must not reach past
                    // the last valid column and row of the target.
                    if (tx < clip.left || tx > clip.right || ty < clip.top || ty > clip.bottom)
                        return;
                    const uint32_t value = src.get(src.at(0, j), i);
                    storePixel<N>(target + pixelOffset(targetPitch, tx, ty, N), value);
                    // A pixel lying between two rows is stored in both, which covers gaps that one
                    // store for each source pixel would leave after turning. The column and ty
                    // have passed the clip already, so only the upper row needs a test against the
                    // top.
                    if (ty0 != ty && ty0 >= clip.top)
                        storePixel<N>(target + pixelOffset(targetPitch, tx, ty0, N), value);
                });
}

// Reads one pixel from an endlessly repeated image. Both coordinates are wrapped first, so any
// position is accepted, but the width and height must not be 0.
template <int N>
uint32_t fetchWrapped(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                      int32_t px, int32_t py)
{
    return loadPixel<N>(pixels +
                        pixelOffset(pitch, wrapIntoTile(px, width), wrapIntoTile(py, height), N));
}

} // namespace

// The format goes unread: source pixels are taken to be in the target's layout, and their bytes
// are moved as they are. The parameter keeps the argument list in step with the other kernels.
void blitCopy16(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/, int32_t x,
                int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                int32_t sourceY, int32_t width, int32_t height)
{
    copyRows<2>(target, targetPitch, x, y, DirectSource<2>{source, sourcePitch}, sourceX, sourceY,
                width, height);
}

// A row of 640 pixels is 1920 bytes here; when the pitch is padded beyond that, the rows are
// copied one by one.
void blitCopy24(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/, int32_t x,
                int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                int32_t sourceY, int32_t width, int32_t height)
{
    copyRows<3>(target, targetPitch, x, y, DirectSource<3>{source, sourcePitch}, sourceX, sourceY,
                width, height);
}

void blitCopy32(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/, int32_t x,
                int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                int32_t sourceY, int32_t width, int32_t height)
{
    copyRows<4>(target, targetPitch, x, y, DirectSource<4>{source, sourcePitch}, sourceX, sourceY,
                width, height);
}

// Colours come from the palette's 16-bit table, which must have been filled for this target. The
// rectangle is offered to lookupPaletteRows() first.
void blitCopyPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/, int32_t x,
                   int32_t y, const uint8_t* source, int32_t sourcePitch,
                   const PaletteBlock& palette, int32_t sourceX, int32_t sourceY, int32_t width,
                   int32_t height)
{
    copyRows<2>(target, targetPitch, x, y, PaletteSource<2>{source, sourcePitch, &palette}, sourceX,
                sourceY, width, height);
}

// The palette helper is left out at three bytes a pixel, so each row goes through copyRun(), which
// looks up and stores pixel by pixel.
void blitCopyPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/, int32_t x,
                   int32_t y, const uint8_t* source, int32_t sourcePitch,
                   const PaletteBlock& palette, int32_t sourceX, int32_t sourceY, int32_t width,
                   int32_t height)
{
    copyRows<3>(target, targetPitch, x, y, PaletteSource<3>{source, sourcePitch, &palette}, sourceX,
                sourceY, width, height);
}

// As at 16 bits the helper gets the first try, with the general palette table in place of the
// 16-bit one.
void blitCopyPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/, int32_t x,
                   int32_t y, const uint8_t* source, int32_t sourcePitch,
                   const PaletteBlock& palette, int32_t sourceX, int32_t sourceY, int32_t width,
                   int32_t height)
{
    copyRows<4>(target, targetPitch, x, y, PaletteSource<4>{source, sourcePitch, &palette}, sourceX,
                sourceY, width, height);
}

// Goes through withBlender() only because all rules are built that way; the rule itself selects
// between source and target and does no arithmetic.
void blitMasked16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                  int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                  int32_t maskY, int32_t width, int32_t height)
{
    maskKind<2, MaskedRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                     maskX, maskY, width, height},
                            format, DirectSource<2>{source, sourcePitch});
}

void blitMasked24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                  int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                  int32_t maskY, int32_t width, int32_t height)
{
    maskKind<3, MaskedRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                     maskX, maskY, width, height},
                            format, DirectSource<3>{source, sourcePitch});
}

// A direct copy has no sse() form. Opaque groups are moved as 32-byte runs and mixed groups go
// through the scalar selection.
void blitMasked32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                  int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                  int32_t maskY, int32_t width, int32_t height)
{
    maskKind<4, MaskedRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                     maskX, maskY, width, height},
                            format, DirectSource<4>{source, sourcePitch});
}

// Combines two images into a third place: the source where the mask is not 0, the backdrop
// elsewhere. The target is never read and every pixel of the area is written. There are no
// offsets, so all four pointers must already stand on their first pixel.
void blitMaskedOver32(uint8_t* target, int32_t targetPitch, const uint8_t* backdrop,
                      int32_t backdropPitch, const uint8_t* source, int32_t sourcePitch,
                      const uint8_t* mask, int32_t maskPitch, int32_t width, int32_t height)
{
    for (int32_t j = 0; j < height; ++j)
    {
        uint8_t* t = target + int64_t(j) * targetPitch;
        const uint8_t* b = backdrop + int64_t(j) * backdropPitch;
        const uint8_t* s = source + int64_t(j) * sourcePitch;
        const uint8_t* m = mask + int64_t(j) * maskPitch;
        // Declared outside the vector loop, so the scalar loop can carry on from where that stops.
        int32_t i = 0;
#if defined(__SSE2__)
        // Four pixels a step, chosen without branches: the mask's edges are anywhere.
        const __m128i zero = _mm_setzero_si128();
        // Needs four whole pixels, which also keeps the four-byte read inside the mask row.
        for (; i + 4 <= width; i += 4)
        {
            int32_t four;
            std::memcpy(&four, m + i, 4);
            // Two rounds of interleaving with zero widen each mask byte to a 32-bit lane, the
            // width of a pixel.
            const __m128i lanes =
                _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
            // Mask bytes 0, 255, 7 and 0 give lanes of all ones, zero, zero and all ones. The
            // value of a byte that is not 0 makes no difference.
            const __m128i clear = _mm_cmpeq_epi32(lanes, zero);
            const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i * 4));
            const __m128i over = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
            // The backdrop is kept where clear is set and the source where it is not. Each bit
            // comes from exactly one of the two, so the OR cannot mix colours.
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(t + i * 4),
                _mm_or_si128(_mm_and_si128(clear, back), _mm_andnot_si128(clear, over)));
        }
#endif
        // The last pixels of the row, or all of them without SSE2. The mask picks the row pointer,
        // and the pixel is read from that row alone.
        for (; i < width; ++i)
            storePixel<4>(t + i * 4, loadPixel<4>((m[i] ? s : b) + i * 4));
    }
}

// Opaque groups use the palette lookup of copyRun(), while in mixed groups every index is looked
// up, even those the mask then discards.
void blitMaskedPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch,
                     const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                     const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                     int32_t width, int32_t height)
{
    maskKind<2, MaskedRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                     maskX, maskY, width, height},
                            format, PaletteSource<2>{source, sourcePitch, &palette});
}

void blitMaskedPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch,
                     const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                     const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                     int32_t width, int32_t height)
{
    maskKind<3, MaskedRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                     maskX, maskY, width, height},
                            format, PaletteSource<3>{source, sourcePitch, &palette});
}

void blitMaskedPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch,
                     const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                     const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                     int32_t width, int32_t height)
{
    maskKind<4, MaskedRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                     maskX, maskY, width, height},
                            format, PaletteSource<4>{source, sourcePitch, &palette});
}

// The colour is brought to the target's depth once, before the loop. NoSource stands in for the
// image, so sourceX and sourceY only shift the mask.
void blitMaskFill16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                    int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                    uint32_t colour)
{
    maskKind<2, MaskFillRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                       maskX, maskY, width, height},
                              format, NoSource{}, depthColour<2>(colour));
}

void blitMaskFill24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                    int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                    uint32_t colour)
{
    maskKind<3, MaskFillRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                       maskX, maskY, width, height},
                              format, NoSource{}, depthColour<3>(colour));
}

void blitMaskFill32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                    int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                    uint32_t colour)
{
    maskKind<4, MaskFillRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                       maskX, maskY, width, height},
                              format, NoSource{}, depthColour<4>(colour));
}

// The third template argument asks withBlender() for the byte form, which the span-list version of
// this fill does not do.
void blitAlphaFill16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                     int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                     uint32_t colour)
{
    maskKind<2, AlphaFillRule, true>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask,
                                              maskPitch, maskX, maskY, width, height},
                                     format, NoSource{}, depthColour<2>(colour));
}

void blitAlphaFill24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                     int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                     uint32_t colour)
{
    maskKind<3, AlphaFillRule, true>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask,
                                              maskPitch, maskX, maskY, width, height},
                                     format, NoSource{}, depthColour<3>(colour));
}

void blitAlphaFill32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                     int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width, int32_t height,
                     uint32_t colour)
{
    maskKind<4, AlphaFillRule, true>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask,
                                              maskPitch, maskX, maskY, width, height},
                                     format, NoSource{}, depthColour<4>(colour));
}

// The opacity is given as a signed number and meant for 0 to 255; at 0 each weight is 0 and the
// target is left as it was.
void blitAlphaFillFade16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                         int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width,
                         int32_t height, uint32_t colour, int32_t opacity)
{
    // Full opacity is not the same as a fade of 255: the scaled weight of an opaque pixel would be
    // 254 and the colour would never be reached in full.
    if (opacity == 255)
        return blitAlphaFill16(target, targetPitch, format, x, y, sourceX, sourceY, mask, maskPitch,
                               maskX, maskY, width, height, colour);
    // colour and opacity are passed in the order in which AlphaFillFadeRule declares them; both
    // are unsigned integers, so a swap would compile.
    maskKind<2, AlphaFillFadeRule, true>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask,
                                                  maskPitch, maskX, maskY, width, height},
                                         format, NoSource{}, depthColour<2>(colour),
                                         uint32_t(opacity));
}

void blitAlphaFillFade24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                         int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width,
                         int32_t height, uint32_t colour, int32_t opacity)
{
    // The test stands in each depth's kernel and calls the unfaded kernel of the same depth, so
    // the result does not depend on which way it was entered.
    if (opacity == 255)
        return blitAlphaFill24(target, targetPitch, format, x, y, sourceX, sourceY, mask, maskPitch,
                               maskX, maskY, width, height, colour);
    maskKind<3, AlphaFillFadeRule, true>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask,
                                                  maskPitch, maskX, maskY, width, height},
                                         format, NoSource{}, depthColour<3>(colour),
                                         uint32_t(opacity));
}

void blitAlphaFillFade32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, int32_t sourceX, int32_t sourceY, const uint8_t* mask,
                         int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t width,
                         int32_t height, uint32_t colour, int32_t opacity)
{
    if (opacity == 255)
        return blitAlphaFill32(target, targetPitch, format, x, y, sourceX, sourceY, mask, maskPitch,
                               maskX, maskY, width, height, colour);
    maskKind<4, AlphaFillFadeRule, true>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask,
                                                  maskPitch, maskX, maskY, width, height},
                                         format, NoSource{}, depthColour<4>(colour),
                                         uint32_t(opacity));
}

// Takes no format and reads the global currentPixelFormat at the time of the call, so that pointer
// must be set and must describe the target. The zeros in the area are the source position, which
// leaves maskX and maskY as plain mask coordinates.
void blitAlphaFill5_16(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, int32_t maskX,
                       int32_t maskY, const uint8_t* mask, int32_t maskPitch, int32_t width,
                       int32_t height, uint32_t colour)
{
    maskKind<2, AlphaFill5Rule, true>(
        MaskArea{target, targetPitch, x, y, 0, 0, mask, maskPitch, maskX, maskY, width, height},
        *currentPixelFormat, NoSource{}, depthColour<2>(colour));
}

void blitAlphaFill5_24(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, int32_t maskX,
                       int32_t maskY, const uint8_t* mask, int32_t maskPitch, int32_t width,
                       int32_t height, uint32_t colour)
{
    maskKind<3, AlphaFill5Rule, true>(
        MaskArea{target, targetPitch, x, y, 0, 0, mask, maskPitch, maskX, maskY, width, height},
        *currentPixelFormat, NoSource{}, depthColour<3>(colour));
}

// The colour still has to be reduced for the depth, as the kernel is chosen by the caller and not
// checked against the global format.
void blitAlphaFill5_32(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, int32_t maskX,
                       int32_t maskY, const uint8_t* mask, int32_t maskPitch, int32_t width,
                       int32_t height, uint32_t colour)
{
    maskKind<4, AlphaFill5Rule, true>(
        MaskArea{target, targetPitch, x, y, 0, 0, mask, maskPitch, maskX, maskY, width, height},
        *currentPixelFormat, NoSource{}, depthColour<4>(colour));
}

// Sixteen-bit blends have no sse() path here; the vector form is compiled only for four-byte
// pixels, so the groups run through BlendRule::pixel().
void blitBlend16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                 int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t width, int32_t height)
{
    maskKind<2, BlendRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                    maskX, maskY, width, height},
                           format, DirectSource<2>{source, sourcePitch});
}

void blitBlend24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                 int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t width, int32_t height)
{
    maskKind<3, BlendRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                    maskX, maskY, width, height},
                           format, DirectSource<3>{source, sourcePitch});
}

// Uses the vector path when the format gets the whole-byte blender. Other 32-bit layouts are drawn
// by the scalar rule.
void blitBlend32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                 int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t width, int32_t height)
{
    maskKind<4, BlendRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                    maskX, maskY, width, height},
                           format, DirectSource<4>{source, sourcePitch});
}

// The weight is applied to the looked-up colour. Blending the indices would give unrelated palette
// entries.
void blitBlendPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                    const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                    int32_t width, int32_t height)
{
    maskKind<2, BlendRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                    maskX, maskY, width, height},
                           format, PaletteSource<2>{source, sourcePitch, &palette});
}

void blitBlendPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                    const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                    int32_t width, int32_t height)
{
    maskKind<3, BlendRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                    maskX, maskY, width, height},
                           format, PaletteSource<3>{source, sourcePitch, &palette});
}

// Even at 32 bits a palette source takes the scalar path, as the vector path loads source pixels
// straight from memory.
void blitBlendPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                    const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                    int32_t width, int32_t height)
{
    maskKind<4, BlendRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                    maskX, maskY, width, height},
                           format, PaletteSource<4>{source, sourcePitch, &palette});
}

// Opaque groups are copied without a read of the target, so an image with large solid areas costs
// little more than a masked copy.
void blitAlpha16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                 int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t width, int32_t height)
{
    maskKind<2, AlphaRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                    maskX, maskY, width, height},
                           format, DirectSource<2>{source, sourcePitch});
}

void blitAlpha24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                 int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t width, int32_t height)
{
    maskKind<3, AlphaRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                    maskX, maskY, width, height},
                           format, DirectSource<3>{source, sourcePitch});
}

// The test for an opaque group comes before the vector blend, so AlphaRule::sse() sees only groups
// with at least one mask byte below 255.
void blitAlpha32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                 int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                 int32_t maskY, int32_t width, int32_t height)
{
    maskKind<4, AlphaRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                    maskX, maskY, width, height},
                           format, DirectSource<4>{source, sourcePitch});
}

// Solid groups become palette copies, eight lookups at a time; the others look up each pixel and
// blend it.
void blitAlphaPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                    const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                    int32_t width, int32_t height)
{
    maskKind<2, AlphaRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                    maskX, maskY, width, height},
                           format, PaletteSource<2>{source, sourcePitch, &palette});
}

void blitAlphaPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                    const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                    int32_t width, int32_t height)
{
    maskKind<3, AlphaRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                    maskX, maskY, width, height},
                           format, PaletteSource<3>{source, sourcePitch, &palette});
}

void blitAlphaPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                    const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                    int32_t width, int32_t height)
{
    maskKind<4, AlphaRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                    maskX, maskY, width, height},
                           format, PaletteSource<4>{source, sourcePitch, &palette});
}

// Differs from the plain alpha kernel in every visible pixel, since below full opacity even mask
// bytes of 255 have to be mixed with the target.
void blitAlphaFade16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                     int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                     int32_t maskY, int32_t width, int32_t height, int32_t opacity)
{
    // Besides giving exact copies, the unfaded kernel regains the block moves that the fading rule
    // cannot use.
    if (opacity == 255)
        return blitAlpha16(target, targetPitch, format, x, y, source, sourcePitch, sourceX, sourceY,
                           mask, maskPitch, maskX, maskY, width, height);
    maskKind<2, AlphaFadeRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask,
                                        maskPitch, maskX, maskY, width, height},
                               format, DirectSource<2>{source, sourcePitch}, uint32_t(opacity));
}

void blitAlphaFade24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                     int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                     int32_t maskY, int32_t width, int32_t height, int32_t opacity)
{
    if (opacity == 255)
        return blitAlpha24(target, targetPitch, format, x, y, source, sourcePitch, sourceX, sourceY,
                           mask, maskPitch, maskX, maskY, width, height);
    maskKind<3, AlphaFadeRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask,
                                        maskPitch, maskX, maskY, width, height},
                               format, DirectSource<3>{source, sourcePitch}, uint32_t(opacity));
}

// AlphaFadeRule has no sse() member, so this runs through the scalar rule even for the whole-byte
// layout.
void blitAlphaFade32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                     int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                     int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                     int32_t maskY, int32_t width, int32_t height, int32_t opacity)
{
    if (opacity == 255)
        return blitAlpha32(target, targetPitch, format, x, y, source, sourcePitch, sourceX, sourceY,
                           mask, maskPitch, maskX, maskY, width, height);
    maskKind<4, AlphaFadeRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask,
                                        maskPitch, maskX, maskY, width, height},
                               format, DirectSource<4>{source, sourcePitch}, uint32_t(opacity));
}

// The opacity acts on the mask weights, so one converted palette serves all opacities and need not
// be rebuilt for a fade.
void blitAlphaFadePal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                        int32_t y, const uint8_t* source, int32_t sourcePitch,
                        const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                        const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                        int32_t width, int32_t height, int32_t opacity)
{
    if (opacity == 255)
        return blitAlphaPal16(target, targetPitch, format, x, y, source, sourcePitch, palette,
                              sourceX, sourceY, mask, maskPitch, maskX, maskY, width, height);
    maskKind<2, AlphaFadeRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask,
                                        maskPitch, maskX, maskY, width, height},
                               format, PaletteSource<2>{source, sourcePitch, &palette},
                               uint32_t(opacity));
}

void blitAlphaFadePal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                        int32_t y, const uint8_t* source, int32_t sourcePitch,
                        const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                        const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                        int32_t width, int32_t height, int32_t opacity)
{
    if (opacity == 255)
        return blitAlphaPal24(target, targetPitch, format, x, y, source, sourcePitch, palette,
                              sourceX, sourceY, mask, maskPitch, maskX, maskY, width, height);
    maskKind<3, AlphaFadeRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask,
                                        maskPitch, maskX, maskY, width, height},
                               format, PaletteSource<3>{source, sourcePitch, &palette},
                               uint32_t(opacity));
}

void blitAlphaFadePal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                        int32_t y, const uint8_t* source, int32_t sourcePitch,
                        const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                        const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                        int32_t width, int32_t height, int32_t opacity)
{
    // The palette is passed on with the unchanged arguments, and the unfaded kernel builds its own
    // PaletteSource.
    if (opacity == 255)
        return blitAlphaPal32(target, targetPitch, format, x, y, source, sourcePitch, palette,
                              sourceX, sourceY, mask, maskPitch, maskX, maskY, width, height);
    maskKind<4, AlphaFadeRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask,
                                        maskPitch, maskX, maskY, width, height},
                               format, PaletteSource<4>{source, sourcePitch, &palette},
                               uint32_t(opacity));
}

// Solid stretches reach the vector loop of addRun() when the format's three channel masks are
// contiguous; otherwise the same sums are made pixel by pixel.
void blitAdd16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
               int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
               int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
               int32_t maskY, int32_t width, int32_t height)
{
    maskKind<2, AddRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                  maskX, maskY, width, height},
                         format, DirectSource<2>{source, sourcePitch});
}

// Solid stretches go to addRun() here too, but it has no three-byte vector form, so its scalar
// loop does the work.
void blitAdd24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
               int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
               int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
               int32_t maskY, int32_t width, int32_t height)
{
    maskKind<3, AddRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                  maskX, maskY, width, height},
                         format, DirectSource<3>{source, sourcePitch});
}

// Two vector paths meet here: solid stretches go through addRun(), and mixed groups through
// AddRule::sse(), which puts the old pixel back where the mask is 0.
void blitAdd32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
               int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
               int32_t sourceY, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
               int32_t maskY, int32_t width, int32_t height)
{
    maskKind<4, AddRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                  maskX, maskY, width, height},
                         format, DirectSource<4>{source, sourcePitch});
}

// The source is not direct, so addRun() is not used, and solid groups go through AddRule::pixel()
// like mixed ones.
void blitAddPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch,
                  const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                  const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                  int32_t width, int32_t height)
{
    maskKind<2, AddRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                  maskX, maskY, width, height},
                         format, PaletteSource<2>{source, sourcePitch, &palette});
}

void blitAddPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch,
                  const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                  const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                  int32_t width, int32_t height)
{
    maskKind<3, AddRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                  maskX, maskY, width, height},
                         format, PaletteSource<3>{source, sourcePitch, &palette});
}

void blitAddPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                  int32_t y, const uint8_t* source, int32_t sourcePitch,
                  const PaletteBlock& palette, int32_t sourceX, int32_t sourceY,
                  const uint8_t* mask, int32_t maskPitch, int32_t maskX, int32_t maskY,
                  int32_t width, int32_t height)
{
    maskKind<4, AddRule>(MaskArea{target, targetPitch, x, y, sourceX, sourceY, mask, maskPitch,
                                  maskX, maskY, width, height},
                         format, PaletteSource<4>{source, sourcePitch, &palette});
}

// Draws from the list's copy-run table and not from its rows, so the mask bytes of partial pixels
// are not read and those pixels are copied whole.
void blitMaskedSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    spanKind<2, MaskedRule>(target, targetPitch, format, x, y, spans,
                            DirectSource<2>{source, sourcePitch});
}

void blitMaskedSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    spanKind<3, MaskedRule>(target, targetPitch, format, x, y, spans,
                            DirectSource<3>{source, sourcePitch});
}

// At this depth a run of 8 pixels is already 32 bytes, which is where copyDirectRuns() begins to
// use its wide moves.
void blitMaskedSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    spanKind<4, MaskedRule>(target, targetPitch, format, x, y, spans,
                            DirectSource<4>{source, sourcePitch});
}

// The table of runs is offered to lookupPaletteCopyRuns() first; each run is looked up by
// copyRun() when that declines.
void blitMaskedPalSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                          const PaletteBlock& palette, const SpanList& spans)
{
    spanKind<2, MaskedRule>(target, targetPitch, format, x, y, spans,
                            PaletteSource<2>{source, sourcePitch, &palette});
}

// Has no helper at this depth, so each run in the table is looked up one pixel at a time.
void blitMaskedPalSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                          const PaletteBlock& palette, const SpanList& spans)
{
    spanKind<3, MaskedRule>(target, targetPitch, format, x, y, spans,
                            PaletteSource<3>{source, sourcePitch, &palette});
}

void blitMaskedPalSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                          const PaletteBlock& palette, const SpanList& spans)
{
    spanKind<4, MaskedRule>(target, targetPitch, format, x, y, spans,
                            PaletteSource<4>{source, sourcePitch, &palette});
}

// Walks the rows and not the copy-run table, since MaskFillRule lacks the member that selects it.
// Partial and opaque pixels end up with the same colour.
void blitMaskFillSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const SpanList& spans, uint32_t colour)
{
    spanKind<2, MaskFillRule>(target, targetPitch, format, x, y, spans, NoSource{},
                              depthColour<2>(colour));
}

void blitMaskFillSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const SpanList& spans, uint32_t colour)
{
    spanKind<3, MaskFillRule>(target, targetPitch, format, x, y, spans, NoSource{},
                              depthColour<3>(colour));
}

void blitMaskFillSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const SpanList& spans, uint32_t colour)
{
    spanKind<4, MaskFillRule>(target, targetPitch, format, x, y, spans, NoSource{},
                              depthColour<4>(colour));
}

// Partial pixels are blended by their stored mask byte, while the opaque runs call put() for each
// pixel and skip the tests that pixel() makes.
void blitAlphaFillSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const SpanList& spans, uint32_t colour)
{
    spanKind<2, AlphaFillRule>(target, targetPitch, format, x, y, spans, NoSource{},
                               depthColour<2>(colour));
}

void blitAlphaFillSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const SpanList& spans, uint32_t colour)
{
    spanKind<3, AlphaFillRule>(target, targetPitch, format, x, y, spans, NoSource{},
                               depthColour<3>(colour));
}

void blitAlphaFillSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const SpanList& spans, uint32_t colour)
{
    spanKind<4, AlphaFillRule>(target, targetPitch, format, x, y, spans, NoSource{},
                               depthColour<4>(colour));
}

// Below full opacity the opaque runs are blended as well, with the opacity itself as their weight.
void blitAlphaFillFadeSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                              int32_t x, int32_t y, const SpanList& spans, uint32_t colour,
                              int32_t opacity)
{
    // Handing over at 255 makes opaque runs take the colour through put() and not through a blend
    // of weight 255.
    if (opacity == 255)
        return blitAlphaFillSpans16(target, targetPitch, format, x, y, spans, colour);
    spanKind<2, AlphaFillFadeRule>(target, targetPitch, format, x, y, spans, NoSource{},
                                   depthColour<2>(colour), uint32_t(opacity));
}

void blitAlphaFillFadeSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                              int32_t x, int32_t y, const SpanList& spans, uint32_t colour,
                              int32_t opacity)
{
    if (opacity == 255)
        return blitAlphaFillSpans24(target, targetPitch, format, x, y, spans, colour);
    spanKind<3, AlphaFillFadeRule>(target, targetPitch, format, x, y, spans, NoSource{},
                                   depthColour<3>(colour), uint32_t(opacity));
}

void blitAlphaFillFadeSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                              int32_t x, int32_t y, const SpanList& spans, uint32_t colour,
                              int32_t opacity)
{
    if (opacity == 255)
        return blitAlphaFillSpans32(target, targetPitch, format, x, y, spans, colour);
    spanKind<4, AlphaFillFadeRule>(target, targetPitch, format, x, y, spans, NoSource{},
                                   depthColour<4>(colour), uint32_t(opacity));
}

// The opaque runs are neither copied nor added in bulk; each pixel is blended at weight 255, as
// the mask-buffer version does.
void blitBlendSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    spanKind<2, BlendRule>(target, targetPitch, format, x, y, spans,
                           DirectSource<2>{source, sourcePitch});
}

void blitBlendSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    spanKind<3, BlendRule>(target, targetPitch, format, x, y, spans,
                           DirectSource<3>{source, sourcePitch});
}

void blitBlendSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    spanKind<4, BlendRule>(target, targetPitch, format, x, y, spans,
                           DirectSource<4>{source, sourcePitch});
}

// One index is read for each visible pixel; skipped pixels cost no lookup, unlike mixed groups in
// the mask-buffer loop.
void blitBlendPalSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const uint8_t* source, int32_t sourcePitch,
                         const PaletteBlock& palette, const SpanList& spans)
{
    spanKind<2, BlendRule>(target, targetPitch, format, x, y, spans,
                           PaletteSource<2>{source, sourcePitch, &palette});
}

void blitBlendPalSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const uint8_t* source, int32_t sourcePitch,
                         const PaletteBlock& palette, const SpanList& spans)
{
    spanKind<3, BlendRule>(target, targetPitch, format, x, y, spans,
                           PaletteSource<3>{source, sourcePitch, &palette});
}

void blitBlendPalSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const uint8_t* source, int32_t sourcePitch,
                         const PaletteBlock& palette, const SpanList& spans)
{
    spanKind<4, BlendRule>(target, targetPitch, format, x, y, spans,
                           PaletteSource<4>{source, sourcePitch, &palette});
}

// The list already separates solid from soft pixels, so the runs are copied without looking at
// mask bytes and only the partial pixels read the target.
void blitAlphaSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    spanKind<2, AlphaRule>(target, targetPitch, format, x, y, spans,
                           DirectSource<2>{source, sourcePitch});
}

void blitAlphaSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    spanKind<3, AlphaRule>(target, targetPitch, format, x, y, spans,
                           DirectSource<3>{source, sourcePitch});
}

void blitAlphaSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                      int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    spanKind<4, AlphaRule>(target, targetPitch, format, x, y, spans,
                           DirectSource<4>{source, sourcePitch});
}

// Opaque runs are looked up in one go by copyRun(), and partial pixels one at a time before their
// blend.
void blitAlphaPalSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const uint8_t* source, int32_t sourcePitch,
                         const PaletteBlock& palette, const SpanList& spans)
{
    spanKind<2, AlphaRule>(target, targetPitch, format, x, y, spans,
                           PaletteSource<2>{source, sourcePitch, &palette});
}

void blitAlphaPalSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const uint8_t* source, int32_t sourcePitch,
                         const PaletteBlock& palette, const SpanList& spans)
{
    spanKind<3, AlphaRule>(target, targetPitch, format, x, y, spans,
                           PaletteSource<3>{source, sourcePitch, &palette});
}

void blitAlphaPalSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                         int32_t y, const uint8_t* source, int32_t sourcePitch,
                         const PaletteBlock& palette, const SpanList& spans)
{
    spanKind<4, AlphaRule>(target, targetPitch, format, x, y, spans,
                           PaletteSource<4>{source, sourcePitch, &palette});
}

// The opaque runs lose their block copy here, because a faded pixel needs the target's old value.
void blitAlphaFadeSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                          const SpanList& spans, int32_t opacity)
{
    // For the opaque runs this is the difference between a copy of the source row and a blend at
    // weight 255.
    if (opacity == 255)
        return blitAlphaSpans16(target, targetPitch, format, x, y, source, sourcePitch, spans);
    spanKind<2, AlphaFadeRule>(target, targetPitch, format, x, y, spans,
                               DirectSource<2>{source, sourcePitch}, uint32_t(opacity));
}

void blitAlphaFadeSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                          const SpanList& spans, int32_t opacity)
{
    if (opacity == 255)
        return blitAlphaSpans24(target, targetPitch, format, x, y, source, sourcePitch, spans);
    spanKind<3, AlphaFadeRule>(target, targetPitch, format, x, y, spans,
                               DirectSource<3>{source, sourcePitch}, uint32_t(opacity));
}

void blitAlphaFadeSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                          int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                          const SpanList& spans, int32_t opacity)
{
    if (opacity == 255)
        return blitAlphaSpans32(target, targetPitch, format, x, y, source, sourcePitch, spans);
    spanKind<4, AlphaFadeRule>(target, targetPitch, format, x, y, spans,
                               DirectSource<4>{source, sourcePitch}, uint32_t(opacity));
}

// Takes the same list as the unfaded drawing: partial mask bytes are scaled while the list is
// walked, so nothing in it is rewritten.
void blitAlphaFadePalSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                             int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                             const PaletteBlock& palette, const SpanList& spans, int32_t opacity)
{
    if (opacity == 255)
        return blitAlphaPalSpans16(target, targetPitch, format, x, y, source, sourcePitch, palette,
                                   spans);
    spanKind<2, AlphaFadeRule>(target, targetPitch, format, x, y, spans,
                               PaletteSource<2>{source, sourcePitch, &palette}, uint32_t(opacity));
}

void blitAlphaFadePalSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                             int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                             const PaletteBlock& palette, const SpanList& spans, int32_t opacity)
{
    if (opacity == 255)
        return blitAlphaPalSpans24(target, targetPitch, format, x, y, source, sourcePitch, palette,
                                   spans);
    spanKind<3, AlphaFadeRule>(target, targetPitch, format, x, y, spans,
                               PaletteSource<3>{source, sourcePitch, &palette}, uint32_t(opacity));
}

void blitAlphaFadePalSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                             int32_t x, int32_t y, const uint8_t* source, int32_t sourcePitch,
                             const PaletteBlock& palette, const SpanList& spans, int32_t opacity)
{
    if (opacity == 255)
        return blitAlphaPalSpans32(target, targetPitch, format, x, y, source, sourcePitch, palette,
                                   spans);
    spanKind<4, AlphaFadeRule>(target, targetPitch, format, x, y, spans,
                               PaletteSource<4>{source, sourcePitch, &palette}, uint32_t(opacity));
}

// Opaque runs go to addRun() at once, with the list's run length in place of the scan that
// maskRows() has to make.
void blitAddSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    spanKind<2, AddRule>(target, targetPitch, format, x, y, spans,
                         DirectSource<2>{source, sourcePitch});
}

void blitAddSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    spanKind<3, AddRule>(target, targetPitch, format, x, y, spans,
                         DirectSource<3>{source, sourcePitch});
}

void blitAddSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch, const SpanList& spans)
{
    spanKind<4, AddRule>(target, targetPitch, format, x, y, spans,
                         DirectSource<4>{source, sourcePitch});
}

// Opaque runs are added through AddRule::opaque(), one lookup and one sum for each pixel, since
// addRun() cannot read indices.
void blitAddPalSpans16(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const PaletteBlock& palette, const SpanList& spans)
{
    spanKind<2, AddRule>(target, targetPitch, format, x, y, spans,
                         PaletteSource<2>{source, sourcePitch, &palette});
}

void blitAddPalSpans24(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const PaletteBlock& palette, const SpanList& spans)
{
    spanKind<3, AddRule>(target, targetPitch, format, x, y, spans,
                         PaletteSource<3>{source, sourcePitch, &palette});
}

void blitAddPalSpans32(uint8_t* target, int32_t targetPitch, const PixelFormat& format, int32_t x,
                       int32_t y, const uint8_t* source, int32_t sourcePitch,
                       const PaletteBlock& palette, const SpanList& spans)
{
    spanKind<4, AddRule>(target, targetPitch, format, x, y, spans,
                         PaletteSource<4>{source, sourcePitch, &palette});
}

// Source pixels are moved unchanged, so the tile must have the target's depth and layout; the
// format is not consulted.
void blitTiled16(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                 int32_t sourceHeight, int32_t sourceX, int32_t sourceY, int32_t width,
                 int32_t height)
{
    tiledRows<2>(target, targetPitch, x, y, DirectSource<2>{source, sourcePitch}, sourceWidth,
                 sourceHeight, sourceX, sourceY, width, height);
}

void blitTiled24(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                 int32_t sourceHeight, int32_t sourceX, int32_t sourceY, int32_t width,
                 int32_t height)
{
    tiledRows<3>(target, targetPitch, x, y, DirectSource<3>{source, sourcePitch}, sourceWidth,
                 sourceHeight, sourceX, sourceY, width, height);
}

void blitTiled32(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/, int32_t x,
                 int32_t y, const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                 int32_t sourceHeight, int32_t sourceX, int32_t sourceY, int32_t width,
                 int32_t height)
{
    tiledRows<4>(target, targetPitch, x, y, DirectSource<4>{source, sourcePitch}, sourceWidth,
                 sourceHeight, sourceX, sourceY, width, height);
}

// Each stretch of the tile is looked up again every time it repeats, so the palette form costs its
// lookups for every target pixel.
void blitTiledPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceWidth, int32_t sourceHeight,
                    int32_t sourceX, int32_t sourceY, int32_t width, int32_t height)
{
    tiledRows<2>(target, targetPitch, x, y, PaletteSource<2>{source, sourcePitch, &palette},
                 sourceWidth, sourceHeight, sourceX, sourceY, width, height);
}

void blitTiledPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceWidth, int32_t sourceHeight,
                    int32_t sourceX, int32_t sourceY, int32_t width, int32_t height)
{
    tiledRows<3>(target, targetPitch, x, y, PaletteSource<3>{source, sourcePitch, &palette},
                 sourceWidth, sourceHeight, sourceX, sourceY, width, height);
}

void blitTiledPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/, int32_t x,
                    int32_t y, const uint8_t* source, int32_t sourcePitch,
                    const PaletteBlock& palette, int32_t sourceWidth, int32_t sourceHeight,
                    int32_t sourceX, int32_t sourceY, int32_t width, int32_t height)
{
    tiledRows<4>(target, targetPitch, x, y, PaletteSource<4>{source, sourcePitch, &palette},
                 sourceWidth, sourceHeight, sourceX, sourceY, width, height);
}

// Pixels are moved whole to their new place and not blended, so edges stay hard and the mask's
// partial values count as solid.
void blitRotated16(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/,
                   const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                   int32_t sourceHeight, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                   int32_t maskY, int32_t centreX, int32_t centreY, int32_t angle, const Rect& clip)
{
    rotatedPixels<2>(target, targetPitch, DirectSource<2>{source, sourcePitch}, sourceWidth,
                     sourceHeight, mask, maskPitch, maskX, maskY, centreX, centreY, angle, clip);
}

void blitRotated24(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/,
                   const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                   int32_t sourceHeight, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                   int32_t maskY, int32_t centreX, int32_t centreY, int32_t angle, const Rect& clip)
{
    rotatedPixels<3>(target, targetPitch, DirectSource<3>{source, sourcePitch}, sourceWidth,
                     sourceHeight, mask, maskPitch, maskX, maskY, centreX, centreY, angle, clip);
}

void blitRotated32(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/,
                   const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                   int32_t sourceHeight, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                   int32_t maskY, int32_t centreX, int32_t centreY, int32_t angle, const Rect& clip)
{
    rotatedPixels<4>(target, targetPitch, DirectSource<4>{source, sourcePitch}, sourceWidth,
                     sourceHeight, mask, maskPitch, maskX, maskY, centreX, centreY, angle, clip);
}

// The index is looked up only after the mask and clip tests have passed, once for each source
// pixel even when it is stored in two rows.
void blitRotatedPal16(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/,
                      const uint8_t* source, int32_t sourcePitch, const PaletteBlock& palette,
                      int32_t sourceWidth, int32_t sourceHeight, const uint8_t* mask,
                      int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t centreX,
                      int32_t centreY, int32_t angle, const Rect& clip)
{
    rotatedPixels<2>(target, targetPitch, PaletteSource<2>{source, sourcePitch, &palette},
                     sourceWidth, sourceHeight, mask, maskPitch, maskX, maskY, centreX, centreY,
                     angle, clip);
}

void blitRotatedPal24(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/,
                      const uint8_t* source, int32_t sourcePitch, const PaletteBlock& palette,
                      int32_t sourceWidth, int32_t sourceHeight, const uint8_t* mask,
                      int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t centreX,
                      int32_t centreY, int32_t angle, const Rect& clip)
{
    rotatedPixels<3>(target, targetPitch, PaletteSource<3>{source, sourcePitch, &palette},
                     sourceWidth, sourceHeight, mask, maskPitch, maskX, maskY, centreX, centreY,
                     angle, clip);
}

void blitRotatedPal32(uint8_t* target, int32_t targetPitch, const PixelFormat& /*format*/,
                      const uint8_t* source, int32_t sourcePitch, const PaletteBlock& palette,
                      int32_t sourceWidth, int32_t sourceHeight, const uint8_t* mask,
                      int32_t maskPitch, int32_t maskX, int32_t maskY, int32_t centreX,
                      int32_t centreY, int32_t angle, const Rect& clip)
{
    rotatedPixels<4>(target, targetPitch, PaletteSource<4>{source, sourcePitch, &palette},
                     sourceWidth, sourceHeight, mask, maskPitch, maskX, maskY, centreX, centreY,
                     angle, clip);
}

// The value is returned in the target's raw layout, not split into channels.
uint32_t fetchPixelWrapped24(const uint8_t* pixels, int32_t pitch, const PixelFormat& /*format*/,
                             int32_t width, int32_t height, int32_t px, int32_t py)
{
    return fetchWrapped<3>(pixels, pitch, width, height, px, py);
}

uint32_t fetchPixelWrapped32(const uint8_t* pixels, int32_t pitch, const PixelFormat& /*format*/,
                             int32_t width, int32_t height, int32_t px, int32_t py)
{
    return fetchWrapped<4>(pixels, pitch, width, height, px, py);
}

// Turns the outline of the image and not its pixels: the four corners are rotated about the centre
// and the area between them is left to drawTexturedQuad(), which also receives the mask, the clip
// and the format for blending.
void blitRotatedAlpha32(uint8_t* target, int32_t targetPitch, const PixelFormat& format,
                        const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                        int32_t sourceHeight, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                        int32_t maskY, int32_t centreX, int32_t centreY, int32_t angle,
                        const Rect& clip)
{
    // The rotation about z by the angle: X = p cos + q sin, Y = -p sin + q cos.
    const double radians = angle * std::numbers::pi / 180.0;
    // The sine and cosine are taken once, as all four corners share the angle.
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    // Half sizes place the origin in the middle of the image, so it turns about its own centre,
    // and that centre lands on (centreX, centreY).
    const double hw = sourceWidth * 0.5;
    const double hh = sourceHeight * 0.5;
    // Goes round the outline from the top left by the top right. The vertices keep this order, so
    // they do not cross over into a bow-tie shape.
    const double corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    int32_t vertices[8];
    for (int i = 0; i < 4; ++i)
    {
        const double p = corners[i][0];
        const double q = corners[i][1];
        // For an image of 40 by 20 at (100, 100) and an angle of 90, the corner (-20, -10) goes to
        // (90, 120): top left becomes bottom left, a turn against the clock on a screen whose y
        // runs down. The conversion cuts off the fraction.
        vertices[2 * i] = int32_t(p * c + q * s + centreX);
        vertices[2 * i + 1] = int32_t(-p * s + q * c + centreY);
    }
    // One pair for each vertex, in the same order as the corners; if the two orders differed, the
    // image would be drawn mirrored or twisted. The far edges are the last column and row, so they
    // stay inside the source.
    const int32_t texcoords[8] = {
        0, 1, sourceWidth - 1, 1, sourceWidth - 1, sourceHeight - 1, 0, sourceHeight - 1};
    // Clipping is left to the quad drawing, so the vertices may lie outside the target, which is
    // normal for an image turned near its edge.
    drawTexturedQuad(vertices, texcoords, source, sourcePitch, sourceWidth, sourceHeight, target,
                     targetPitch, format, clip, mask, maskPitch, maskX, maskY);
}
