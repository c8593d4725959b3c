/*
 * Points the one shared raster target at a pixel buffer, where it stays until the next aim, and
 * turns 64-bit field rectangles into clamped repaint and dirty-grid calls.
 */
#include "src/battle/fieldraster.h"

#include "engine/frame.h"
#include "engine/image.h"
#include "engine/raster.h"
#include "platform/mathutil.h"
#include "src/battle/common.h"

void aimRaster(uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
               const PixelFormat& format)
{
    RasterTarget.pixels = pixels;
    RasterTarget.pitch = pitch;
    RasterTarget.width = width;
    RasterTarget.height = height;
    // The clip's edges are inclusive: 640 by 480 gives 0, 0, 639, 479.
    RasterTarget.clip = {0, 0, width - 1, height - 1};
    RasterTarget.format = format;
}

void aimRaster(Image& image)
{
    aimRaster(image.pixels, image.pitch, image.width, image.height, image.format);
}

void restoreAndReport(int64_t x, int64_t width, int64_t y, int64_t height)
{
    restorePlayfieldRect(clampToInt32(x), clampToInt32(width), clampToInt32(y),
                         clampToInt32(height));
    reportPlayfieldRect(x, width, y, height);
}

void reportPlayfieldRect(int64_t x, int64_t width, int64_t y, int64_t height)
{
    // The grid takes x, y, width, height while this function takes x, width, y, height, so the
    // middle two change places.
    addDirtyRect(PlayfieldRect, screenGrid, clampToInt32(x), clampToInt32(y), clampToInt32(width),
                 clampToInt32(height));
}
