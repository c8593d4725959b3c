#include "platform/scramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> counting(int length)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

} // namespace

TEST(Scramble, EachPassUndoesItself)
{
    for (int length : {0, 1, 15, 16, 17, 40, 1000})
    {
        const std::vector<uint8_t> plain = counting(length);
        std::vector<uint8_t> bytes = plain;
        descrambleBlocks(bytes.data(), length);
        descrambleBlocks(bytes.data(), length);
        EXPECT_EQ(bytes, plain) << "blocks, length " << length;
        xorDescramble(bytes.data(), length);
        if (length > 0)
        {
            EXPECT_NE(bytes, plain) << "xor changes every file";
        }
        xorDescramble(bytes.data(), length);
        EXPECT_EQ(bytes, plain) << "xor, length " << length;
        scrambleFile(bytes.data(), length);
        descrambleFile(bytes.data(), length);
        EXPECT_EQ(bytes, plain) << "write order then read order, length " << length;
    }
}

TEST(Scramble, BlocksSwapOnlyWholeBlocksAndMaskedPositions)
{
    std::vector<uint8_t> bytes = counting(15);
    descrambleBlocks(bytes.data(), 15);
    EXPECT_EQ(bytes, counting(15)) << "a short tail stays";

    bytes = counting(40);
    descrambleBlocks(bytes.data(), 40);
    for (int i = 0; i < 40; ++i)
    {
        const int inBlock = i % 16;
        const int half = inBlock % 8;
        int expect = i;
        if (i < 32 && (kScrambleSwapMask & (1 << half)))
            expect = inBlock < 8 ? i + 8 : i - 8;
        EXPECT_EQ(bytes[static_cast<size_t>(i)], expect) << "position " << i;
    }
}

TEST(Scramble, XorKeyStreamShiftsByItselfAndRestarts)
{
    // Each key shifts left by its own low five bits; a key shifted to 0 restarts the stream.
    std::vector<uint8_t> expect;
    uint8_t key = kScrambleStreamStart;
    for (int i = 0; i < 12; ++i)
    {
        expect.push_back(key);
        const unsigned count = key & 31u;
        key = count >= 8 ? 0 : static_cast<uint8_t>((key << count) & 0xFF);
        if (key == 0)
            key = kScrambleStreamStart;
    }
    std::vector<uint8_t> zeros(12, 0);
    xorDescramble(zeros.data(), 12);
    EXPECT_EQ(zeros, expect);
    // Our start value gives the stream 61 C2 08, over and over.
    const uint8_t start[] = {0x61, 0xC2, 0x08, 0x61, 0xC2, 0x08};
    EXPECT_EQ(0, std::memcmp(zeros.data(), start, sizeof start));
}

TEST(Scramble, NegativeLengthAndNullDoNothing)
{
    std::vector<uint8_t> bytes = counting(32);
    descrambleBlocks(bytes.data(), -5);
    xorDescramble(bytes.data(), -1);
    EXPECT_EQ(bytes, counting(32));
    descrambleBlocks(nullptr, 16);
    xorDescramble(nullptr, 16);
}

TEST(Crc32, KnownVectorsAndChaining)
{
    const auto crcOf = [](uint32_t crc, const char* text)
    {
        return computeCrc32(crc, reinterpret_cast<const uint8_t*>(text),
                            static_cast<int32_t>(std::strlen(text)));
    };
    EXPECT_EQ(crcOf(0, "123456789"), 0xCBF43926u);
    EXPECT_EQ(crcOf(0, "The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(crcOf(0, ""), 0u);
    EXPECT_EQ(crcOf(crcOf(0, "12345"), "6789"), 0xCBF43926u);
    EXPECT_EQ(crcOf(0x1234u, ""), 0x1234u) << "no bytes keep the running value";
    EXPECT_EQ(computeCrc32(0x1234u, nullptr, 9), 0u);
}

// The pack format pinned by one whole small file. The stored bytes were worked out by hand:
// each plain byte is xored with the key of its position (61 C2 08 repeating), then in the one
// whole block positions 1, 3, 4 and 6 (the set bits of 5A) trade places with 9, 11, 12 and 14;
// the last 6 bytes are a tail no block reaches. Reading undoes the blocks first, then the xor.
TEST(Scramble, AWholeFileReadsInItsOwnOrder)
{
    const std::string plain = "<W name=\"x\" n=\"42\"/>\r\n";
    const std::vector<uint8_t> stored = {0x5D, 0x19, 0x28, 0x28, 0x0F, 0x65, 0x2A, 0xFF,
                                         0x2A, 0x95, 0xE0, 0x0F, 0xA3, 0xFF, 0x04, 0x55,
                                         0xF0, 0x2A, 0x4E, 0xFC, 0x05, 0x6B};
    ASSERT_EQ(plain.size(), stored.size());
    std::vector<uint8_t> bytes = stored;
    descrambleFile(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain);
    bytes.assign(plain.begin(), plain.end());
    scrambleFile(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(bytes, stored);
}
