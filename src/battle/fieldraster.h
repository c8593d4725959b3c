// What the parts that draw into the field share: aiming the raster target at an image or the
// locked buffer, and repainting and reporting a rectangle worked out in 64 bits.
#pragma once
#include <cstdint>

struct Image;
struct PixelFormat;

void aimRaster(uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
               const PixelFormat& format);
void aimRaster(Image& image);
// A corner and a size far off the field are clamped to int32; the rectangle is repainted from
// the background and the terrain and reported to the screen's grid, both clipped to the field.
void restoreAndReport(int64_t x, int64_t width, int64_t y, int64_t height);
// Only reported, for what draws into the locked buffer.
void reportPlayfieldRect(int64_t x, int64_t width, int64_t y, int64_t height);
