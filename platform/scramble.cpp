/*
 * Undoes and applies a byte scrambling in place, and computes CRC-32 through zlib. Reading swaps
 * bytes first and then applies the xor stream; writing runs the same two passes in reverse order.
 */
#include "platform/scramble.h"

#include <utility>
#include <zlib.h>

void descrambleBlocks(uint8_t* data, int32_t length)
{
    if (data == nullptr || length <= 0)
        return;
    // A tail shorter than 16 bytes is not swapped: of 40 bytes, the last 8 go only through the xor
    // pass.
    const int32_t blocks = length / 16;
    for (int32_t b = 0; b < blocks; ++b)
    {
        uint8_t* block = data + b * 16;
        for (int i = 0; i < 8; ++i)
            if (kScrambleSwapMask & (1u << i))
                std::swap(block[i], block[8 + i]);
    }
}

void xorDescramble(uint8_t* data, int32_t length)
{
    if (data == nullptr || length <= 0)
        return;
    uint8_t key = kScrambleStreamStart;
    for (int32_t i = 0; i < length; ++i)
    {
        data[i] ^= key;
        // The next key depends on the key alone, never on the data: 0x61 shifts by 1 to 0xC2, that
        // by 2 to 0x08, and that by 8 to 0, which restarts at 0x61.
        const unsigned count = key & 31u;
        key = count >= 8 ? 0 : static_cast<uint8_t>(key << count);
        if (key == 0)
            key = kScrambleStreamStart;
    }
}

void descrambleFile(uint8_t* data, int32_t length)
{
    descrambleBlocks(data, length);
    xorDescramble(data, length);
}

void scrambleFile(uint8_t* data, int32_t length)
{
    xorDescramble(data, length);
    descrambleBlocks(data, length);
}

uint32_t computeCrc32(uint32_t crc, const uint8_t* data, int32_t length)
{
    if (data == nullptr)
        return 0;
    if (length <= 0)
        return crc;
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
}
