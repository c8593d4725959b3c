#include "engine/spanlist.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The mask bytes a run of each state holds: transparent, partly covered, opaque.
bool inRun(int state, uint8_t v)
{
    return state == 0 ? v == 0 : state == 1 ? v != 0 && v != 255 : v == 255;
}

// The top bit of each zero byte of a word. A borrow can mark a byte above a zero one as well,
// so only the lowest mark is exact: the scans below only look at that one.
uint64_t zeroBytes(uint64_t word)
{
    return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
}

// The first index from i on whose byte is transparent or opaque, eight bytes at a time.
int32_t partialRunEnd(const uint8_t* row, int32_t i, int32_t rowLength)
{
    auto ends = [](uint64_t word) { return zeroBytes(word) | zeroBytes(~word); };
    for (; i + 8 <= rowLength; i += 8)
        if (const uint64_t marks = ends(loadWord(row + i)))
            return i + std::countr_zero(marks) / 8;
    uint64_t tail = 0;
    std::memcpy(&tail, row + i, size_t(rowLength - i));
    // The bytes past the row read as transparent, which ends the run there at the latest.
    return std::min(rowLength, i + std::countr_zero(ends(tail)) / 8);
}

// The end of the run of `state` that starts at i.
int32_t runEnd(const uint8_t* row, int32_t i, int32_t rowLength, int state)
{
    if (state != 1)
        return firstByteNot(row, i, rowLength, state == 0 ? 0 : 255);
    return partialRunEnd(row, i, rowLength);
}

// One row through the three-state machine. Measuring (`out` null), it notes the row's
// stretches of non-zero bytes in `runs`; writing, it fills in the words and partial bytes.
// Returns the offset after the row. Every change of state opens a new count word at the next
// multiple of 4, even when the run it closes was empty.
int64_t encodeRow(const uint8_t* row, int32_t rowLength, int32_t rowIndex, uint8_t* out,
                  int64_t offset, std::vector<CopyRun>* runs)
{
    auto align = [](int64_t at) { return (at + 3) & ~int64_t(3); };
    int state = 0;
    int64_t count = offset; // offset of the open count word
    offset += 4;
    auto open = [&]()
    {
        offset = align(offset);
        count = offset;
        offset += 4;
    };
    int32_t stretchFrom = -1; // where the open stretch of non-zero bytes began
    for (int32_t i = 0; i < rowLength;)
    {
        if (!inRun(state, row[i]))
        {
            state = (state + 1) % 3;
            open();
            continue;
        }
        const int32_t end = runEnd(row, i, rowLength, state);
        if (out)
        {
            int32_t value;
            std::memcpy(&value, out + count, 4);
            value += end - i;
            std::memcpy(out + count, &value, 4);
        }
        else if (state == 0 && stretchFrom >= 0)
        {
            runs->push_back({rowIndex, stretchFrom, i - stretchFrom});
            stretchFrom = -1;
        }
        else if (state != 0 && stretchFrom < 0)
            stretchFrom = i;
        if (state == 1)
        {
            if (out)
                std::memcpy(out + offset, row + i, size_t(end - i));
            offset += end - i;
        }
        i = end;
    }
    if (stretchFrom >= 0)
        runs->push_back({rowIndex, stretchFrom, rowLength - stretchFrom});
    // Complete the open group so that every row ends with its opaque count.
    for (; state < 2; ++state)
        open();
    return offset;
}

} // namespace

SpanList* encodeSpanList(const uint8_t* mask, int32_t rowLength, int32_t rows)
{
    if (rowLength < 0)
        rowLength = 0;
    int64_t size = kSpanListHeaderSize;
    std::vector<CopyRun> runs;
    try
    {
        for (int32_t j = 0; j < rows; ++j)
            size = encodeRow(mask + int64_t(j) * rowLength, rowLength, j, nullptr, size, &runs);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    size += 4;
    if (size > INT32_MAX)
        return nullptr;
    const int64_t blockSize =
        copyRunTableOffset(int32_t(size)) + 4 + int64_t(runs.size()) * int64_t(sizeof(CopyRun));
    if (blockSize > INT32_MAX)
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(blockSize)));
    if (!block)
        return nullptr;
    std::memset(block, 0, size_t(blockSize));
    uint8_t* table = block + copyRunTableOffset(int32_t(size));
    const int32_t runCount = int32_t(runs.size());
    std::memcpy(table, &runCount, 4);
    if (runCount > 0)
        std::memcpy(table + 4, runs.data(), runs.size() * sizeof(CopyRun));
    SpanList header{int32_t(size), rowLength, rows < 0 ? 0 : rows};
    std::memcpy(block, &header, sizeof header);
    int64_t offset = kSpanListHeaderSize;
    for (int32_t j = 0; j < rows; ++j)
        offset = encodeRow(mask + int64_t(j) * rowLength, rowLength, j, block, offset, nullptr);
    return reinterpret_cast<SpanList*>(block);
}
