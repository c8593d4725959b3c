// The run-length form of an 8-bit mask: per row, groups of a transparent run, the partial mask
// bytes themselves and an opaque run, so that whole-image masked draws skip and copy by runs.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Eight bytes from any address as one word.
inline uint64_t loadWord(const uint8_t* at)
{
    uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

// The first index from i on whose byte is not `value`, 64 bytes at a time while they all match,
// then 16 or eight: masks are mostly long transparent or opaque stretches.
inline int32_t firstByteNot(const uint8_t* row, int32_t i, int32_t rowLength, uint8_t value)
{
    static_assert(std::endian::native == std::endian::little);
    const uint64_t pattern = 0x0101010101010101ull * value;
#if defined(__SSE2__)
    const __m128i repeated = _mm_set1_epi8(char(value));
    auto against = [row, repeated](int32_t at) {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)), repeated);
    };
    for (; i + 64 <= rowLength; i += 64)
    {
        const __m128i any = _mm_or_si128(_mm_or_si128(against(i), against(i + 16)),
                                         _mm_or_si128(against(i + 32), against(i + 48)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF)
            break;
    }
    for (; i + 16 <= rowLength; i += 16)
        if (const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(against(i), _mm_setzero_si128()));
            same != 0xFFFF)
            return i + std::countr_zero(uint32_t(~same));
#else
    for (; i + 32 <= rowLength; i += 32)
        if (((loadWord(row + i) ^ pattern) | (loadWord(row + i + 8) ^ pattern) |
             (loadWord(row + i + 16) ^ pattern) | (loadWord(row + i + 24) ^ pattern)) != 0)
            break;
#endif
    for (; i + 8 <= rowLength; i += 8)
        if (const uint64_t differ = loadWord(row + i) ^ pattern)
            return i + std::countr_zero(differ) / 8;
    while (i < rowLength && row[i] == value)
        ++i;
    return i;
}

// The header of one block allocated with std::malloc; the rows follow it in the same block and
// a zero word ends it. Free the block with std::free.
struct SpanList
{
    int32_t totalSize;
    int32_t width;
    int32_t height;
};

constexpr int32_t kSpanListHeaderSize = 12;

// The rows begin right after the header; every count word sits at a multiple of 4.
inline const uint8_t* spanListRows(const SpanList& spans)
{
    return reinterpret_cast<const uint8_t*>(&spans) + kSpanListHeaderSize;
}

inline int32_t readSpanWord(const uint8_t*& cursor)
{
    int32_t value;
    std::memcpy(&value, cursor, 4);
    cursor += 4;
    return value;
}

// Steps over n partial bytes and the zero filler that brings the cursor back to a word. Hard
// edges hold no partial bytes and soft ones mostly one to four (one word): those cases are
// branches the processor predicts, so the next group's address does not wait for this count to
// arrive from memory (the empty statements keep the compiler from making them selects). The
// one-word case is tested first and laid out straight through, since soft sprites mostly take it.
inline const uint8_t* skipSpanPartials(const uint8_t* partials, int32_t n)
{
    if (uint32_t(n) - 1u < 4u) [[likely]]
    {
        asm("" ::: "memory");
        return partials + 4;
    }
    if (n == 0)
    {
        asm("" ::: "memory");
        return partials;
    }
    return partials + ((uint32_t(n) + 3u) & ~3u);
}

// The stretches between transparent runs (partial and opaque pixels alike), decoded once by
// encodeSpanList and kept in the same block right after the list, for the kinds that copy both:
// a run count, then the runs in row order. The list's own bytes (totalSize of them) are
// untouched by it; a list copied by its totalSize alone has no table, so lists are only ever
// made by encodeSpanList.
struct CopyRun
{
    int32_t row;
    int32_t from;
    int32_t count;
};

inline int64_t copyRunTableOffset(int32_t totalSize)
{
    return (int64_t(totalSize) + 7) & ~int64_t(7);
}

inline const uint8_t* copyRunTable(const SpanList& spans)
{
    return reinterpret_cast<const uint8_t*>(&spans) + copyRunTableOffset(spans.totalSize);
}

// The SpanList of `rows` rows of `rowLength` mask bytes each, rows `rowLength` bytes apart;
// nullptr when the memory cannot be had.
SpanList* encodeSpanList(const uint8_t* mask, int32_t rowLength, int32_t rows);
