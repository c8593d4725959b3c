/*
 * Turns channel masks into the shift, width and loss of each channel, and uses these to pack 8-bit
 * colours into pixels. PixelFormat::Set has to run first: until then each loss is 8 and colours
 * pack to 0. Single colours go through packRGB and whole palettes through convertEntries, and both
 * must give the same values. convertPaletteBlock keeps the source palette next to its packed form.
 */
#include "platform/pixelformat.h"

#include <bit>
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
    // The test for zero matters: without it an empty mask would be shifted forever in search of
    // its lowest one.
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
    // Mask 0x07E0 gives shift 5, bits 6 and loss 2. A mask without ones gives loss 8, which the
    // packing code takes as no channel.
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

namespace {

// One channel's packing with its range checks taken out of the loop: a channel that packs to
// nothing keeps no bits.
struct ChannelPacking
{
    uint32_t keep = 0;
    int32_t loss = 0;
    int32_t shift = 0;

    // The early return leaves keep and both shifts at 0, so Pack yields 0 and never shifts out of
    // range. A channel wider than 8 bits has a negative loss, which becomes 0 as in packChannel.
    ChannelPacking(int32_t channelLoss, int32_t channelShift)
    {
        if (channelLoss >= 8 || channelShift < 0 || channelShift >= 32)
            return;
        keep = ~0u;
        loss = channelLoss > 0 ? channelLoss : 0;
        shift = channelShift;
    }
    uint32_t Pack(uint32_t value) const { return ((value >> loss) << shift) & keep; }
};

// The same packing as packRGB over the 256 entries, each read as one little-endian word so
// that the loop vectorises.
template <typename Pixel>
void convertEntries(const PixelFormat& format, const uint8_t* __restrict entries,
                    Pixel* __restrict out)
{
    static_assert(std::endian::native == std::endian::little);
    const ChannelPacking red(format.redLoss, format.redShift);
    const ChannelPacking green(format.greenLoss, format.greenShift);
    const ChannelPacking blue(format.blueLoss, format.blueShift);
    uint32_t words[256];
    // Copying first lets the entries start at any byte address. Red lands in the low byte of each
    // word.
    memcpy(words, entries, sizeof words);
    for (int i = 0; i < 256; ++i)
        out[i] = Pixel(red.Pack(words[i] & 0xFF) | green.Pack((words[i] >> 8) & 0xFF) |
                       blue.Pack((words[i] >> 16) & 0xFF));
}

} // namespace

int convertPalette32(const PixelFormat& format, const uint8_t* entries, uint32_t* out)
{
    if (!entries || !out)
        return 0;
    convertEntries(format, entries, out);
    return 1;
}

int convertPalette16(const PixelFormat& format, const uint8_t* entries, uint16_t* out)
{
    if (!entries || !out)
        return 0;
    convertEntries(format, entries, out);
    return 1;
}

void convertPaletteBlock(const PixelFormat& format, const uint8_t* entries, PaletteBlock& block)
{
    if (!entries)
        return;
    // memmove allows the source to be this block's own palette, so a block can be converted again
    // for another format.
    memmove(block.paletteEntries, entries, sizeof block.paletteEntries);
    if (format.bitsPerPixel == 16)
        convertPalette16(format, block.paletteEntries, block.convertedPixels16);
    else
        convertPalette32(format, block.paletteEntries, block.convertedPixels);
}
