// Palettised copies at 16 and 32 bits in wide lanes, where the processor has them: the callers
// keep their own per-pixel loops for the others.
#pragma once
#include <cstdint>

#include "platform/pixelformat.h"

// Rows of `width` indices, `indexPitch` apart, drawn as pixels of `pixelBytes` (2 or 4) through
// the converted palette. False, drawing nothing, where the wide lanes are not available.
bool lookupPaletteRows(uint8_t* target, int32_t targetPitch, int pixelBytes, const uint8_t* indices,
                       int32_t indexPitch, const PaletteBlock& palette, int32_t width,
                       int32_t height);

// The same for the runs of a span list's table of copy runs at `runs`, whose rows and columns
// count from `origin` and `indices`.
bool lookupPaletteCopyRuns(uint8_t* origin, int32_t targetPitch, int pixelBytes,
                           const uint8_t* indices, int32_t indexPitch, const PaletteBlock& palette,
                           const uint8_t* runs);
