// The pictures our weapon files name besides icons, made from our drawings: plasma frames (one
// intensity byte a pixel, 0 to 32, the most a layer stamp reads as full colour) and explosion
// palettes (256 colours read along a drawn strip).
#pragma once
#include "tools/pngfile.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int kFullIntensity = 32;
constexpr int kExplosionPaletteSize = 256;

// One byte a pixel, rows top-down: the drawing's brightness over black, 0 to kFullIntensity.
std::vector<uint8_t> intensityFrame(const PngPicture& drawing);

// kExplosionPaletteSize colours taken left to right along the middle row of the drawing (over
// black); empty for an empty drawing.
std::vector<std::array<uint8_t, 3>> paletteFromStrip(const PngPicture& drawing);
