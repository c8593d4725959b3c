#include "platform/pixelformat.h"

#include <cstring>

PixelFormat screenPixelFormat;
PixelFormat* currentPixelFormat = &screenPixelFormat;

namespace {

// Only the lowest run of ones counts: a gapped mask keeps the bits below its gap.
void describeChannel(uint32_t mask, uint32_t& storedMask, int32_t& bits, int32_t& shift,
                     int32_t& loss)
{
    storedMask = mask;
    bits = 0;
    shift = 0;
    while (mask != 0 && (mask & 1u) == 0)
    {
        ++shift;
        mask >>= 1;
    }
    while (mask & 1u)
    {
        ++bits;
        mask >>= 1;
    }
    loss = 8 - bits;
}

} // namespace

void PixelFormat::Set(int32_t bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    if (bits == 8)
    {
        red = 0xFF0000;
        green = 0xFF00;
        blue = 0xFF;
    }
    bitsPerPixel = bits;
    describeChannel(red, redMask, redBits, redShift, redLoss);
    describeChannel(green, greenMask, greenBits, greenShift, greenLoss);
    describeChannel(blue, blueMask, blueBits, blueShift, blueLoss);
    describeChannel(alpha, alphaMask, alphaBits, alphaShift, alphaLoss);
}

uint32_t packRGB(const PixelFormat& format, uint8_t red, uint8_t green, uint8_t blue)
{
    return packChannel(red, format.redLoss, format.redShift) |
           packChannel(green, format.greenLoss, format.greenShift) |
           packChannel(blue, format.blueLoss, format.blueShift);
}

int convertPalette32(const PixelFormat& format, const uint8_t* entries, uint32_t* out)
{
    if (!entries || !out)
        return 0;
    for (int i = 0; i < 256; ++i)
        out[i] = packRGB(format, entries[i * 4], entries[i * 4 + 1], entries[i * 4 + 2]);
    return 1;
}

int convertPalette16(const PixelFormat& format, const uint8_t* entries, uint16_t* out)
{
    if (!entries || !out)
        return 0;
    for (int i = 0; i < 256; ++i)
        out[i] = uint16_t(packRGB(format, entries[i * 4], entries[i * 4 + 1], entries[i * 4 + 2]));
    return 1;
}

void convertPaletteBlock(const PixelFormat& format, const uint8_t* entries, PaletteBlock& block)
{
    if (!entries)
        return;
    memmove(block.paletteEntries, entries, sizeof block.paletteEntries);
    if (format.bitsPerPixel == 16)
        convertPalette16(format, block.paletteEntries, block.convertedPixels16);
    else
        convertPalette32(format, block.paletteEntries, block.convertedPixels);
}
