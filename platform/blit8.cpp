/*
 * Copies rectangles of bytes row by row, either whole or only where the source is not 0. The
 * masked copies share one loop, forEachSetByte, and differ in the small function that picks the
 * byte to write; blitRect moves entire rows instead. Nothing is checked against the buffers'
 * sizes, so callers have to clip the rectangle on both sides first.
 */
#include "platform/blit8.h"

#include <cstring>

namespace {

// Byte (x, y) of a buffer, with the row offset widened so large buffers cannot overflow it.
inline uint8_t* byteAt(uint8_t* base, int32_t pitch, int32_t x, int32_t y)
{
    // With a pitch of 640, byte (5, 2) lies at 2 * 640 + 5 = 1285.
    return base + int64_t(y) * pitch + x;
}

// The read-only twin, so that sources stay const.
inline const uint8_t* byteAt(const uint8_t* base, int32_t pitch, int32_t x, int32_t y)
{
    return base + int64_t(y) * pitch + x;
}

// Sprites and masks are mostly clear, so four clear source bytes are skipped with one test.
template <typename Write>
void forEachSetByte(uint8_t* target, int32_t targetPitch, int32_t targetX, int32_t targetY,
                    const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
                    int32_t width, int32_t height, Write write)
{
    if (width <= 0 || height <= 0)
        return;
    for (int32_t row = 0; row < height; ++row)
    {
        uint8_t* out = byteAt(target, targetPitch, targetX, targetY + row);
        const uint8_t* in = byteAt(source, sourcePitch, sourceX, sourceY + row);
        int32_t i = 0;
        // A width of 10 gives groups at 0 and 4 and leaves bytes 8 and 9 to the loop after this
        // one.
        for (; i + 4 <= width; i += 4)
        {
            uint32_t group;
            // Copied out because the source position may not be aligned for a 32-bit read.
            // Comparing with 0 works in either byte order.
            memcpy(&group, in + i, 4);
            if (group == 0)
                continue;
            // A group with any set byte is still tested byte by byte, so its clear bytes leave the
            // target alone.
            for (int32_t k = i; k < i + 4; ++k)
                if (in[k] != 0)
                    out[k] = write(in[k]);
        }
        // The last one to three bytes go singly, since a group here would read past the rectangle.
        for (; i < width; ++i)
            if (in[i] != 0)
                out[i] = write(in[i]);
    }
}

} // namespace

void blitRect(uint8_t* target, int32_t targetPitch, int32_t targetX, int32_t targetY,
              const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
              int32_t width, int32_t height)
{
    // A negative width would become a huge size_t in memmove.
    if (width <= 0 || height <= 0)
        return;
    // memmove allows overlap within a row. Rows go from top to bottom, so inside one buffer a
    // vertical overlap only comes out right when the target lies above the source.
    for (int32_t row = 0; row < height; ++row)
        memmove(byteAt(target, targetPitch, targetX, targetY + row),
                byteAt(source, sourcePitch, sourceX, sourceY + row), size_t(width));
}

void blitTransparent(uint8_t* target, int32_t targetPitch, int32_t targetX, int32_t targetY,
                     const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
                     int32_t width, int32_t height)
{
    forEachSetByte(target, targetPitch, targetX, targetY, source, sourcePitch, sourceX, sourceY,
                   width, height, [](uint8_t s) { return s; });
}

// Gives the same result as blitTransparent, to which it passes everything on.
void blitTransparentRows(uint8_t* target, int32_t targetPitch, int32_t targetX, int32_t targetY,
                         const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                         int32_t sourceY, int32_t width, int32_t height)
{
    blitTransparent(target, targetPitch, targetX, targetY, source, sourcePitch, sourceX, sourceY,
                    width, height);
}

void blitFillMask(uint8_t* target, int32_t targetPitch, int32_t targetX, int32_t targetY,
                  const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
                  int32_t width, int32_t height, uint8_t value)
{
    // The source byte only decides where to write; its value is dropped. A value of 0 therefore
    // clears the target under the mask.
    forEachSetByte(target, targetPitch, targetX, targetY, source, sourcePitch, sourceX, sourceY,
                   width, height, [value](uint8_t) { return value; });
}

void blitFillMaskRows(uint8_t* target, int32_t targetPitch, int32_t targetX, int32_t targetY,
                      const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
                      int32_t width, int32_t height, uint8_t value)
{
    blitFillMask(target, targetPitch, targetX, targetY, source, sourcePitch, sourceX, sourceY,
                 width, height, value);
}
