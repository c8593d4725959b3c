// Small pieces of the battlefield that many parts share: the wind, the scoring of a hit, the
// repainting of a piece of the play field and playing a sample by index.
#pragma once
#include <cstdint>

// Repaints the rectangle (x, y, width x height) of the play field in frameImage: the saved
// background, then the terrain's dirt over it. Callers report the rectangle themselves.
void restorePlayfieldRect(int32_t x, int32_t width, int32_t y, int32_t height);

// Plays a loaded sample when sound and the sound effects are on; other indices play nothing.
void playSample(int32_t index);
