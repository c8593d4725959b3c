#include "engine/spanlist.h"

#include <cstdlib>

namespace {

// The mask bytes a run of each state holds: transparent, partly covered, opaque.
bool inRun(int state, uint8_t v)
{
    return state == 0 ? v == 0 : state == 1 ? v != 0 && v != 255 : v == 255;
}

// One row through the three-state machine; with `out` null it only measures. Returns the
// offset after the row. Every change of state opens a new count word at the next multiple of 4,
// even when the run it closes was empty.
int64_t encodeRow(const uint8_t* row, int32_t rowLength, uint8_t* out, int64_t offset)
{
    auto align = [](int64_t at) { return (at + 3) & ~int64_t(3); };
    int state = 0;
    int64_t count = offset; // offset of the open count word
    offset += 4;
    auto bump = [&]()
    {
        if (out)
        {
            int32_t value;
            std::memcpy(&value, out + count, 4);
            ++value;
            std::memcpy(out + count, &value, 4);
        }
    };
    auto open = [&]()
    {
        offset = align(offset);
        count = offset;
        offset += 4;
    };
    for (int32_t i = 0; i < rowLength;)
    {
        const uint8_t v = row[i];
        if (!inRun(state, v))
        {
            state = (state + 1) % 3;
            open();
            continue;
        }
        bump();
        if (state == 1)
        {
            if (out)
                out[offset] = v;
            ++offset;
        }
        ++i;
    }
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
    for (int32_t j = 0; j < rows; ++j)
        size = encodeRow(mask + int64_t(j) * rowLength, rowLength, nullptr, size);
    size += 4;
    if (size > INT32_MAX)
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (!block)
        return nullptr;
    std::memset(block, 0, size_t(size));
    SpanList header{int32_t(size), rowLength, rows < 0 ? 0 : rows};
    std::memcpy(block, &header, sizeof header);
    int64_t offset = kSpanListHeaderSize;
    for (int32_t j = 0; j < rows; ++j)
        offset = encodeRow(mask + int64_t(j) * rowLength, rowLength, block, offset);
    return reinterpret_cast<SpanList*>(block);
}
