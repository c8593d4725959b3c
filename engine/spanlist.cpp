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

// One row through the three-state machine, appended to `list`, and its stretches of non-zero
// bytes to `runs`. Every change of state opens a new count word at the next multiple of 4, even
// when the run it closes was empty; a run is as long as it goes, so it fills its word alone.
void encodeRow(const uint8_t* row, int32_t rowLength, int32_t rowIndex, std::vector<uint8_t>& list,
               std::vector<CopyRun>& runs)
{
    size_t count = list.size(); // the open count word
    list.resize(count + 4);
    auto open = [&]()
    {
        count = (list.size() + 3) & ~size_t(3);
        list.resize(count + 4);
    };
    int state = 0;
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
        const int32_t length = end - i;
        std::memcpy(list.data() + count, &length, 4);
        if (state == 0 && stretchFrom >= 0)
        {
            runs.push_back({rowIndex, stretchFrom, i - stretchFrom});
            stretchFrom = -1;
        }
        else if (state != 0 && stretchFrom < 0)
            stretchFrom = i;
        if (state == 1)
            list.insert(list.end(), row + i, row + end);
        i = end;
    }
    if (stretchFrom >= 0)
        runs.push_back({rowIndex, stretchFrom, rowLength - stretchFrom});
    // Complete the open group so that every row ends with its opaque count.
    for (; state < 2; ++state)
        open();
}

} // namespace

SpanList* encodeSpanList(const uint8_t* mask, int32_t rowLength, int32_t rows)
{
    if (rowLength < 0)
        rowLength = 0;
    // The rows are encoded once into a list that grows as it must, then copied into the block
    // beside the run table.
    std::vector<uint8_t> list;
    std::vector<CopyRun> runs;
    try
    {
        list.reserve(size_t(std::min<int64_t>(
            kSpanListHeaderSize + 16 * int64_t(std::max(rows, 0)) + int64_t(rowLength) * rows / 4,
            int64_t(1) << 20)));
        list.resize(kSpanListHeaderSize);
        for (int32_t j = 0; j < rows; ++j)
        {
            encodeRow(mask + int64_t(j) * rowLength, rowLength, j, list, runs);
            if (list.size() > size_t(INT32_MAX))
                return nullptr;
        }
        list.resize(list.size() + 4);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    if (list.size() > size_t(INT32_MAX))
        return nullptr;
    const int32_t size = int32_t(list.size());
    const int64_t blockSize =
        copyRunTableOffset(size) + 4 + int64_t(runs.size()) * int64_t(sizeof(CopyRun));
    if (blockSize > INT32_MAX)
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(blockSize)));
    if (!block)
        return nullptr;
    std::memcpy(block, list.data(), list.size());
    uint8_t* table = block + copyRunTableOffset(size);
    std::memset(block + size, 0, size_t(table - (block + size)));
    const int32_t runCount = int32_t(runs.size());
    std::memcpy(table, &runCount, 4);
    if (runCount > 0)
        std::memcpy(table + 4, runs.data(), runs.size() * sizeof(CopyRun));
    SpanList header{size, rowLength, rows < 0 ? 0 : rows};
    std::memcpy(block, &header, sizeof header);
    return reinterpret_cast<SpanList*>(block);
}
