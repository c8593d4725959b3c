#include "engine/spanlist.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The partial run that starts at `from` (its bytes neither transparent nor opaque) copied to
// `out`; returns its end. Whole blocks are stored before they are tested, so up to 31 bytes past
// the run's copy are written too: the caller zeroes them.
int32_t copyPartialRun(const uint8_t* row, int32_t from, int32_t rowLength, uint8_t* out)
{
    int32_t i = from;
#if defined(__SSE2__)
    auto ends = [row, from, out](int32_t at)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (at - from)), bytes);
        return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8(-1))));
    };
    for (; i + 32 <= rowLength; i += 32)
        if (const uint32_t marks = uint32_t(ends(i)) | uint32_t(ends(i + 16)) << 16)
            return i + std::countr_zero(marks);
    for (; i + 16 <= rowLength; i += 16)
        if (const int marks = ends(i))
            return i + std::countr_zero(uint32_t(marks));
#endif
    for (; i < rowLength && row[i] != 0 && row[i] != 255; ++i)
        out[i - from] = row[i];
    return i;
}

// Where a list grows into: the block that becomes the SpanList, with room for one more row of
// any content before each row is encoded, so that a row writes through a plain cursor.
struct ListBlock
{
    uint8_t* bytes = nullptr;
    int64_t size = 0;
    int64_t capacity = 0;

    bool Reserve(int64_t needed)
    {
        if (needed <= capacity)
            return true;
        const int64_t grown = std::max(needed, 2 * capacity);
        auto* moved = static_cast<uint8_t*>(std::realloc(bytes, size_t(grown)));
        if (!moved)
            return false;
        bytes = moved;
        capacity = grown;
        return true;
    }
};

// The most bytes one row can take: a group of three counts (and up to three bytes of filler)
// for each mask byte and one more, plus the partial bytes themselves, and the 32 bytes a copy of
// partial bytes may write past its end.
int64_t rowBound(int32_t rowLength)
{
    return 16 * int64_t(rowLength) + 48;
}

void putWord(uint8_t* at, int32_t value)
{
    std::memcpy(at, &value, 4);
}

// One row through the three-state machine, written from `out` (a multiple of 4 into the list),
// and its stretches of non-zero bytes appended to `runs`; returns the end of the row's bytes.
// Each state takes its count word in turn, an empty run a zero, so a row is whole groups of
// transparent count, partial count, the partial bytes filled with zeros up to a word, and opaque
// count; the row ends after the group that reaches its end.
uint8_t* encodeRow(const uint8_t* row, int32_t rowLength, int32_t rowIndex, uint8_t* out,
                   std::vector<CopyRun>& runs)
{
    int32_t stretchFrom = -1; // where the open stretch of non-zero bytes began
    int32_t i = 0;
    for (;;)
    {
        const int32_t clear = firstByteNot(row, i, rowLength, 0);
        putWord(out, clear - i);
        if (clear > i && stretchFrom >= 0)
        {
            runs.push_back({rowIndex, stretchFrom, i - stretchFrom});
            stretchFrom = -1;
        }
        i = clear;
        if (i < rowLength && stretchFrom < 0)
            stretchFrom = i;
        const int32_t partialEnd = i < rowLength ? copyPartialRun(row, i, rowLength, out + 8) : i;
        const int32_t partials = partialEnd - i;
        putWord(out + 4, partials);
        out += 8;
        if (partials > 0)
        {
            // The filler up to the next word is zero, and so is what the copy wrote past it.
            std::memset(out + partials, 0, 32);
            out += (partials + 3) & ~3;
        }
        i = partialEnd;
        const int32_t opaqueEnd = i < rowLength ? firstByteNot(row, i, rowLength, 255) : i;
        putWord(out, opaqueEnd - i);
        out += 4;
        i = opaqueEnd;
        if (i >= rowLength)
            break;
    }
    if (stretchFrom >= 0)
        runs.push_back({rowIndex, stretchFrom, rowLength - stretchFrom});
    return out;
}

} // namespace

SpanList* encodeSpanList(const uint8_t* mask, int32_t rowLength, int32_t rows)
{
    if (rowLength < 0)
        rowLength = 0;
    rows = std::max(rows, 0);
    // The rows go straight into the block, grown as it must; the run table, whose size is known
    // only at the end, follows it there.
    ListBlock list;
    std::vector<CopyRun> runs;
    auto fail = [&list]()
    {
        std::free(list.bytes);
        return nullptr;
    };
    try
    {
        runs.reserve(size_t(std::min(rows, 1 << 16)));
        if (!list.Reserve(
                std::max<int64_t>(std::min<int64_t>(kSpanListHeaderSize + 16 * int64_t(rows) +
                                                        int64_t(rowLength) * rows / 4,
                                                    int64_t(1) << 20),
                                  kSpanListHeaderSize + rowBound(rowLength) + 4)))
            return fail();
        list.size = kSpanListHeaderSize;
        for (int32_t j = 0; j < rows; ++j)
        {
            if (!list.Reserve(list.size + rowBound(rowLength) + 4))
                return fail();
            uint8_t* end = encodeRow(mask + int64_t(j) * rowLength, rowLength, j,
                                     list.bytes + list.size, runs);
            list.size = end - list.bytes;
            if (list.size > INT32_MAX)
                return fail();
        }
    }
    catch (const std::bad_alloc&)
    {
        return fail();
    }
    putWord(list.bytes + list.size, 0);
    list.size += 4;
    if (list.size > INT32_MAX)
        return fail();
    const int32_t size = int32_t(list.size);
    const int64_t tableOffset = copyRunTableOffset(size);
    const int64_t blockSize = tableOffset + 4 + int64_t(runs.size()) * int64_t(sizeof(CopyRun));
    if (blockSize > INT32_MAX || !list.Reserve(blockSize))
        return fail();
    // Give back what the estimate left over: masks of a bank stay for the whole game.
    if (blockSize < list.capacity)
        if (auto* fitted = static_cast<uint8_t*>(std::realloc(list.bytes, size_t(blockSize))))
            list.bytes = fitted;
    uint8_t* block = list.bytes;
    uint8_t* table = block + tableOffset;
    std::memset(block + size, 0, size_t(table - (block + size)));
    putWord(table, int32_t(runs.size()));
    if (!runs.empty())
        std::memcpy(table + 4, runs.data(), runs.size() * sizeof(CopyRun));
    SpanList header{size, rowLength, rows};
    std::memcpy(block, &header, sizeof header);
    return reinterpret_cast<SpanList*>(block);
}
