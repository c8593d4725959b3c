// The frame the scenes draw into, the saved background of the current screen, and the dirty
// reports that take an image.
#pragma once
#include "engine/image.h"
#include "platform/dirtygrid.h"

// The fixed logic step of the scenes and of everything they move.
extern double stepSeconds;

extern Image frameImage;
// The saved background of the current screen; empty until the game's start-up creates it.
extern Image backgroundImage;
// (0, 0, width - 1, height - 1) of the frame image: the clip drawing code reports with.
extern Rect frameBounds;

// Reports the image's rectangle where a blit at (x, y) puts it (offsets and hotspot applied).
void addDirtyImage(const Image& image, const Rect& clip, DirtyRectGrid& grid, int32_t x, int32_t y);
// The same to screenGrid, clipped to the play field, with nothing for presentGrid.
void addScreenDirtyImage(const Image& image, int32_t x, int32_t y);

// Copies the frame image's reported rectangles into the locked back buffer (same format).
void flushDirtyRects(uint8_t* target, int32_t targetPitch);
