/*
 * Draws and blends single pixels, rectangles, lines, circles and spans in 16-, 24- and 32-bit
 * buffers. Each shape is written as a kernel template on N, the bytes per pixel; the suffixed
 * functions instantiate it, and the unsuffixed ones pick among them by a format's bitsPerPixel. A
 * kernel packs the colour once, then either stores it or asks withBlender for a blender and runs
 * its loops inside the callback. Clipping kernels cut the coordinates first and hand the rest to
 * kernels that check nothing. Some entry points take format, buffer and clip as arguments, while
 * others read RasterTarget or currentPixelFormat, which must be set before the call.
 */
#include "engine/rasterkernels.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/pixelops.h"

namespace {

// Nothing is checked here, so the caller must have clipped. The coordinates are 64-bit so that y *
// pitch is computed wide: with 2-byte pixels and a pitch of 1600, (3, 2) lies at offset 2 * 1600 +
// 3 * 2 = 3206.
inline uint8_t* pixelAt(uint8_t* pixels, int32_t pitch, int64_t x, int64_t y, int bytes)
{
    return pixels + y * pitch + x * bytes;
}

// Fills `bytes` bytes (a whole number of pixels of N = 2 or 4 bytes) with the pixels doubled in
// `word`: 16-byte stores, aligned after the first when the row start is pixel-aligned, the last
// one overlapping the one before (16 is a whole number of pixels, so the pattern still lines up).
#if defined(__x86_64__) && defined(__GNUC__)
// Long fills (at least 64 bytes) in the widest stores the processor has, chosen once, at load
// time; a portable build cannot assume them. The word repeats the pixel, so any offset from the
// start that is a whole number of pixels is in phase: when the start is pixel-aligned the
// stores after the first are aligned to 64 bytes, and none of them then spans two cache lines.
// The last store overlaps the one before.
using FillLane = uint64_t __attribute__((vector_size(64), aligned(1)));
// Needs bytes >= 64, because the first and the last store each write 64 bytes unconditionally;
// fillPattern comes here only from 4096 bytes up. bytes must also be a multiple of pixelBytes, or
// the last store would be out of phase with the pixels.
__attribute__((target_clones("avx512f", "avx2", "default"))) void
fillLongPattern(uint8_t* p, int64_t bytes, uint64_t word, int64_t pixelBytes)
{
    const FillLane lane = {word, word, word, word, word, word, word, word};
    std::memcpy(p, &lane, 64);
    // With p 20 bytes past a 64-byte boundary and 4-byte pixels, 20 % 4 is 0, so the next store
    // goes to offset 44, which is aligned and a whole number of pixels in. If the start is not
    // pixel-aligned, the aligned offset would fall inside a pixel and shift the colour bytes, so
    // the stores go on from 64 unaligned.
    const int64_t misalignment = int64_t(reinterpret_cast<uintptr_t>(p) % 64);
    int64_t at = misalignment % pixelBytes == 0 ? 64 - misalignment : 64;
    for (; at + 256 <= bytes; at += 256)
        for (int k = 0; k < 256; k += 64)
            std::memcpy(p + at + k, &lane, 64);
    for (; at + 64 <= bytes; at += 64)
        std::memcpy(p + at, &lane, 64);
    // Up to 63 bytes can be left here. Ending a full store exactly at p + bytes covers them
    // without writing past the run; the bytes it writes a second time get the same values.
    std::memcpy(p + bytes - 64, &lane, 64);
}
#endif

// Three ways by length: the wide stores from 4096 bytes, 16-byte stores from 16 bytes, and below
// that single words followed by single pixels. Every way relies on `word` holding whole pixels, so
// N = 3 must not come here; fillRow keeps it out.
template <int N> void fillPattern(uint8_t* p, int64_t bytes, uint64_t word)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (bytes >= 4096)
        return fillLongPattern(p, bytes, word, N);
#endif
#if defined(__SSE2__)
    if (bytes >= 16)
    {
        const __m128i v = _mm_set1_epi64x(int64_t(word));
        auto put = [&](int64_t at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), v); };
        put(0);
        int64_t at = 16;
        // With p 6 bytes past a 16-byte boundary and N = 2, the next store goes to offset 10, and
        // bytes 10 to 15 are written twice with the same pattern. An already aligned p gives 16,
        // so nothing is written twice at the start.
        if (reinterpret_cast<uintptr_t>(p) % N == 0)
            at = 16 - int64_t(reinterpret_cast<uintptr_t>(p) % 16);
        for (; at + 64 <= bytes; at += 64)
        {
            put(at);
            put(at + 16);
            put(at + 32);
            put(at + 48);
        }
        for (; at + 16 <= bytes; at += 16)
            put(at);
        // Fewer than 16 bytes remain after the loop. This store ends exactly at the end of the
        // run; for a run of just 16 bytes it repeats the first store.
        put(bytes - 16);
        return;
    }
#endif
    // The short path needs no vector stores: 14 bytes of 2-byte pixels become one 8-byte word and
    // three single pixels. Here `at` remains a multiple of N, since 8 is a multiple of both 2 and
    // 4.
    int64_t at = 0;
    for (; at + 8 <= bytes; at += 8)
        std::memcpy(p + at, &word, 8);
    for (; at < bytes; at += N)
        storePixel<N>(p + at, uint32_t(word));
}

// Repeats the pixel through 64 bits by multiplication: 0x1234 becomes 0x1234123412341234 for N =
// 2. The mask matters there, because any bits above the low 16 would be added into the
// neighbouring copies. For N = 4 the colour lands once in each half.
template <int N> uint64_t doubledPixels(uint32_t colour)
{
    return N == 2 ? uint64_t(colour & 0xFFFF) * 0x0001000100010001ull
                  : uint64_t(colour) * 0x0000000100000001ull;
}

// Fills pixels x1 to x2, both included, on one row. The columns are 64-bit because fillRectKernel
// passes a whole block of rows as a single long row.
template <int N> void fillRow(uint8_t* row, int64_t x1, int64_t x2, uint32_t colour)
{
    // An empty range has to leave here: n would be zero or negative, and a negative n turned into
    // size_t would make memset run over a huge length.
    if (x2 < x1)
        return;
    uint8_t* p = row + x1 * N;
    const int64_t n = x2 - x1 + 1;
    // A packed colour of 0 is zero in every byte at any depth, so memset serves 24-bit rows as
    // well, which otherwise go pixel by pixel.
    if (colour == 0)
        std::memset(p, 0, size_t(n) * N);
    else if constexpr (N == 3)
    {
        // Three-byte pixels do not repeat within 8 or 16 bytes, so the doubled word of the other
        // depths cannot represent them and each pixel is stored on its own.
        for (int64_t i = 0; i < n; ++i)
            storePixel<N>(p + i * N, colour);
    }
    else
        fillPattern<N>(p, n * N, doubledPixels<N>(colour));
}

#if defined(__SSE2__)
// A 16-bit channel as a lane value: its shift and the mask of its width. The lane arithmetic
// (u - t) x a stays within a signed 16-bit lane for channels of at most 7 bits.
struct LaneChannel
{
    // Kept in a vector register because _mm_srl_epi16 and _mm_sll_epi16 read their count from the
    // low 64 bits of one and apply it to all eight lanes.
    __m128i shift;
    __m128i low;
    __m128i value; // the colour's channel, shifted down
};

// Splits one channel out of a 16-bit format, or returns false when the lane arithmetic cannot
// handle its mask; blendRow then does the row pixel by pixel. `out` is written only on success.
inline bool laneChannel(uint32_t mask, uint32_t colour, LaneChannel& out)
{
    // The zero test must come before __builtin_ctz, whose result is undefined for 0. A mask above
    // 0xFFFF has bits outside a 16-bit pixel.
    if (mask == 0 || mask > 0xFFFF)
        return false;
    const int shift = __builtin_ctz(mask);
    const uint32_t low = mask >> shift;
    // The first test accepts only an unbroken run of ones: mask 0x07E0 gives low = 0x3F, and 0x3F
    // & 0x40 is 0, while mask 0x0A00 gives low = 5, and 5 & 6 is 4, so it is refused. The second
    // limits the width to 7 bits: 127 * 255 = 32385 fits a signed 16-bit lane, whereas 255 * 255 =
    // 65025 would not.
    if ((low & (low + 1)) != 0 || low > 0x7F)
        return false;
    out = {_mm_cvtsi32_si128(shift), _mm_set1_epi16(int16_t(low)),
           _mm_set1_epi16(int16_t((colour & mask) >> shift))};
    return true;
}

// Eight 16-bit pixels towards the colour: per channel t + floor((u - t) a / 256), which is the
// masked rule on the channel shifted down (the dropped low bits are zero in both).
inline __m128i blendLanes16(__m128i d, const LaneChannel (&c)[3], __m128i weight)
{
    // Starts from zero and only gains the three channels, so pixel bits that belong to none of the
    // masks come out as 0.
    __m128i out = _mm_setzero_si128();
    for (const LaneChannel& ch : c)
    {
        const __m128i t = _mm_and_si128(_mm_srl_epi16(d, ch.shift), ch.low);
        // The arithmetic shift rounds down for both signs. Going from t = 10 to 31 at weight 128
        // gives 21 * 128 = 2688, a step of 10 and the value 20; going from 3 to 0 gives -384, a
        // step of -2 and the value 1. At weight 255 a rise from 0 to 31 stops at 30, since 7905 /
        // 256 is cut to 30.
        const __m128i step = _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(ch.value, t), weight), 8);
        // For weights of 0 to 255, t + step lies between t and the colour's value, so it still
        // fits the channel's width and the shift back cannot spill into a neighbouring channel.
        out = _mm_or_si128(out, _mm_sll_epi16(_mm_add_epi16(t, step), ch.shift));
    }
    return out;
}
#endif

// Blends pixels x1 to x2, both included, with one weight. The blender's type selects a vector path
// at compile time; that path moves x forward in whole groups, and the scalar loop at the end
// continues from the same x. Both must round alike, or the last few pixels of a row would differ
// visibly from the rest. An empty range runs no loop.
template <int N, class B>
void blendRow(uint8_t* row, int64_t x1, int64_t x2, uint32_t colour, int32_t a, const B& b)
{
    int64_t x = x1;
#if defined(__SSE2__)
    if constexpr (N == 4 && std::is_same_v<B, MaskedBytes32>)
    {
        const __m128i weight = _mm_set1_epi16(int16_t(a));
        const __m128i c = _mm_set1_epi32(int32_t(colour));
        const __m128i keep = _mm_set1_epi32(int32_t(b.keep));
        // A group is taken only if all four pixels lie in the range, so nothing right of x2 is
        // read or written. For x1 = 0 and x2 = 9 the groups start at 0 and 4, and pixels 8 and 9
        // are left to the scalar loop.
        for (; x + 4 <= x2 + 1; x += 4)
        {
            auto* p = reinterpret_cast<__m128i*>(row + x * 4);
            _mm_storeu_si128(
                p, _mm_and_si128(lerpBytesSse(_mm_loadu_si128(p), c, weight, weight), keep));
        }
    }
    if constexpr (N == 2 && std::is_same_v<B, Masked16>)
    {
        LaneChannel c[3];
        // The masks are known only at run time. If one channel is refused, x has not moved and the
        // scalar loop blends the entire row.
        if (laneChannel(b.m.red, colour, c[0]) && laneChannel(b.m.green, colour, c[1]) &&
            laneChannel(b.m.blue, colour, c[2]))
        {
            const __m128i weight = _mm_set1_epi16(int16_t(a));
            for (; x + 8 <= x2 + 1; x += 8)
            {
                auto* p = reinterpret_cast<__m128i*>(row + x * 2);
                _mm_storeu_si128(p, blendLanes16(_mm_loadu_si128(p), c, weight));
            }
        }
    }
#endif
    // Does what the vector groups left over, and the full row where no vector path applies, as for
    // 24-bit pixels or builds without SSE2.
    for (; x <= x2; ++x)
        storePixel<N>(row + x * N, b.blend(loadPixel<N>(row + x * N), colour, a));
}

// Reads, mixes and writes back one pixel without a clip test. Unlike an opaque store it is not
// repeatable: a second call on the same position moves the pixel further towards the colour. That
// is why the kernels below take care to visit a pixel once, by skipping mirrored points or by
// asking a ring.
template <int N, class B>
void blendOne(uint8_t* pixels, int32_t pitch, int64_t x, int64_t y, uint32_t colour, int32_t a,
              const B& b)
{
    uint8_t* p = pixelAt(pixels, pitch, x, y, N);
    storePixel<N>(p, b.blend(loadPixel<N>(p), colour, a));
}

// All four sides of a Rect belong to it. The 64-bit parameters let circle points beyond the 32-bit
// range be compared as they are instead of wrapping round into the clip.
inline bool inside(const Rect& clip, int64_t x, int64_t y)
{
    return x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
}

// Clamps an inclusive rectangle to the clip; false when nothing of it is left.
inline bool clampToClip(const Rect& clip, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2)
{
    // Separation has to be tested before clamping, because clamping a rectangle that lies fully
    // outside would give a meaningless one. A rectangle with x1 > x2 that touches the clip passes,
    // but it stays reversed, and the row loops then draw nothing. The caller's coordinates change
    // only when true is returned.
    if (x1 > clip.right || x2 < clip.left || y1 > clip.bottom || y2 < clip.top)
        return false;
    x1 = std::max(x1, clip.left);
    y1 = std::max(y1, clip.top);
    x2 = std::min(x2, clip.right);
    y2 = std::min(y2, clip.bottom);
    return true;
}

// True when one of the `count` keys equals `key`. The keys are compared four at a time, sixteen
// between two tests of the result: a ring of 75 keys takes a few nanoseconds, not one branch a
// key.
inline bool holdsKey(const uint32_t* keys, int32_t count, uint32_t key)
{
    using Lanes = uint32_t __attribute__((vector_size(16)));
    // Loads through memcpy because the key array is only guaranteed the alignment of uint32_t, not
    // the 16 bytes of a vector.
    const auto load = [&](int32_t at)
    {
        Lanes lanes;
        std::memcpy(&lanes, keys + at, sizeof lanes);
        return lanes;
    };
    // For 75 keys the first loop checks 64, the second takes 64 to 71 in two groups of four, and
    // the last takes the remaining three one by one. A count of 0 runs no loop and gives false.
    int32_t i = 0;
    Lanes any{};
    for (; i + 16 <= count; i += 16)
    {
        // Plain assignment is enough: had the previous block matched anything, the function would
        // already have returned, so `any` holds only zeros here.
        any =
            (load(i) == key) | (load(i + 4) == key) | (load(i + 8) == key) | (load(i + 12) == key);
        if (any[0] | any[1] | any[2] | any[3])
            return true;
    }
    for (; i + 4 <= count; i += 4)
        any |= load(i) == key;
    uint32_t found = any[0] | any[1] | any[2] | any[3];
    for (; i < count; ++i)
        found |= uint32_t(keys[i] == key);
    return found != 0;
}

// True when the position was not among the ring's keys; it is then recorded.
inline bool takeRecent(RecentPixelRing& ring, int64_t x, int64_t y)
{
    // Without a key array or a positive capacity the answer is false for every position, so
    // callers blend nothing at all; it does not switch the filter off.
    if (!ring.keys || ring.capacity <= 0)
        return false;
    // Packs both coordinates into one number: (3, 5) becomes 0x00040006. The added 1 gives (0, 0)
    // the key 0x00010001, so it does not match a slot that is still zero. Coordinates must stay
    // within 0 to 65534 for every position to have a key of its own.
    const uint32_t key = (uint32_t(x + 1) << 16) | uint32_t(y + 1);
    // A position found here is not recorded again and keeps its old place in the ring. It is
    // therefore forgotten once `capacity` newer positions have been taken, even if it was met
    // again in between.
    if (holdsKey(ring.keys, ring.capacity, key))
        return false;
    // The index comes from the caller and is brought into range before it is used. The slot it
    // names holds the oldest entry once the ring has filled, so writing there forgets that one
    // first.
    if (ring.next < 0 || ring.next >= ring.capacity)
        ring.next = 0;
    ring.keys[ring.next] = key;
    if (++ring.next == ring.capacity)
        ring.next = 0;
    return true;
}

// Points outside RasterTarget.clip are dropped silently. The width and height of the target are
// not consulted, so the clip itself must lie within the buffer.
template <int N> void putPixelKernel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    const RasterTargetRecord& t = RasterTarget;
    if (inside(t.clip, x, y))
        storePixel<N>(pixelAt(t.pixels, t.pitch, x, y, N), packRGB(t.format, r, g, b));
}

// The callback is generic, so the blender reaches it with its own type and the code is built
// separately for each kind of format. No clip test is made; blendPixelClippedKernel adds one.
template <int N>
void blendPixelKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x,
                      int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    withBlender<N, false>(
        format, [&](auto blender)
        { blendOne<N>(pixels, pitch, x, y, packRGB(format, r, g, b), a, blender); });
}

// Clips to the fixed play field whatever buffer is passed: (799, 449) is drawn and (800, 0) is
// not. The buffer must therefore be at least that large.
template <int N>
void blendPixelClippedKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x,
                             int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (inside(PlayfieldRect, x, y))
        blendPixelKernel<N>(format, pixels, pitch, x, y, r, g, b, a);
}

template <int N>
void fillRectKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1,
                    int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b)
{
    const uint32_t colour = packRGB(format, r, g, b);
    // Rows that follow one another in memory (whole-buffer clears) are one run.
    if (x1 == 0 && y2 > y1 && int64_t(x2 + 1) * N == pitch)
        return fillRow<N>(pixels + int64_t(y1) * pitch, 0, (int64_t(y2) - y1 + 1) * (x2 + 1) - 1,
                          colour);
    // The 64-bit counter lets the loop end even if y2 is the largest 32-bit value, and makes y *
    // pitch a wide product.
    for (int64_t y = y1; y <= y2; ++y)
        fillRow<N>(pixels + y * pitch, x1, x2, colour);
}

template <int N>
void fillRectClippedKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           const Rect& clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b)
{
    // The coordinates are this function's own copies, so clamping them in place does not affect
    // the caller. The same holds for the other clipped rectangle kernels.
    if (clampToClip(clip, x1, y1, x2, y2))
        fillRectKernel<N>(format, pixels, pitch, x1, y1, x2, y2, r, g, b);
}

template <int N>
void blendRectKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1,
                     int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint32_t colour = packRGB(format, r, g, b);
    // The blender is chosen once, outside the row loop, so no format decision is repeated per row
    // or pixel. Inside, its type lets blendRow pick the vector path.
    withBlender<N, false>(format,
                          [&](auto blender)
                          {
                              for (int64_t y = y1; y <= y2; ++y)
                                  blendRow<N>(pixels + y * pitch, x1, x2, colour, a, blender);
                          });
}

template <int N>
void blendRectClippedKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                            const Rect& clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (clampToClip(clip, x1, y1, x2, y2))
        blendRectKernel<N>(format, pixels, pitch, x1, y1, x2, y2, r, g, b, a);
}

// Blends only the pixels that the ring does not remember, and records each one it takes. Because
// the ring belongs to the caller and survives the call, overlapping rectangles drawn one after
// another with the same ring darken or brighten their common pixels once. Each pixel needs its own
// ring test, so this cannot use blendRow.
template <int N>
void blendRectSkipRecentKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                               RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint32_t colour = packRGB(format, r, g, b);
    withBlender<N, false>(format,
                          [&](auto blender)
                          {
                              for (int64_t y = y1; y <= y2; ++y)
                                  for (int64_t x = x1; x <= x2; ++x)
                                      if (takeRecent(ring, x, y))
                                          blendOne<N>(pixels, pitch, x, y, colour, a, blender);
                          });
}

template <int N>
void blendRectSkipRecentClippedKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                                      const Rect& clip, RecentPixelRing& ring, int32_t x1,
                                      int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                                      uint8_t b, uint8_t a)
{
    // Clipping comes before the ring test, so that pixels outside the clip take up no slots and do
    // not push visible ones out of the ring.
    if (clampToClip(clip, x1, y1, x2, y2))
        blendRectSkipRecentKernel<N>(format, pixels, pitch, ring, x1, y1, x2, y2, r, g, b, a);
}

// Both end points must already lie inside the buffer; every point between them then does too, as
// the stepping stays within their bounding box.
template <int N>
void drawLineKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1,
                    int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b)
{
    const uint32_t colour = packRGB(format, r, g, b);
    stepLine(x1, y1, x2, y2,
             [&](int32_t x, int32_t y) { storePixel<N>(pixelAt(pixels, pitch, x, y, N), colour); });
}

template <int N>
void drawLineClippedKernel(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                           uint8_t b)
{
    const RasterTargetRecord& t = RasterTarget;
    // The line is cut before it is stepped, so only visible points are walked. The stepping starts
    // afresh at the cut end with a zero error term, so the points may differ slightly from those
    // of the full line.
    if (clipLine(t.clip, x1, y1, x2, y2))
        drawLineKernel<N>(t.format, t.pixels, t.pitch, x1, y1, x2, y2, r, g, b);
}

// stepLine moves one pixel along the longer axis at every step, so a single line never blends a
// pixel twice. Two joined lines do blend their common end point twice; the variant with a ring
// avoids that.
template <int N>
void blendLineKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1,
                     int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint32_t colour = packRGB(format, r, g, b);
    withBlender<N, false>(format,
                          [&](auto blender)
                          {
                              stepLine(x1, y1, x2, y2,
                                       [&](int32_t x, int32_t y)
                                       { blendOne<N>(pixels, pitch, x, y, colour, a, blender); });
                          });
}

template <int N>
void blendLineSkipRecentKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                               RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint32_t colour = packRGB(format, r, g, b);
    withBlender<N, false>(format,
                          [&](auto blender)
                          {
                              stepLine(x1, y1, x2, y2,
                                       [&](int32_t x, int32_t y)
                                       {
                                           // When the same ring is passed for consecutive
                                           // segments, the end point of one is still remembered at
                                           // the start of the next and is skipped there.
                                           if (takeRecent(ring, x, y))
                                               blendOne<N>(pixels, pitch, x, y, colour, a, blender);
                                       });
                          });
}

// Each point is clipped separately, so the centre may lie outside the clip. stepOutline repeats
// coinciding points, which does no harm with an opaque colour. A negative radius draws nothing,
// because the first round already fails i <= k.
template <int N>
void drawCircleKernel(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b)
{
    const RasterTargetRecord& t = RasterTarget;
    const uint32_t colour = packRGB(t.format, r, g, b);
    auto put = [&](int64_t x, int64_t y)
    {
        if (inside(t.clip, x, y))
            storePixel<N>(pixelAt(t.pixels, t.pitch, x, y, N), colour);
    };
    stepOutline(cx, cy, radius, put);
}

template <int N>
void blendCircleKernel(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                       uint8_t a)
{
    const RasterTargetRecord& t = RasterTarget;
    const uint32_t colour = packRGB(t.format, r, g, b);
    withBlender<N, false>(t.format,
                          [&](auto blender)
                          {
                              auto put = [&](int64_t x, int64_t y)
                              {
                                  if (inside(t.clip, x, y))
                                      blendOne<N>(t.pixels, t.pitch, x, y, colour, a, blender);
                              };
                              // Within a round no point is blended twice: the mirrored points that
                              // coincide on the axes and on the diagonal are left out.
                              stepCircle(radius,
                                         [&](int64_t i, int64_t k)
                                         {
                                             put(cx - i, cy - k);
                                             // With i = 0 the left and right mirrors are the same
                                             // pixel. For radius 3 the first round therefore
                                             // blends just the four axis points, (cx, cy - 3),
                                             // (cx, cy + 3), (cx - 3, cy) and (cx + 3, cy).
                                             if (i != 0)
                                                 put(cx + i, cy - k);
                                             put(cx - i, cy + k);
                                             if (i != 0)
                                                 put(cx + i, cy + k);
                                             // On the diagonal, swapping i and k gives the four
                                             // points just drawn. Radius 3 gets there: its rounds
                                             // are (0, 3), (1, 3) and (2, 2), and the last one
                                             // stops here.
                                             if (i == k)
                                                 return;
                                             put(cx - k, cy - i);
                                             put(cx + k, cy - i);
                                             if (i != 0)
                                             {
                                                 put(cx - k, cy + i);
                                                 put(cx + k, cy + i);
                                             }
                                         });
                          });
}

// Clip and format come from RasterTarget, but the memory comes from the arguments, so that buffer
// must have the target's depth and cover its clip. `colour` is already packed. A span with x2 < x1
// stays empty through the clamping and draws nothing.
template <int N>
void blendSpanKernel(int32_t x1, int32_t x2, int32_t y, uint8_t* pixels, int32_t pitch,
                     uint32_t colour, uint8_t a)
{
    const RasterTargetRecord& t = RasterTarget;
    if (y < t.clip.top || y > t.clip.bottom || x1 > t.clip.right || x2 < t.clip.left)
        return;
    x1 = std::max(x1, t.clip.left);
    x2 = std::min(x2, t.clip.right);
    withBlender<N, false>(t.format,
                          [&](auto blender) {
                              blendRow<N>(pixels + int64_t(y) * pitch, x1, x2, colour, a, blender);
                          });
}

template <int N>
void blendFilledCircleKernel(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g,
                             uint8_t b, uint8_t a)
{
    const RasterTargetRecord& t = RasterTarget;
    const uint32_t colour = packRGB(t.format, r, g, b);
    // Brings the 64-bit circle coordinates down to the 32-bit span parameters. A row outside the
    // 32-bit range is dropped, since narrowing would wrap it onto another row, while the ends can
    // be clamped because the clip cuts them anyway.
    auto span = [&](int64_t from, int64_t to, int64_t y)
    {
        if (y < INT32_MIN || y > INT32_MAX)
            return;
        blendSpanKernel<N>(int32_t(std::max<int64_t>(from, INT32_MIN)),
                           int32_t(std::min<int64_t>(to, INT32_MAX)), int32_t(y), t.pixels, t.pitch,
                           colour, a);
    };
    bool haveOuter = false;
    int32_t outerK = 0;
    stepCircle(radius,
               [&](int64_t i, int64_t k)
               {
                   // Each outer row once, with the span of the first (narrowest) round that reached
                   // it.
                   if (!haveOuter || k != outerK)
                   {
                       // Spans run from cx + 1 - i to cx + i, so they are 2 * i pixels wide and
                       // reach one pixel less to the left. In the first round i is 0 and the outer
                       // rows are empty. For radius 3 the rows cy and cy +- 1 cover cx - 2 to cx +
                       // 3, and the rows cy +- 2 cover cx - 1 to cx + 2.
                       span(cx + 1 - i, cx + i, cy - k);
                       span(cx + 1 - i, cx + i, cy + k);
                       haveOuter = true;
                       outerK = int32_t(k);
                   }
                   // When i equals k, these rows are the outer rows already blended, in this round
                   // or an earlier one, so drawing them again would apply the colour twice. Row cy
                   // is likewise drawn once, not mirrored onto itself.
                   if (i != k)
                   {
                       span(cx + 1 - k, cx + k, cy - i);
                       if (i != 0)
                           span(cx + 1 - k, cx + k, cy + i);
                   }
               });
}

// Uses the rows of stepDiscRows, each 2 * half + 1 pixels wide and symmetric about x, unlike the
// even-width spans of the blended disc. For radius 3 the half widths at offsets 0 to 3 are 3, 3, 2
// and 1, giving rows of 7, 7, 5 and 3 pixels.
template <int N>
void fillCircleKernel(int32_t radius, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    const RasterTargetRecord& t = RasterTarget;
    const uint32_t colour = packRGB(t.format, r, g, b);
    auto row = [&](int64_t ry, int64_t left, int64_t right)
    {
        // A row that misses the clip must be dropped before its ends are clamped; columns and rows
        // are compared in 64 bits, so a centre near the edge of the 32-bit range does not wrap.
        if (ry < t.clip.top || ry > t.clip.bottom || left > t.clip.right || right < t.clip.left)
            return;
        fillRow<N>(t.pixels + ry * t.pitch, std::max<int64_t>(left, t.clip.left),
                   std::min<int64_t>(right, t.clip.right), colour);
    };
    stepDiscRows(radius,
                 [&](int64_t dy, int64_t half)
                 {
                     row(y - dy, x - half, x + half);
                     if (dy != 0)
                         row(y + dy, x - half, x + half);
                 });
}

// Stamps a 2 x 2 square with its top left corner on each line point. Neighbouring squares overlap,
// which an opaque colour hides. Each square is clipped separately, so the end points may lie
// outside, but every point of the line is still walked.
template <int N>
void drawThickLineKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                         const Rect& clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         uint8_t r, uint8_t g, uint8_t b)
{
    stepLine(x1, y1, x2, y2,
             [&](int32_t x, int32_t y) {
                 fillRectClippedKernel<N>(format, pixels, pitch, clip, x, y, x + 1, y + 1, r, g, b);
             });
}

template <int N>
void blendThickLineKernel(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Eight keys are enough here. A pixel lies in at most two consecutive squares, the first
    // square records four positions and each later one at most three, so a shared pixel is still
    // remembered when it comes up again. The ring is local, so two calls share no memory and a
    // common end is blended in both.
    uint32_t keys[8] = {};
    RecentPixelRing ring{8, 0, keys};
    stepLine(x1, y1, x2, y2,
             [&](int32_t x, int32_t y)
             {
                 blendRectSkipRecentClippedKernel<N>(*currentPixelFormat, pixels, pitch,
                                                     PlayfieldRect, ring, x, y, x + 1, y + 1, r, g,
                                                     b, a);
             });
}

// Blends a line of any thickness, using the caller's ring to blend overlaps once. A pixel can lie
// in up to thickness + 1 consecutive squares, so the ring must be long enough to remember it that
// long; if it is forgotten earlier, it is blended again.
template <int N>
void blendWideLineKernel(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                         const Rect& clip, RecentPixelRing& ring, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, int32_t thickness, uint8_t r, uint8_t g, uint8_t b,
                         uint8_t a)
{
    if (thickness <= 0)
    {
        // The thin line is blended by a kernel without a clip test, so it has to be cut first.
        // Below, the squares are clipped one by one instead.
        if (clipLine(clip, x1, y1, x2, y2))
            blendLineSkipRecentKernel<N>(format, pixels, pitch, ring, x1, y1, x2, y2, r, g, b, a);
        return;
    }
    const int32_t half = thickness / 2;
    // The squares include both ends, so they are thickness + 1 pixels on a side. Thickness 4
    // shifts by 2 and covers x - 2 to x + 2 around the line; thickness 3 shifts by 1 and covers x
    // - 1 to x + 2, one pixel more to the right and below.
    stepLine(x1 - half, y1 - half, x2 - half, y2 - half,
             [&](int32_t x, int32_t y)
             {
                 blendRectSkipRecentClippedKernel<N>(format, pixels, pitch, clip, ring, x, y,
                                                     x + thickness, y + thickness, r, g, b, a);
             });
}

} // namespace

// Takes the row before the column, the reverse of putPixel, and does not clip.
void writeRowPixel(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t row,
                   int32_t x, uint8_t r, uint8_t g, uint8_t b)
{
    const uint32_t colour = packRGB(format, r, g, b);
    uint8_t* p = pixels + int64_t(row) * pitch;
    // Any other depth matches no case, and the buffer is left unchanged.
    switch (format.bitsPerPixel)
    {
    case 16:
        storePixel<2>(p + int64_t(x) * 2, colour);
        break;
    case 24:
        storePixel<3>(p + int64_t(x) * 3, colour);
        break;
    case 32:
        storePixel<4>(p + int64_t(x) * 4, colour);
        break;
    }
}

// The depth is read from RasterTarget at each call. Code that draws many pixels can call a
// suffixed version directly, but that version takes the depth on trust: with the wrong one it
// computes wrong addresses and writes the wrong number of bytes.
void putPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    byDepth<putPixel16, putPixel24, putPixel32>(RasterTarget.format.bitsPerPixel, x, y, r, g, b);
}

void putPixel16(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    putPixelKernel<2>(x, y, r, g, b);
}

void putPixel24(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    putPixelKernel<3>(x, y, r, g, b);
}

void putPixel32(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    putPixelKernel<4>(x, y, r, g, b);
}

// The buffer and format are passed in, so RasterTarget plays no part. The position must lie inside
// the buffer.
void blendPixel(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x, int32_t y,
                uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    byDepth<blendPixel16, blendPixel24, blendPixel32>(format.bitsPerPixel, format, pixels, pitch, x,
                                                      y, r, g, b, a);
}

void blendPixel16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x, int32_t y,
                  uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendPixelKernel<2>(format, pixels, pitch, x, y, r, g, b, a);
}

void blendPixel24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x, int32_t y,
                  uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendPixelKernel<3>(format, pixels, pitch, x, y, r, g, b, a);
}

void blendPixel32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x, int32_t y,
                  uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendPixelKernel<4>(format, pixels, pitch, x, y, r, g, b, a);
}

// The limit is always PlayfieldRect, as no clip can be passed; for another area the clipped
// rectangle functions accept a Rect, and a single pixel is x1 = x2, y1 = y2.
void blendPixelClipped(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x,
                       int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    byDepth<blendPixelClipped16, blendPixelClipped24, blendPixelClipped32>(
        format.bitsPerPixel, format, pixels, pitch, x, y, r, g, b, a);
}

void blendPixelClipped16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x,
                         int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendPixelClippedKernel<2>(format, pixels, pitch, x, y, r, g, b, a);
}

void blendPixelClipped24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x,
                         int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendPixelClippedKernel<3>(format, pixels, pitch, x, y, r, g, b, a);
}

void blendPixelClipped32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x,
                         int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendPixelClippedKernel<4>(format, pixels, pitch, x, y, r, g, b, a);
}

// Both corners are included: (0, 0) to (1, 1) fills four pixels. Reversed corners fill nothing,
// and the rectangle must lie inside the buffer.
void fillRect(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
              int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b)
{
    byDepth<fillRect16, fillRect24, fillRect32>(format.bitsPerPixel, format, pixels, pitch, x1, y1,
                                                x2, y2, r, g, b);
}

void fillRect16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b)
{
    fillRectKernel<2>(format, pixels, pitch, x1, y1, x2, y2, r, g, b);
}

void fillRect24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b)
{
    fillRectKernel<3>(format, pixels, pitch, x1, y1, x2, y2, r, g, b);
}

void fillRect32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b)
{
    fillRectKernel<4>(format, pixels, pitch, x1, y1, x2, y2, r, g, b);
}

// The clip must itself lie within the buffer, since it is the only bound applied.
void fillRectClipped(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                     uint8_t b)
{
    byDepth<fillRectClipped16, fillRectClipped24, fillRectClipped32>(
        format.bitsPerPixel, format, pixels, pitch, clip, x1, y1, x2, y2, r, g, b);
}

void fillRectClipped16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                       int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                       uint8_t b)
{
    fillRectClippedKernel<2>(format, pixels, pitch, clip, x1, y1, x2, y2, r, g, b);
}

void fillRectClipped24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                       int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                       uint8_t b)
{
    fillRectClippedKernel<3>(format, pixels, pitch, clip, x1, y1, x2, y2, r, g, b);
}

void fillRectClipped32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                       int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                       uint8_t b)
{
    fillRectClippedKernel<4>(format, pixels, pitch, clip, x1, y1, x2, y2, r, g, b);
}

// Each pixel is blended once per call, but overlapping calls add up; blendRectSkipRecent is the
// variant for rectangles that overlap.
void blendRect(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
               int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    byDepth<blendRect16, blendRect24, blendRect32>(format.bitsPerPixel, format, pixels, pitch, x1,
                                                   y1, x2, y2, r, g, b, a);
}

void blendRect16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendRectKernel<2>(format, pixels, pitch, x1, y1, x2, y2, r, g, b, a);
}

void blendRect24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendRectKernel<3>(format, pixels, pitch, x1, y1, x2, y2, r, g, b, a);
}

void blendRect32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendRectKernel<4>(format, pixels, pitch, x1, y1, x2, y2, r, g, b, a);
}

void blendRectClipped(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                      int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                      uint8_t b, uint8_t a)
{
    byDepth<blendRectClipped16, blendRectClipped24, blendRectClipped32>(
        format.bitsPerPixel, format, pixels, pitch, clip, x1, y1, x2, y2, r, g, b, a);
}

void blendRectClipped16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                        int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                        uint8_t b, uint8_t a)
{
    blendRectClippedKernel<2>(format, pixels, pitch, clip, x1, y1, x2, y2, r, g, b, a);
}

void blendRectClipped24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                        int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                        uint8_t b, uint8_t a)
{
    blendRectClippedKernel<3>(format, pixels, pitch, clip, x1, y1, x2, y2, r, g, b, a);
}

void blendRectClipped32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                        int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                        uint8_t b, uint8_t a)
{
    blendRectClippedKernel<4>(format, pixels, pitch, clip, x1, y1, x2, y2, r, g, b, a);
}

// `ring` is changed by the call. With a ring of 8 empty slots, (0, 0) to (1, 1) blends four
// pixels, and a following (1, 0) to (2, 1) blends only the two at x = 2.
void blendRectSkipRecent(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                         RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    byDepth<blendRectSkipRecent16, blendRectSkipRecent24, blendRectSkipRecent32>(
        format.bitsPerPixel, format, pixels, pitch, ring, x1, y1, x2, y2, r, g, b, a);
}

void blendRectSkipRecent16(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendRectSkipRecentKernel<2>(format, pixels, pitch, ring, x1, y1, x2, y2, r, g, b, a);
}

void blendRectSkipRecent24(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendRectSkipRecentKernel<3>(format, pixels, pitch, ring, x1, y1, x2, y2, r, g, b, a);
}

void blendRectSkipRecent32(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendRectSkipRecentKernel<4>(format, pixels, pitch, ring, x1, y1, x2, y2, r, g, b, a);
}

// The ring may be shared with the other ring functions, since their keys depend only on the
// position; it should not be carried over to another buffer, where remembered positions would be
// skipped.
void blendRectSkipRecentClipped(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                                const Rect& clip, RecentPixelRing& ring, int32_t x1, int32_t y1,
                                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    byDepth<blendRectSkipRecentClipped16, blendRectSkipRecentClipped24,
            blendRectSkipRecentClipped32>(format.bitsPerPixel, format, pixels, pitch, clip, ring,
                                          x1, y1, x2, y2, r, g, b, a);
}

void blendRectSkipRecentClipped16(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                                  const Rect& clip, RecentPixelRing& ring, int32_t x1, int32_t y1,
                                  int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b,
                                  uint8_t a)
{
    blendRectSkipRecentClippedKernel<2>(format, pixels, pitch, clip, ring, x1, y1, x2, y2, r, g, b,
                                        a);
}

void blendRectSkipRecentClipped24(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                                  const Rect& clip, RecentPixelRing& ring, int32_t x1, int32_t y1,
                                  int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b,
                                  uint8_t a)
{
    blendRectSkipRecentClippedKernel<3>(format, pixels, pitch, clip, ring, x1, y1, x2, y2, r, g, b,
                                        a);
}

void blendRectSkipRecentClipped32(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                                  const Rect& clip, RecentPixelRing& ring, int32_t x1, int32_t y1,
                                  int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b,
                                  uint8_t a)
{
    blendRectSkipRecentClippedKernel<4>(format, pixels, pitch, clip, ring, x1, y1, x2, y2, r, g, b,
                                        a);
}

void drawLine(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
              int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b)
{
    byDepth<drawLine16, drawLine24, drawLine32>(format.bitsPerPixel, format, pixels, pitch, x1, y1,
                                                x2, y2, r, g, b);
}

void drawLine16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b)
{
    drawLineKernel<2>(format, pixels, pitch, x1, y1, x2, y2, r, g, b);
}

void drawLine24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b)
{
    drawLineKernel<3>(format, pixels, pitch, x1, y1, x2, y2, r, g, b);
}

void drawLine32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b)
{
    drawLineKernel<4>(format, pixels, pitch, x1, y1, x2, y2, r, g, b);
}

// Needs a filled RasterTarget, from which buffer, pitch, clip and format are all taken; a line
// that misses the clip draws nothing.
void drawLineClipped(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                     uint8_t b)
{
    byDepth<drawLineClipped16, drawLineClipped24, drawLineClipped32>(
        RasterTarget.format.bitsPerPixel, x1, y1, x2, y2, r, g, b);
}

void drawLineClipped16(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                       uint8_t b)
{
    drawLineClippedKernel<2>(x1, y1, x2, y2, r, g, b);
}

void drawLineClipped24(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                       uint8_t b)
{
    drawLineClippedKernel<3>(x1, y1, x2, y2, r, g, b);
}

void drawLineClipped32(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                       uint8_t b)
{
    drawLineClippedKernel<4>(x1, y1, x2, y2, r, g, b);
}

void blendLine(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
               int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    byDepth<blendLine16, blendLine24, blendLine32>(format.bitsPerPixel, format, pixels, pitch, x1,
                                                   y1, x2, y2, r, g, b, a);
}

void blendLine16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendLineKernel<2>(format, pixels, pitch, x1, y1, x2, y2, r, g, b, a);
}

void blendLine24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendLineKernel<3>(format, pixels, pitch, x1, y1, x2, y2, r, g, b, a);
}

void blendLine32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendLineKernel<4>(format, pixels, pitch, x1, y1, x2, y2, r, g, b, a);
}

// Not clipped: the line must lie inside the buffer. blendWideLine with a thickness of 0 gives the
// same line with clipping.
void blendLineSkipRecent(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                         RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    byDepth<blendLineSkipRecent16, blendLineSkipRecent24, blendLineSkipRecent32>(
        format.bitsPerPixel, format, pixels, pitch, ring, x1, y1, x2, y2, r, g, b, a);
}

void blendLineSkipRecent16(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendLineSkipRecentKernel<2>(format, pixels, pitch, ring, x1, y1, x2, y2, r, g, b, a);
}

void blendLineSkipRecent24(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendLineSkipRecentKernel<3>(format, pixels, pitch, ring, x1, y1, x2, y2, r, g, b, a);
}

void blendLineSkipRecent32(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendLineSkipRecentKernel<4>(format, pixels, pitch, ring, x1, y1, x2, y2, r, g, b, a);
}

void drawCircle(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b)
{
    byDepth<drawCircle16, drawCircle24, drawCircle32>(RasterTarget.format.bitsPerPixel, cx, cy,
                                                      radius, r, g, b);
}

void drawCircle16(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b)
{
    drawCircleKernel<2>(cx, cy, radius, r, g, b);
}

void drawCircle24(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b)
{
    drawCircleKernel<3>(cx, cy, radius, r, g, b);
}

void drawCircle32(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b)
{
    drawCircleKernel<4>(cx, cy, radius, r, g, b);
}

void blendCircle(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    byDepth<blendCircle16, blendCircle24, blendCircle32>(RasterTarget.format.bitsPerPixel, cx, cy,
                                                         radius, r, g, b, a);
}

void blendCircle16(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a)
{
    blendCircleKernel<2>(cx, cy, radius, r, g, b, a);
}

void blendCircle24(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a)
{
    blendCircleKernel<3>(cx, cy, radius, r, g, b, a);
}

void blendCircle32(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a)
{
    blendCircleKernel<4>(cx, cy, radius, r, g, b, a);
}

// Takes a packed colour rather than r, g, b, so the caller must have packed it in RasterTarget's
// format, which also decides the depth and the clip here.
void blendSpan(int32_t x1, int32_t x2, int32_t y, uint8_t* pixels, int32_t pitch, uint32_t colour,
               uint8_t a)
{
    byDepth<blendSpan16, blendSpan24, blendSpan32>(RasterTarget.format.bitsPerPixel, x1, x2, y,
                                                   pixels, pitch, colour, a);
}

void blendSpan16(int32_t x1, int32_t x2, int32_t y, uint8_t* pixels, int32_t pitch, uint32_t colour,
                 uint8_t a)
{
    blendSpanKernel<2>(x1, x2, y, pixels, pitch, colour, a);
}

void blendSpan24(int32_t x1, int32_t x2, int32_t y, uint8_t* pixels, int32_t pitch, uint32_t colour,
                 uint8_t a)
{
    blendSpanKernel<3>(x1, x2, y, pixels, pitch, colour, a);
}

void blendSpan32(int32_t x1, int32_t x2, int32_t y, uint8_t* pixels, int32_t pitch, uint32_t colour,
                 uint8_t a)
{
    blendSpanKernel<4>(x1, x2, y, pixels, pitch, colour, a);
}

// The blended disc is not the same shape as that of fillCircle with an equal radius: its rows have
// an even width, and the outermost rows are empty or narrower.
void blendFilledCircle(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                       uint8_t a)
{
    byDepth<blendFilledCircle16, blendFilledCircle24, blendFilledCircle32>(
        RasterTarget.format.bitsPerPixel, cx, cy, radius, r, g, b, a);
}

void blendFilledCircle16(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                         uint8_t a)
{
    blendFilledCircleKernel<2>(cx, cy, radius, r, g, b, a);
}

void blendFilledCircle24(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                         uint8_t a)
{
    blendFilledCircleKernel<3>(cx, cy, radius, r, g, b, a);
}

void blendFilledCircle32(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                         uint8_t a)
{
    blendFilledCircleKernel<4>(cx, cy, radius, r, g, b, a);
}

// The radius comes first here, whereas drawCircle and the blended circles take it third. All three
// are int32_t, so a mixed-up order compiles without complaint.
void fillCircle(int32_t radius, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    byDepth<fillCircle16, fillCircle24, fillCircle32>(RasterTarget.format.bitsPerPixel, radius, x,
                                                      y, r, g, b);
}

void fillCircle16(int32_t radius, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    fillCircleKernel<2>(radius, x, y, r, g, b);
}

void fillCircle24(int32_t radius, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    fillCircleKernel<3>(radius, x, y, r, g, b);
}

void fillCircle32(int32_t radius, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    fillCircleKernel<4>(radius, x, y, r, g, b);
}

void drawThickLine(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                   int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b)
{
    byDepth<drawThickLine16, drawThickLine24, drawThickLine32>(
        format.bitsPerPixel, format, pixels, pitch, clip, x1, y1, x2, y2, r, g, b);
}

void drawThickLine16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                     uint8_t b)
{
    drawThickLineKernel<2>(format, pixels, pitch, clip, x1, y1, x2, y2, r, g, b);
}

void drawThickLine24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                     uint8_t b)
{
    drawThickLineKernel<3>(format, pixels, pitch, clip, x1, y1, x2, y2, r, g, b);
}

void drawThickLine32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                     uint8_t b)
{
    drawThickLineKernel<4>(format, pixels, pitch, clip, x1, y1, x2, y2, r, g, b);
}

// Depends on currentPixelFormat, not on RasterTarget or an argument, so that pointer must be set
// beforehand. The clip is fixed to PlayfieldRect, which the buffer has to cover.
void blendThickLine(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    byDepth<blendThickLine16, blendThickLine24, blendThickLine32>(
        currentPixelFormat->bitsPerPixel, pixels, pitch, x1, y1, x2, y2, r, g, b, a);
}

void blendThickLine16(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendThickLineKernel<2>(pixels, pitch, x1, y1, x2, y2, r, g, b, a);
}

void blendThickLine24(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendThickLineKernel<3>(pixels, pitch, x1, y1, x2, y2, r, g, b, a);
}

void blendThickLine32(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendThickLineKernel<4>(pixels, pitch, x1, y1, x2, y2, r, g, b, a);
}

// The caller owns the ring and decides how far its memory reaches: passing the same one for the
// segments of a path keeps the joints from being blended twice, as long as it is large enough for
// the thickness.
void blendWideLine(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                   RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   int32_t thickness, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    byDepth<blendWideLine16, blendWideLine24, blendWideLine32>(format.bitsPerPixel, format, pixels,
                                                               pitch, clip, ring, x1, y1, x2, y2,
                                                               thickness, r, g, b, a);
}

void blendWideLine16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t thickness, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendWideLineKernel<2>(format, pixels, pitch, clip, ring, x1, y1, x2, y2, thickness, r, g, b,
                           a);
}

void blendWideLine24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t thickness, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendWideLineKernel<3>(format, pixels, pitch, clip, ring, x1, y1, x2, y2, thickness, r, g, b,
                           a);
}

void blendWideLine32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t thickness, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    blendWideLineKernel<4>(format, pixels, pitch, clip, ring, x1, y1, x2, y2, thickness, r, g, b,
                           a);
}
