/*
 * Turns a drawing, laid over black, into plain bytes: a frame of brightness levels, or a palette
 * sampled along a single row.
 */
#include "tools/weaponframes.h"

std::vector<uint8_t> intensityFrame(const PngPicture& drawing)
{
    std::vector<uint8_t> frame(size_t(drawing.width) * size_t(drawing.height));
    for (int y = 0; y < drawing.height; ++y)
        for (int x = 0; x < drawing.width; ++x)
        {
            uint8_t rgb[3] = {};
            pixelOverBlack(drawing, x, y, rgb);
            // Rec. 601 weights in thousandths, rounded to the nearest level.
            const int brightness = rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114;
            // White gives (255000 * 32 + 127500) / 255000 = 32 after truncation; a grey of 128
            // gives 16.
            frame[size_t(y) * size_t(drawing.width) + size_t(x)] =
                uint8_t((brightness * kFullIntensity + 255 * 500) / (255 * 1000));
        }
    return frame;
}

std::vector<std::array<uint8_t, 3>> paletteFromStrip(const PngPicture& drawing)
{
    std::vector<std::array<uint8_t, 3>> palette;
    if (drawing.width < 1 || drawing.height < 1)
        return palette;
    const int row = drawing.height / 2;
    // The last sample, at 511 * width / 512, stays below the width; a strip under 256 pixels wide
    // repeats columns.
    for (int i = 0; i < kExplosionPaletteSize; ++i)
    {
        // The centre of the i-th of 256 equal slices of the strip.
        const int x = int((int64_t(2 * i + 1) * drawing.width) / (2 * kExplosionPaletteSize));
        uint8_t rgb[3] = {};
        pixelOverBlack(drawing, x, row, rgb);
        palette.push_back({rgb[0], rgb[1], rgb[2]});
    }
    return palette;
}
