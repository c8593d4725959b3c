/*
 * Converts rectangles of pixels by passing each one through a common form of four 8-bit channels.
 * The source depth picks a reader in convertPixels, the target depth picks a writer in
 * convertFrom, and convertRows is instantiated for each such pair, so no depth is tested inside
 * the pixel loop. Readers and writers only borrow the caller's formats and palette for the length
 * of the call, and nothing is kept between calls. extractAlphaMask stands apart and copies bytes
 * without consulting a format.
 */
#include "engine/pixelconvert.h"

namespace {

// One pixel between reader and writer.
struct Channels
{
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t alpha;
};

// Assembled byte by byte, so p needs no alignment and three-byte pixels work too: the bytes 0x34,
// 0x12 give 0x1234 on any host.
uint32_t readLE(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t(p[i]) << (8 * i);
    return value;
}

void writeLE(uint8_t* p, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// Alpha is set to opaque here; Reader32 replaces it with the stored one.
Channels unpackPixel(const PixelFormat& f, uint32_t p)
{
    return {unpackChannel(p, f.redMask, f.redShift, f.redLoss),
            unpackChannel(p, f.greenMask, f.greenShift, f.greenLoss),
            unpackChannel(p, f.blueMask, f.blueShift, f.blueLoss), 255};
}

struct Reader8
{
    static constexpr int kBytes = 1;
    const uint8_t* palette;
    Channels operator()(const uint8_t* p) const
    {
        // Entries are four bytes apart, so index 3 reads bytes 12 to 14; index 255 needs the full
        // 1024-byte table.
        const uint8_t* entry = palette + 4 * p[0];
        return {entry[0], entry[1], entry[2], 255};
    }
};

// 16- and 24-bit sources carry no alpha: they read as opaque.
template <int Bytes> struct ReaderOpaque
{
    static constexpr int kBytes = Bytes;
    const PixelFormat& format;
    Channels operator()(const uint8_t* p) const { return unpackPixel(format, readLE(p, Bytes)); }
};

struct Reader32
{
    static constexpr int kBytes = 4;
    const PixelFormat& format;
    Channels operator()(const uint8_t* p) const
    {
        const uint32_t value = readLE(p, 4);
        Channels c = unpackPixel(format, value);
        c.alpha = unpackChannel(value, format.alphaMask, format.alphaShift, format.alphaLoss);
        return c;
    }
};

// The 16- and 24-bit writers store no alpha; the 32-bit writer adds it.
template <int Bytes> struct Writer
{
    static constexpr int kBytes = Bytes;
    const PixelFormat& format;
    void operator()(uint8_t* p, const Channels& c) const
    {
        uint32_t value = packRGB(format, c.red, c.green, c.blue);
        if constexpr (Bytes == 4)
            value |= packChannel(c.alpha, format.alphaLoss, format.alphaShift);
        writeLE(p, value, Bytes);
    }
};

template <typename Read, typename Write>
void convertRows(const Read& read, const Write& write, uint8_t* target, int32_t targetPitch,
                 const uint8_t* source, int32_t sourcePitch, int32_t width, int32_t height)
{
    for (int32_t row = 0; row < height; ++row)
    {
        // The offset is widened before multiplying, so on 64-bit targets a large row times pitch
        // does not overflow 32 bits. A negative pitch walks the rows upwards.
        const uint8_t* from = source + intptr_t(row) * sourcePitch;
        uint8_t* to = target + intptr_t(row) * targetPitch;
        for (int32_t x = 0; x < width; ++x)
        {
            // The pixel is read whole before its target is written. Converting in place still
            // fails when pixels widen: from 16 to 32 bits, the first write covers bytes 0 to 3 and
            // destroys source pixel 1 before it is read.
            write(to, read(from));
            from += Read::kBytes;
            to += Write::kBytes;
        }
    }
}

template <typename Read>
int convertFrom(const Read& read, const PixelFormat& targetFormat, uint8_t* target,
                int32_t targetPitch, const uint8_t* source, int32_t sourcePitch, int32_t width,
                int32_t height)
{
    switch (targetFormat.bitsPerPixel)
    {
    case 16:
        convertRows(read, Writer<2>{targetFormat}, target, targetPitch, source, sourcePitch, width,
                    height);
        return 1;
    case 24:
        convertRows(read, Writer<3>{targetFormat}, target, targetPitch, source, sourcePitch, width,
                    height);
        return 1;
    case 32:
        convertRows(read, Writer<4>{targetFormat}, target, targetPitch, source, sourcePitch, width,
                    height);
        return 1;
    }
    // An 8-bit target would get two bytes per one-byte step and spill past its rows: refused.
    return 0;
}

} // namespace

int convertPixels(const PixelFormat& targetFormat, const PixelFormat& sourceFormat, uint8_t* target,
                  int32_t targetPitch, const uint8_t* palette, const uint8_t* source,
                  int32_t sourcePitch, int32_t width, int32_t height)
{
    // Only the pointers are checked: a zero or negative width or height passes, converts nothing
    // and still returns 1 for supported depths.
    if (!target || !source)
        return 0;
    switch (sourceFormat.bitsPerPixel)
    {
    case 8:
        // Only this source depth looks at the palette; the others accept null.
        if (!palette)
            return 0;
        return convertFrom(Reader8{palette}, targetFormat, target, targetPitch, source, sourcePitch,
                           width, height);
    case 16:
        return convertFrom(ReaderOpaque<2>{sourceFormat}, targetFormat, target, targetPitch, source,
                           sourcePitch, width, height);
    case 24:
        return convertFrom(ReaderOpaque<3>{sourceFormat}, targetFormat, target, targetPitch, source,
                           sourcePitch, width, height);
    case 32:
        return convertFrom(Reader32{sourceFormat}, targetFormat, target, targetPitch, source,
                           sourcePitch, width, height);
    }
    return 0;
}

void extractAlphaMask(int32_t height, uint8_t* mask, const uint8_t* source, int32_t maskPitch,
                      int32_t sourcePitch, int32_t width)
{
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* from = source + intptr_t(row) * sourcePitch;
        uint8_t* to = mask + intptr_t(row) * maskPitch;
        // Pixel x = 2 takes byte 11, wherever a format's alpha mask may lie.
        for (int32_t x = 0; x < width; ++x)
            to[x] = from[4 * x + 3];
    }
}
