// Pixel access, channel arithmetic and depth dispatch shared by the blit and raster kernels. A
// blend moves each channel of d towards s by floor((s - d) x a / 256), so a = 255 stops one short
// and a = 256 arrives.
#pragma once
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/pixelformat.h"

struct ChannelMasks
{
    uint32_t red;
    uint32_t green;
    uint32_t blue;
};

inline ChannelMasks channelMasks(const PixelFormat& format)
{
    return {format.redMask, format.greenMask, format.blueMask};
}

// True when every channel is one whole byte of the pixel: the masked blend is then the byte
// blend with the remaining byte cleared, which the fast paths rely on.
inline bool channelsAreBytes(const ChannelMasks& m)
{
    auto isByte = [](uint32_t mask)
    { return mask == 0xFFu || mask == 0xFF00u || mask == 0xFF0000u || mask == 0xFF000000u; };
    return isByte(m.red) && isByte(m.green) && isByte(m.blue) && m.red != m.green &&
           m.red != m.blue && m.green != m.blue;
}

// All four bytes at once for 0 <= a <= 256: d(256 - a) + s a never leaves its 16-bit lane.
inline uint32_t lerpBytes(uint32_t d, uint32_t s, uint32_t a)
{
    const uint32_t na = 256 - a;
    const uint32_t rb = (((s & 0xFF00FFu) * a + (d & 0xFF00FFu) * na) >> 8) & 0xFF00FFu;
    const uint32_t ag = (((s >> 8) & 0xFF00FFu) * a + ((d >> 8) & 0xFF00FFu) * na) & 0xFF00FF00u;
    return rb | ag;
}

// One channel in masked form, any a (also above 256) and any mask, without overflow.
inline uint32_t blendChannel(uint32_t d, uint32_t s, uint32_t mask, int32_t a)
{
    const int64_t t = d & mask;
    const int64_t u = s & mask;
    return uint32_t(t + (((u - t) * a) >> 8)) & mask;
}

inline uint32_t blendMasked(uint32_t d, uint32_t s, const ChannelMasks& m, int32_t a)
{
    return blendChannel(d, s, m.red, a) | blendChannel(d, s, m.green, a) |
           blendChannel(d, s, m.blue, a);
}

// Bytes 0 to 2 in byte form for any a; results wrap modulo 256 (weights above 256 overshoot).
inline uint32_t blendBytes3(uint32_t d, uint32_t s, int32_t a)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int32_t db = int32_t((d >> shift) & 0xFF);
        const int32_t sb = int32_t((s >> shift) & 0xFF);
        out |= (uint32_t(db + (((sb - db) * a) >> 8)) & 0xFFu) << shift;
    }
    return out;
}

// Saturating per-byte add of all four bytes.
inline uint32_t addBytes(uint32_t d, uint32_t s)
{
    uint32_t rb = (d & 0xFF00FFu) + (s & 0xFF00FFu);
    uint32_t ag = ((d >> 8) & 0xFF00FFu) + ((s >> 8) & 0xFF00FFu);
    rb |= 0x1000100u - ((rb >> 8) & 0x10001u);
    ag |= 0x1000100u - ((ag >> 8) & 0x10001u);
    return (rb & 0xFF00FFu) | ((ag & 0xFF00FFu) << 8);
}

// Masked form: each channel min((d & M) + (s & M), M), other bits 0.
inline uint32_t addMasked(uint32_t d, uint32_t s, const ChannelMasks& m)
{
    auto channel = [&](uint32_t mask)
    {
        const uint64_t sum = uint64_t(d & mask) + (s & mask);
        return sum > mask ? mask : uint32_t(sum);
    };
    return channel(m.red) | channel(m.green) | channel(m.blue);
}

// Pixels of N bytes, read and written as little-endian values through memcpy so that any pitch
// and any buffer type are fine.
template <int N> uint32_t loadPixel(const uint8_t* p)
{
    if constexpr (N == 2)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    else if constexpr (N == 3)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    else
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <int N> void storePixel(uint8_t* p, uint32_t v)
{
    if constexpr (N == 2)
    {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    }
    else if constexpr (N == 3)
    {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    }
    else
        std::memcpy(p, &v, 4);
}

// The part of a packed colour that a pixel of N bytes holds.
template <int N> uint32_t depthColour(uint32_t colour)
{
    if constexpr (N == 2)
        return colour & 0xFFFFu;
    else if constexpr (N == 3)
        return colour & 0xFFFFFFu;
    else
        return colour;
}

// Blend forms. blend() takes 0 <= a <= 256, wide() any weight up to 8 x 255; put() is what an
// opaque colour write leaves.
struct Masked16
{
    ChannelMasks m;
    uint32_t channel(uint32_t d, uint32_t s, uint32_t mask, int32_t a) const
    {
        const int32_t t = int32_t(d & mask);
        const int32_t u = int32_t(s & mask);
        return uint32_t(t + (((u - t) * a) >> 8)) & mask;
    }
    uint32_t blend(uint32_t d, uint32_t s, int32_t a) const
    {
        return channel(d, s, m.red, a) | channel(d, s, m.green, a) | channel(d, s, m.blue, a);
    }
    uint32_t wide(uint32_t d, uint32_t s, int32_t a) const { return blend(d, s, a); }
    uint32_t add(uint32_t d, uint32_t s) const { return addMasked(d, s, m); }
    uint32_t put(uint32_t, uint32_t c) const { return c; }
};

struct MaskedBytes32
{
    uint32_t keep;
    uint32_t blend(uint32_t d, uint32_t s, int32_t a) const
    {
        return lerpBytes(d, s, uint32_t(a)) & keep;
    }
    uint32_t add(uint32_t d, uint32_t s) const { return addBytes(d, s) & keep; }
    uint32_t put(uint32_t, uint32_t c) const { return c; }
};

struct MaskedAny32
{
    ChannelMasks m;
    uint32_t blend(uint32_t d, uint32_t s, int32_t a) const { return blendMasked(d, s, m, a); }
    uint32_t add(uint32_t d, uint32_t s) const { return addMasked(d, s, m); }
    uint32_t put(uint32_t, uint32_t c) const { return c; }
};

struct Bytes24
{
    uint32_t blend(uint32_t d, uint32_t s, int32_t a) const
    {
        return lerpBytes(d, s, uint32_t(a)) & 0xFFFFFFu;
    }
    uint32_t wide(uint32_t d, uint32_t s, int32_t a) const { return blendBytes3(d, s, a); }
    uint32_t add(uint32_t d, uint32_t s) const { return addBytes(d, s) & 0xFFFFFFu; }
    uint32_t put(uint32_t, uint32_t c) const { return c; }
};

// Byte form on bytes 0 to 2 of a 32-bit pixel; byte 3 is the target's own.
struct BytesKeep32
{
    uint32_t blend(uint32_t d, uint32_t s, int32_t a) const
    {
        return (lerpBytes(d, s, uint32_t(a)) & 0xFFFFFFu) | (d & 0xFF000000u);
    }
    uint32_t wide(uint32_t d, uint32_t s, int32_t a) const
    {
        return blendBytes3(d, s, a) | (d & 0xFF000000u);
    }
    uint32_t put(uint32_t d, uint32_t c) const { return (d & 0xFF000000u) | (c & 0xFFFFFFu); }
};

// Calls f with the blend form of a depth: masked for 16 and 32 bits, bytes for 24; the colour
// kinds' buffer forms (byteForm) work on bytes 0 to 2 at 32 bits too.
template <int N, bool kByteForm, class F> void withBlender(const PixelFormat& format, F&& f)
{
    const ChannelMasks m = channelMasks(format);
    if constexpr (N == 2)
        f(Masked16{m});
    else if constexpr (N == 3)
        f(Bytes24{});
    else if constexpr (kByteForm)
        f(BytesKeep32{});
    else if (channelsAreBytes(m))
        f(MaskedBytes32{m.red | m.green | m.blue});
    else
        f(MaskedAny32{m});
}

// One comparison chain per call picks the kernel of the depth; other depths draw nothing.
template <auto kernel16, auto kernel24, auto kernel32, class... Args>
void byDepth(int32_t bitsPerPixel, Args&&... args)
{
    switch (bitsPerPixel)
    {
    case 16:
        kernel16(args...);
        break;
    case 24:
        kernel24(args...);
        break;
    case 32:
        kernel32(args...);
        break;
    }
}

// Mathematical modulo for tiles: -1 becomes size - 1.
inline int32_t wrapIntoTile(int32_t value, int32_t size)
{
    const int32_t r = int32_t(int64_t(value) % size);
    return r < 0 ? r + size : r;
}

#if defined(__SSE2__)
// Four 32-bit pixels at once in 16-bit lanes: s a + d (256 - a) never exceeds 255 x 256, so the
// lane arithmetic is exact. The weights come as one lane per channel (aLo: pixels 0 and 1).
inline __m128i lerpBytesSse(__m128i d, __m128i s, __m128i aLo, __m128i aHi)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i lo =
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), aLo),
                      _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(k256, aLo)));
    const __m128i hi =
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), aHi),
                      _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(k256, aHi)));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

inline __m128i selectSse(__m128i condition, __m128i whenTrue, __m128i whenFalse)
{
    return _mm_or_si128(_mm_and_si128(condition, whenTrue), _mm_andnot_si128(condition, whenFalse));
}

// Four mask bytes as weights per channel lane and as one 32-bit lane per pixel.
struct MaskLanes
{
    __m128i lo;
    __m128i hi;
    __m128i perPixel;
};

inline MaskLanes maskLanes(const uint8_t* mask)
{
    int32_t four;
    std::memcpy(&four, mask, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
    const __m128i pairs = _mm_unpacklo_epi16(m16, m16);
    return {_mm_unpacklo_epi32(pairs, pairs), _mm_unpackhi_epi32(pairs, pairs),
            _mm_unpacklo_epi16(m16, zero)};
}
#endif
