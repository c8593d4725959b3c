// The application core: the game's start, its frames and its end, called by the shell.
#pragma once
#include "platform/shell.h"

#include <cstdint>

constexpr int kMinFrameMs = 4;   // at most 250 frames a second
constexpr int kMaxFrameMs = 200; // a longer frame counts as the one before it

extern uint32_t lastFrameMs; // the timer reading at the start of the last full frame
extern int frameTimeMs;
extern int previousFrameTimeMs;
extern double stepAccumulator;
// Set once the first scene has been entered; until then a display change redraws the loading
// screen.
extern int firstSceneEntered;

// The frame-rate overlay (Ctrl+T) and its sums.
extern int frameRateOverlay;
extern int fpsTimeSum;
extern int fpsFrameSum;
extern int fpsValue;

// The frame image and the screen's background in the screen format, screenGrid over the frame,
// and the whole frame reported so that the first present shows it.
void createFrameImages();
// The display hooks the shell calls after every display change.
void installDisplayHooks();
// The reported rectangles of the frame into the locked back buffer: what a scene's draw does
// first, and what the core does for a scene without one. False when the buffer could not be
// locked.
bool flushFrameToBackBuffer();
// Shows what reached the back buffer this frame (the reported rectangles, grown).
void presentFrame();
// The frame rate, drawn top left into the locked back buffer by smallFont.
void drawFrameRateOverlay();
