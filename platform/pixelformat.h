// How the bits of a pixel hold its channels, and 8-bit palettes converted to a target format.
#pragma once
#include <cstdint>

struct PixelFormat
{
    int32_t bitsPerPixel = 0;
    uint32_t redMask = 0;
    int32_t redBits = 0;
    int32_t redShift = 0;
    int32_t redLoss = 8;
    uint32_t greenMask = 0;
    int32_t greenBits = 0;
    int32_t greenShift = 0;
    int32_t greenLoss = 8;
    uint32_t blueMask = 0;
    int32_t blueBits = 0;
    int32_t blueShift = 0;
    int32_t blueLoss = 8;
    uint32_t alphaMask = 0;
    int32_t alphaBits = 0;
    int32_t alphaShift = 0;
    int32_t alphaLoss = 8;

    // Fills every field from the masks; 8-bit formats always get the FF0000/FF00/FF masks.
    void Set(int32_t bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
    bool operator==(const PixelFormat&) const = default;
};

// 256 colours (red, green, blue, unused) and the same colours packed for one target format:
// 256 32-bit values, or 256 16-bit values in the first half of the array for 16-bit targets.
struct PaletteBlock
{
    uint8_t paletteEntries[1024] = {};
    union
    {
        uint32_t convertedPixels[256] = {};
        uint16_t convertedPixels16[512];
    };
};

extern PixelFormat screenPixelFormat;
extern PixelFormat* currentPixelFormat;

// 1, or 0 (writing nothing) when a pointer is null.
int convertPalette32(const PixelFormat& format, const uint8_t* entries, uint32_t* out);
int convertPalette16(const PixelFormat& format, const uint8_t* entries, uint16_t* out);

// Copies the 1024-byte palette into the block and converts it with the converter the
// target's depth needs.
void convertPaletteBlock(const PixelFormat& format, const uint8_t* entries, PaletteBlock& block);

// An 8-bit channel value packed into its place in a pixel: (value >> loss) << shift, in 32 bits.
// A channel without mask has loss 8 and packs to nothing.
inline uint32_t packChannel(uint8_t value, int32_t loss, int32_t shift)
{
    if (loss >= 8 || shift < 0 || shift >= 32)
        return 0;
    return (loss > 0 ? uint32_t(value >> loss) : uint32_t(value)) << shift;
}

// A channel of a pixel as an 8-bit value whose dropped low bits are zero (a 5-bit 31 gives
// 248): the shifted value is cut to 8 bits before the shift by the loss, which stays in 8 bits.
inline uint8_t unpackChannel(uint32_t pixel, uint32_t mask, int32_t shift, int32_t loss)
{
    if (loss >= 8 || shift < 0 || shift >= 32)
        return 0;
    const uint8_t value = uint8_t((pixel & mask) >> shift);
    return loss > 0 ? uint8_t(value << loss) : value;
}

// One colour packed into the format, with no alpha bits.
uint32_t packRGB(const PixelFormat& format, uint8_t red, uint8_t green, uint8_t blue);
