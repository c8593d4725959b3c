/*
 * Checks convertPixels and extractAlphaMask against pixels worked out by hand, and convertPixels
 * also against a slow per-pixel conversion built from the channel masks alone. readValue and
 * writeValue carry pixels between bytes and integers, lowest byte first, so one reference serves 8
 * to 32 bits. The reference widens a channel to a byte and then cuts it to the target's width.
 * Targets are filled with 0xEE beforehand, so a write outside the converted pixels shows up as a
 * changed byte.
 */
#include "engine/pixelconvert.h"
#include "tests/engine/pixeltest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

const PixelFormat kScreen32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
const PixelFormat kNoAlpha32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
const PixelFormat kRgba32 = makeFormat(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000); // PNG order
const PixelFormat k24 = makeFormat(24, 0xFF0000, 0xFF00, 0xFF, 0);
const PixelFormat k565 = makeFormat(16, 0xF800, 0x7E0, 0x1F, 0);
const PixelFormat k555 = makeFormat(16, 0x7C00, 0x3E0, 0x1F, 0);
// An 8-bit source takes its colours from the palette, so its masks stay zero.
const PixelFormat k8 = makeFormat(8, 0, 0, 0, 0);

uint32_t readValue(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void writeValue(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The lowest set bit of a mask and the length of the run of ones it starts.
void describeMask(uint32_t mask, uint32_t& low, uint32_t& bits)
{
    // The mask must not be 0, as low divides below. For 0x7E0 this gives 0x20, and 0x7E0 / 0x20 =
    // 0x3F makes six bits.
    low = mask & ~(mask - 1);
    bits = 0;
    while ((mask / low) >> bits & 1u)
        ++bits;
}

// A plain per-pixel conversion straight from the masks, written apart from the kernel: the
// channel is scaled down to its top byte by hand rather than through shifts and losses.
uint32_t referencePixel(const PixelFormat& to, const PixelFormat& from, const uint8_t* palette,
                        uint32_t p)
{
    auto take = [](uint32_t value, uint32_t mask) -> uint32_t
    {
        // A missing channel reads as 0, which is why a 32-bit source without alpha gets alpha 0
        // rather than 255.
        if (!mask)
            return 0;
        uint32_t low, bits;
        describeMask(mask, low, bits);
        const uint32_t channel = ((value & mask) / low) & ((1u << bits) - 1);
        // Narrow channels move up and the low bits stay 0: a five-bit 31 becomes 248, not 255.
        return bits >= 8 ? (channel & 0xFF) : channel << (8 - bits);
    };
    auto put = [](uint32_t byte, uint32_t mask) -> uint32_t
    {
        if (!mask)
            return 0;
        uint32_t low, bits;
        describeMask(mask, low, bits);
        // Multiplying by the lowest bit moves the channel into place: 128 in the green of 565 is
        // 32 * 0x20 = 0x400.
        return (bits >= 8 ? byte : byte >> (8 - bits)) * low;
    };
    // Sources other than 32-bit ones carry no alpha and count as opaque.
    uint32_t r, g, b, a = 255;
    if (from.bitsPerPixel == 8)
    {
        // A palette entry is four bytes, red, green and blue first; the fourth is not read.
        r = palette[4 * p];
        g = palette[4 * p + 1];
        b = palette[4 * p + 2];
    }
    else
    {
        r = take(p, from.redMask);
        g = take(p, from.greenMask);
        b = take(p, from.blueMask);
        if (from.bitsPerPixel == 32)
            a = take(p, from.alphaMask);
    }
    uint32_t v = put(r, to.redMask) | put(g, to.greenMask) | put(b, to.blueMask);
    if (to.bitsPerPixel == 32)
        v |= put(a, to.alphaMask);
    return v;
}

} // namespace

TEST(ConvertPixels, HandComputedPixels)
{
    uint8_t palette[1024] = {};
    palette[4 * 7 + 0] = 10;
    palette[4 * 7 + 1] = 20;
    palette[4 * 7 + 2] = 30;
    palette[4 * 200 + 0] = 255;
    palette[4 * 200 + 1] = 128;
    palette[4 * 200 + 2] = 0;
    const struct
    {
        const char* name;
        const PixelFormat& to;
        const PixelFormat& from;
        uint32_t source;
        // Worked for 8 to 565 with entry 200: 255 >> 3 = 31 gives 0xF800, 128 >> 2 = 32 gives
        // 0x400, together 0xFC00. For 555 to 565, green 31 becomes 248, then 62, so its lowest bit
        // is 0 and white reads 0xFFDF.
        uint32_t expected;
    } cases[] = {
        {"8 to 32: opaque", kScreen32, k8, 7, 0xFF0A141E},
        {"8 to 24", k24, k8, 7, 0x0A141E},
        {"8 to 565", k565, k8, 200, 0xFC00},
        {"8 to 555", k555, k8, 200, 0x7E00},
        {"32 without alpha to 32: alpha 0", kScreen32, kNoAlpha32, 0x123456, 0x00123456},
        {"565 red to 32: 248, not 255", kScreen32, k565, 0xF800, 0xFFF80000},
        {"565 white to 555", k555, k565, 0xFFFF, 0x7FFF},
        {"555 to 565: new low bits zero", k565, k555, 0x7FFF, 0xFFDF},
        {"RGBA to screen: red and blue swap", kScreen32, kRgba32, 0x80332211, 0x80112233},
        {"24 to 32", kScreen32, k24, 0xABCDEF, 0xFFABCDEF},
        {"32 to 24 drops alpha", k24, kScreen32, 0x7F010203, 0x010203},
    };
    for (const auto& c : cases)
    {
        const int fromBytes = c.from.bitsPerPixel / 8;
        const int toBytes = c.to.bitsPerPixel / 8;
        uint8_t source[4] = {};
        // Eight bytes leave room for the guard byte after a four-byte pixel.
        uint8_t target[8];
        std::memset(target, 0xEE, sizeof target);
        writeValue(source, c.source, fromBytes);
        ASSERT_EQ(convertPixels(c.to, c.from, target, toBytes, palette, source, fromBytes, 1, 1), 1)
            << c.name;
        EXPECT_EQ(readValue(target, toBytes), c.expected) << c.name;
        EXPECT_EQ(target[toBytes], 0xEE) << c.name << ": wrote past the pixel";
    }
}

TEST(ConvertPixels, UnsupportedInputsLeaveTheTargetUntouched)
{
    uint8_t palette[1024] = {};
    const uint8_t source[64] = {1, 2, 3, 4, 5, 6, 7, 8};
    const PixelFormat k12 = makeFormat(12, 0xF00, 0xF0, 0xF, 0);
    // Fifteen-bit layouts must be declared as 16 bits, as k555 is; a count of 15 is refused.
    const PixelFormat k15 = makeFormat(15, 0x7C00, 0x3E0, 0x1F, 0);
    const struct
    {
        const char* name;
        const PixelFormat& to;
        const PixelFormat& from;
        const uint8_t* palette;
    } cases[] = {
        {"12-bit source", kScreen32, k12, palette},
        {"12-bit target", k12, kScreen32, palette},
        {"15-bit target", k15, k565, palette},
        {"8-bit target", k8, kScreen32, palette},
        {"8-bit source without palette", kScreen32, k8, nullptr},
    };
    for (const auto& c : cases)
    {
        uint8_t target[64];
        std::memset(target, 0xEE, sizeof target);
        // At four bytes a pixel, 4 x 4 pixels with pitch 16 cover exactly the 64 bytes that the
        // loop below inspects.
        EXPECT_EQ(convertPixels(c.to, c.from, target, 16, c.palette, source, 16, 4, 4), 0)
            << c.name;
        for (uint8_t byte : target)
            ASSERT_EQ(byte, 0xEE) << c.name;
    }
    uint8_t target[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // An empty rectangle in a supported pair is a success that writes nothing.
    EXPECT_EQ(convertPixels(kScreen32, kScreen32, target, 4, nullptr, source, 4, 0, 1), 1);
    EXPECT_EQ(convertPixels(kScreen32, kScreen32, target, 4, nullptr, source, 4, 1, 0), 1);
    EXPECT_EQ(readValue(target, 4), 0xEEEEEEEEu);
}

// Every supported pair over random pixels, in rectangles whose rows have padding that must
// stay untouched, against the plain per-pixel loop.
TEST(ConvertPixels, MatchesAPlainLoopForEveryPair)
{
    std::mt19937 random(1234);
    uint8_t palette[1024];
    for (auto& byte : palette)
        byte = uint8_t(random());
    const PixelFormat* sources[] = {&k8, &k565, &k555, &k24, &kScreen32, &kNoAlpha32, &kRgba32};
    // No 8-bit target, since that is refused; 7 sources and 6 targets make 42 pairs.
    const PixelFormat* targets[] = {&k565, &k555, &k24, &kScreen32, &kNoAlpha32, &kRgba32};
    const int width = 13, height = 5;
    for (const PixelFormat* from : sources)
        for (const PixelFormat* to : targets)
        {
            const int fromBytes = from->bitsPerPixel / 8;
            const int toBytes = to->bitsPerPixel / 8;
            // Odd padding makes some rows start at odd offsets, such as with a 16-bit target's
            // pitch of 13 * 2 + 5 = 31.
            const int sourcePitch = width * fromBytes + 3;
            const int targetPitch = width * toBytes + 5;
            std::vector<uint8_t> source(sourcePitch * height);
            for (auto& byte : source)
                byte = uint8_t(random());
            std::vector<uint8_t> target(targetPitch * height, 0xEE);
            ASSERT_EQ(convertPixels(*to, *from, target.data(), targetPitch, palette, source.data(),
                                    sourcePitch, width, height),
                      1);
            // Same fill as the target, so comparing the whole buffers checks the padding too.
            std::vector<uint8_t> expected(targetPitch * height, 0xEE);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const uint32_t p =
                        readValue(&source[y * sourcePitch + x * fromBytes], fromBytes);
                    writeValue(&expected[y * targetPitch + x * toBytes],
                               referencePixel(*to, *from, palette, p), toBytes);
                }
            ASSERT_EQ(target, expected) << from->bitsPerPixel << " to " << to->bitsPerPixel
                                        << " bits, red mask " << std::hex << to->redMask;
        }
}

TEST(ExtractAlphaMask, FourthByteOfEachPixel)
{
    const uint8_t source[2][16] = {
        {1, 2, 3, 10, 1, 2, 3, 20, 1, 2, 3, 30, 9, 9, 9, 9}, // last 4 bytes are row padding
        {1, 2, 3, 40, 1, 2, 3, 50, 1, 2, 3, 60, 9, 9, 9, 9},
    };
    uint8_t mask[2][5];
    std::memset(mask, 0xEE, sizeof mask);
    // The arguments are the row count, mask, source, mask pitch, source pitch and width. Columns 3
    // and 4 of the mask lie beyond the width and keep their fill.
    extractAlphaMask(2, &mask[0][0], &source[0][0], 5, 16, 3);
    const uint8_t expected[2][5] = {{10, 20, 30, 0xEE, 0xEE}, {40, 50, 60, 0xEE, 0xEE}};
    EXPECT_EQ(std::memcmp(mask, expected, sizeof mask), 0);
}
