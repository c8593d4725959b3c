// Rectangles of pixels converted from one pixel format to another, and alpha masks taken out
// of 32-bit pixels. Used when images are loaded and after a display-format change.
#pragma once
#include "platform/pixelformat.h"

#include <cstdint>

// Converts width x height pixels, row by row; the bytes between rows are neither read nor
// written. Sources of 8, 16, 24 and 32 bits; targets of 16, 24 and 32 bits. An 8-bit source
// reads its colours from `palette` (256 entries of red, green, blue, unused) and is opaque.
// Returns 1 after converting, 0 with nothing written for an unsupported depth (an 8-bit target
// among them), an 8-bit source without palette, or a missing buffer.
int convertPixels(const PixelFormat& targetFormat, const PixelFormat& sourceFormat, uint8_t* target,
                  int32_t targetPitch, const uint8_t* palette, const uint8_t* source,
                  int32_t sourcePitch, int32_t width, int32_t height);

// The fourth byte of each 4-byte source pixel into the 8-bit mask.
void extractAlphaMask(int32_t height, uint8_t* mask, const uint8_t* source, int32_t maskPitch,
                      int32_t sourcePitch, int32_t width);
