/*
 * Checks how channel masks turn into bit counts, shifts and losses, and how those values drive
 * packing, unpacking and palette conversion. A format must go through Set first, because the
 * converters and channel helpers work from what it derives. Some results are pinned as literals,
 * while another test compares both converters with packRGB across a whole palette. A separate test
 * covers the integer sine and cosine tables, which have to be built before they are read.
 */
#include "platform/mathutil.h"
#include "platform/pixelformat.h"

#include <gtest/gtest.h>

TEST(PixelFormat, ChannelsFromMasks)
{
    // Shift is the position of the mask's lowest set bit and loss is 8 minus the bit count: 0x7E0
    // starts at bit 5 and has six bits, so it gives 6, 5, 2. An empty mask gives 0, 0, 8. The last
    // row's red mask 0xF0F has a gap, and only its lowest run of four bits counts. At 8 bits the
    // masks are ignored and the colours get fixed 8-bit positions.
    const struct
    {
        int bits;
        uint32_t r, g, b, a;
        int expect[4][3]; // bits, shift, loss per channel
    } cases[] = {
        {8, 0, 0, 0, 0, {{8, 16, 0}, {8, 8, 0}, {8, 0, 0}, {0, 0, 8}}},
        {16, 0xF800, 0x7E0, 0x1F, 0, {{5, 11, 3}, {6, 5, 2}, {5, 0, 3}, {0, 0, 8}}},
        {16, 0x7C00, 0x3E0, 0x1F, 0, {{5, 10, 3}, {5, 5, 3}, {5, 0, 3}, {0, 0, 8}}},
        {24, 0xFF0000, 0xFF00, 0xFF, 0, {{8, 16, 0}, {8, 8, 0}, {8, 0, 0}, {0, 0, 8}}},
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, {{8, 16, 0}, {8, 8, 0}, {8, 0, 0}, {8, 24, 0}}},
        {32, 0xF0F, 0xF000, 0, 0, {{4, 0, 4}, {4, 12, 4}, {0, 0, 8}, {0, 0, 8}}},
    };
    for (const auto& c : cases)
    {
        PixelFormat f;
        f.Set(c.bits, c.r, c.g, c.b, c.a);
        const int got[4][3] = {{f.redBits, f.redShift, f.redLoss},
                               {f.greenBits, f.greenShift, f.greenLoss},
                               {f.blueBits, f.blueShift, f.blueLoss},
                               {f.alphaBits, f.alphaShift, f.alphaLoss}};
        for (int ch = 0; ch < 4; ++ch)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(got[ch][k], c.expect[ch][k]) << c.bits << " bits, channel " << ch;
    }
}

TEST(PixelFormat, PalettesConvertPerDepth)
{
    uint8_t entries[1024] = {};
    const uint8_t colours[][3] = {{255, 128, 0}, {0, 0, 0}, {255, 255, 255}, {8, 4, 200}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            entries[i * 4 + k] = colours[i][k];

    PixelFormat f32, f555, f565, f24;
    f32.Set(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    f555.Set(16, 0x7C00, 0x3E0, 0x1F, 0);
    f565.Set(16, 0xF800, 0x7E0, 0x1F, 0);
    f24.Set(24, 0xFF0000, 0xFF00, 0xFF, 0);

    PaletteBlock block;
    convertPaletteBlock(f32, entries, block);
    EXPECT_EQ(block.convertedPixels[0], 0xFF8000u); // alpha bits never set
    EXPECT_EQ(block.convertedPixels[2], 0xFFFFFFu);
    EXPECT_EQ(block.convertedPixels[3], 0x0804C8u);
    convertPaletteBlock(f24, entries, block);
    EXPECT_EQ(block.convertedPixels[3], 0x0804C8u);
    // Each component loses its low bits before it is shifted into place. For the first colour, 255
    // >> 3 is 31 and 128 >> 3 is 16, so 31 << 10 plus 16 << 5 gives 0x7E00.
    convertPaletteBlock(f555, entries, block);
    EXPECT_EQ(block.convertedPixels16[0], 0x7E00u);
    EXPECT_EQ(block.convertedPixels16[2], 0x7FFFu);
    EXPECT_EQ(block.convertedPixels16[3], (1 << 10) | (0 << 5) | 25);
    // Green keeps six bits here, so the value 4 survives as 4 >> 2 = 1, whereas the 555 format
    // above reduced it to 0.
    convertPaletteBlock(f565, entries, block);
    EXPECT_EQ(block.convertedPixels16[0], 0xFC00u);
    EXPECT_EQ(block.convertedPixels16[2], 0xFFFFu);
    EXPECT_EQ(block.convertedPixels16[3], (1 << 11) | (1 << 5) | 25);

    uint32_t untouched[256] = {7};
    EXPECT_EQ(convertPalette32(f32, nullptr, untouched), 0);
    EXPECT_EQ(untouched[0], 7u);
    EXPECT_EQ(convertPalette16(f565, entries, nullptr), 0);
}

TEST(PixelFormat, EveryConvertedEntryIsTheColourPacked)
{
    uint8_t entries[1024];
    // The cast wraps at 256, so i * 37 alone would repeat after 64 entries; adding i / 4 makes the
    // later entries differ.
    for (int i = 0; i < 1024; ++i)
        entries[i] = uint8_t(i * 37 + i / 4);
    PixelFormat f32, f565, noBlue;
    f32.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    f565.Set(16, 0xF800, 0x7E0, 0x1F, 0);
    noBlue.Set(32, 0xFF0000, 0xFF00, 0, 0);
    for (const PixelFormat* format : {&f32, &f565, &noBlue})
    {
        uint32_t wide[256];
        uint16_t narrow[256];
        ASSERT_EQ(convertPalette32(*format, entries, wide), 1);
        // The 16-bit converter accepts 32-bit formats too, and then stores the low half of the
        // packed value, which is why the comparison below narrows it.
        ASSERT_EQ(convertPalette16(*format, entries, narrow), 1);
        for (int i = 0; i < 256; ++i)
        {
            const uint32_t packed =
                packRGB(*format, entries[i * 4], entries[i * 4 + 1], entries[i * 4 + 2]);
            ASSERT_EQ(wide[i], packed) << format->bitsPerPixel << " entry " << i;
            ASSERT_EQ(narrow[i], uint16_t(packed)) << format->bitsPerPixel << " entry " << i;
        }
    }
}

TEST(TrigTables, TruncatedWithTheGamesPi)
{
    buildTrigTables();
    EXPECT_EQ(cosTable[0], 1024);
    // Values are cut toward zero, so a product just short of 1024 becomes 1023, and one just short
    // of -1024 becomes -1023. The same cut separates cosTable[60] from sinTable[30]: one lands at
    // or just above 512, the other just below it.
    EXPECT_EQ(sinTable[90], 1023);
    EXPECT_EQ(cosTable[180], -1023);
    EXPECT_EQ(sinTable[270], -1023);
    EXPECT_EQ(cosTable[360], 1023);
    EXPECT_EQ(cosTable[60], 512);
    EXPECT_EQ(sinTable[30], 511);
    EXPECT_EQ(cosTable[90], 0);
    EXPECT_EQ(sinTable[180], 0);
    EXPECT_FLOAT_EQ(tableCos(0), 1.0f);
    // Angle -360 must read like entry 360, which holds 1023, and not like entry 0, which holds
    // 1024.
    EXPECT_FLOAT_EQ(tableCos(-360), 1023.0f / 1024.0f);
    EXPECT_FLOAT_EQ(tableSin(-90), -1023.0f / 1024.0f);
    EXPECT_FLOAT_EQ(tableCos(450), tableCos(90));
    EXPECT_EQ(scaledCos(60, 100), 50);
    EXPECT_EQ(scaledSin(-90, 1024), -1023);
}

TEST(PixelFormat, ChannelsUnpackWithZeroLowBits)
{
    PixelFormat f555;
    f555.Set(16, 0x7C00, 0x3E0, 0x1F, 0);
    // Red is 31, green 16 and blue 1. Unpacking shifts each left by its loss of 3 without filling
    // the low bits, so full red comes back as 248, not 255.
    const uint32_t pixel = 0x7C00 | (16 << 5) | 1;
    EXPECT_EQ(unpackChannel(pixel, f555.redMask, f555.redShift, f555.redLoss), 248);
    EXPECT_EQ(unpackChannel(pixel, f555.greenMask, f555.greenShift, f555.greenLoss), 128);
    EXPECT_EQ(unpackChannel(pixel, f555.blueMask, f555.blueShift, f555.blueLoss), 8);
    EXPECT_EQ(unpackChannel(pixel, f555.alphaMask, f555.alphaShift, f555.alphaLoss), 0);
    EXPECT_EQ(packChannel(255, f555.alphaLoss, f555.alphaShift), 0u); // no mask, no bits
}
