#include "engine/palettelookup.h"

#include "engine/spanlist.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

// Palette lookups 64 pixels a step where the processor permutes bytes across two registers,
// chosen once, at load time. Each byte of the converted colours becomes a plane of 256 entries
// in four registers, and 64 indices take two permutes and a select per plane instead of a load
// each; the planes are then interleaved back into pixels. The indices are put in an order first
// that the in-lane interleaving turns back into the row's order. No lambdas here: they would not
// be compiled for this processor.
bool hasBytePermutes()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
}
const bool kBytePermutes = hasBytePermutes();

constexpr int64_t kLookupStep = 64;

struct BytePermute
{
    alignas(64) uint8_t from[64];
};

template <class Rule> constexpr BytePermute bytePermute(Rule rule)
{
    BytePermute permute{};
    for (int p = 0; p < 64; ++p)
        permute.from[p] = uint8_t(rule(p));
    return permute;
}

// Byte b of entry m goes to lane b (32-bit colours) or half b (16-bit colours).
constexpr BytePermute kPlanes32 = bytePermute([](int p) { return 4 * (p % 16) + p / 16; });
constexpr BytePermute kPlanes16 = bytePermute([](int p) { return 2 * (p % 32) + p / 32; });
// Position p of lane l holds the index whose pixel the interleave puts there: for 32-bit pixels
// lane l of output k takes positions 4k to 4k + 3 of lane l of each plane, for 16-bit pixels
// lane l of output h takes positions 8h to 8h + 7.
constexpr BytePermute kOrder32 =
    bytePermute([](int p) { return 16 * ((p / 4) % 4) + 4 * (p / 16) + p % 4; });
constexpr BytePermute kOrder16 =
    bytePermute([](int p) { return 32 * ((p / 8) % 2) + 8 * (p / 16) + p % 8; });

#define BYTE_PERMUTES __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The zero-masking forms of the permutes with every lane taken: GCC 12 warns falsely on the
// undefined pass-through of the plain forms.
constexpr __mmask64 kAll = ~__mmask64(0);

// planes[b][q]: byte b of the colours of entries 64q to 64q + 63.
template <int N>
BYTE_PERMUTES inline void loadPlanes(const PaletteBlock& palette, __m512i (&planes)[N][4])
{
    const auto* table = reinterpret_cast<const uint8_t*>(palette.convertedPixels);
    if constexpr (N == 2)
    {
        const __m512i split = _mm512_load_si512(kPlanes16.from);
        for (int q = 0; q < 4; ++q)
        {
            const __m512i first =
                _mm512_maskz_permutexvar_epi8(kAll, split, _mm512_loadu_si512(table + 128 * q));
            const __m512i second = _mm512_maskz_permutexvar_epi8(
                kAll, split, _mm512_loadu_si512(table + 128 * q + 64));
            planes[0][q] = _mm512_maskz_shuffle_i64x2(0xFF, first, second, 0x44);
            planes[1][q] = _mm512_maskz_shuffle_i64x2(0xFF, first, second, 0xEE);
        }
    }
    else
    {
        // Each load of 16 entries is split into its four bytes by lane, then each four loads'
        // lanes are transposed.
        const __m512i split = _mm512_load_si512(kPlanes32.from);
        for (int q = 0; q < 4; ++q)
        {
            __m512i g[4];
            for (int e = 0; e < 4; ++e)
                g[e] = _mm512_maskz_permutexvar_epi8(kAll, split,
                                                     _mm512_loadu_si512(table + 256 * q + 64 * e));
            const __m512i low01 = _mm512_maskz_shuffle_i64x2(0xFF, g[0], g[1], 0x44);
            const __m512i high01 = _mm512_maskz_shuffle_i64x2(0xFF, g[0], g[1], 0xEE);
            const __m512i low23 = _mm512_maskz_shuffle_i64x2(0xFF, g[2], g[3], 0x44);
            const __m512i high23 = _mm512_maskz_shuffle_i64x2(0xFF, g[2], g[3], 0xEE);
            planes[0][q] = _mm512_maskz_shuffle_i64x2(0xFF, low01, low23, 0x88);
            planes[1][q] = _mm512_maskz_shuffle_i64x2(0xFF, low01, low23, 0xDD);
            planes[2][q] = _mm512_maskz_shuffle_i64x2(0xFF, high01, high23, 0x88);
            planes[3][q] = _mm512_maskz_shuffle_i64x2(0xFF, high01, high23, 0xDD);
        }
    }
}

// Up to 64 pixels from as many indices; a short step loads and stores only its own.
template <int N, bool kShort>
BYTE_PERMUTES inline void lookupStep(uint8_t* target, const uint8_t* indices, int64_t count,
                                     const __m512i (&planes)[N][4], __m512i order)
{
    const __mmask64 taken = kShort ? (__mmask64(1) << count) - 1 : kAll;
    const __m512i loaded =
        kShort ? _mm512_maskz_loadu_epi8(taken, indices) : _mm512_loadu_si512(indices);
    const __m512i index = _mm512_maskz_permutexvar_epi8(kAll, order, loaded);
    // The permutes read seven bits of each index; the eighth picks the upper half of the planes.
    const __mmask64 upper = _mm512_movepi8_mask(index);
    __m512i bytes[N];
    for (int b = 0; b < N; ++b)
        bytes[b] = _mm512_mask_blend_epi8(
            upper, _mm512_permutex2var_epi8(planes[b][0], index, planes[b][1]),
            _mm512_permutex2var_epi8(planes[b][2], index, planes[b][3]));
    __m512i out[N];
    if constexpr (N == 2)
    {
        out[0] = _mm512_unpacklo_epi8(bytes[0], bytes[1]);
        out[1] = _mm512_unpackhi_epi8(bytes[0], bytes[1]);
    }
    else
    {
        const __m512i low01 = _mm512_unpacklo_epi8(bytes[0], bytes[1]);
        const __m512i high01 = _mm512_unpackhi_epi8(bytes[0], bytes[1]);
        const __m512i low23 = _mm512_unpacklo_epi8(bytes[2], bytes[3]);
        const __m512i high23 = _mm512_unpackhi_epi8(bytes[2], bytes[3]);
        out[0] = _mm512_unpacklo_epi16(low01, low23);
        out[1] = _mm512_unpackhi_epi16(low01, low23);
        out[2] = _mm512_unpacklo_epi16(high01, high23);
        out[3] = _mm512_unpackhi_epi16(high01, high23);
    }
    constexpr int kPixelsPerOut = 64 / N;
    for (int k = 0; k < N; ++k)
    {
        uint8_t* at = target + 64 * k;
        if constexpr (!kShort)
            _mm512_storeu_si512(at, out[k]);
        else if constexpr (N == 2)
            _mm512_mask_storeu_epi16(at, __mmask32(taken >> (kPixelsPerOut * k)), out[k]);
        else
            _mm512_mask_storeu_epi32(at, __mmask16(taken >> (kPixelsPerOut * k)), out[k]);
    }
}

template <int N>
BYTE_PERMUTES inline void lookupRun(uint8_t* target, const uint8_t* indices, int64_t n,
                                    const __m512i (&planes)[N][4], __m512i order)
{
    int64_t i = 0;
    for (; i + kLookupStep <= n; i += kLookupStep)
        lookupStep<N, false>(target + i * N, indices + i, kLookupStep, planes, order);
    if (i < n)
        lookupStep<N, true>(target + i * N, indices + i, n - i, planes, order);
}

template <int N> BYTE_PERMUTES inline __m512i lookupOrder()
{
    return _mm512_load_si512(N == 2 ? kOrder16.from : kOrder32.from);
}

template <int N>
BYTE_PERMUTES void lookupRows(uint8_t* target, int32_t targetPitch, const uint8_t* indices,
                              int32_t indexPitch, int32_t width, int32_t height,
                              const PaletteBlock& palette)
{
    __m512i planes[N][4];
    loadPlanes<N>(palette, planes);
    const __m512i order = lookupOrder<N>();
    for (int32_t j = 0; j < height; ++j)
        lookupRun<N>(target + int64_t(j) * targetPitch, indices + int64_t(j) * indexPitch, width,
                     planes, order);
}

// The runs of a copy-run table at `at`, field by field.
template <int N>
BYTE_PERMUTES void lookupCopyRuns(uint8_t* origin, int32_t targetPitch, const uint8_t* indices,
                                  int32_t indexPitch, const PaletteBlock& palette,
                                  const uint8_t* at)
{
    __m512i planes[N][4];
    loadPlanes<N>(palette, planes);
    const __m512i order = lookupOrder<N>();
    const int32_t runs = readSpanWord(at);
    for (int32_t r = 0; r < runs; ++r)
    {
        const int32_t row = readSpanWord(at);
        const int32_t from = readSpanWord(at);
        const int32_t count = readSpanWord(at);
        lookupRun<N>(origin + int64_t(row) * targetPitch + int64_t(from) * N,
                     indices + int64_t(row) * indexPitch + from, count, planes, order);
    }
}

} // namespace

bool lookupPaletteRows(uint8_t* target, int32_t targetPitch, int pixelBytes, const uint8_t* indices,
                       int32_t indexPitch, const PaletteBlock& palette, int32_t width,
                       int32_t height)
{
    if (!kBytePermutes)
        return false;
    if (pixelBytes == 2)
        lookupRows<2>(target, targetPitch, indices, indexPitch, width, height, palette);
    else
        lookupRows<4>(target, targetPitch, indices, indexPitch, width, height, palette);
    return true;
}

bool lookupPaletteCopyRuns(uint8_t* origin, int32_t targetPitch, int pixelBytes,
                           const uint8_t* indices, int32_t indexPitch, const PaletteBlock& palette,
                           const uint8_t* runs)
{
    if (!kBytePermutes)
        return false;
    if (pixelBytes == 2)
        lookupCopyRuns<2>(origin, targetPitch, indices, indexPitch, palette, runs);
    else
        lookupCopyRuns<4>(origin, targetPitch, indices, indexPitch, palette, runs);
    return true;
}

#else

bool lookupPaletteRows(uint8_t*, int32_t, int, const uint8_t*, int32_t, const PaletteBlock&,
                       int32_t, int32_t)
{
    return false;
}

bool lookupPaletteCopyRuns(uint8_t*, int32_t, int, const uint8_t*, int32_t, const PaletteBlock&,
                           const uint8_t*)
{
    return false;
}

#endif
