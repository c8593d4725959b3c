// The core's drawing around the scenes: the two display hooks, the whole-screen redraw, and the
// one wipe of the program, from the loading screen into the first scene.
#pragma once
#include "engine/image.h"
#include "platform/pixelformat.h"

extern Image transitionMask;  // 800x600 8-bit, all 255: the mask of both screen images
extern Image oldScreenImage;  // the loading screen, wiped out
extern Image newScreenImage;  // the first scene, wiped in from the bottom
extern int capturePending;    // the old screen is captured, the first scene's not yet
extern int transitionRunning; // while set, the scenes neither update nor draw

// The display hooks: after a change of the display format, then after every display change.
void reformatGraphics(const PixelFormat* format);
void redrawGraphics();

// The current screen redrawn whole and copied to the back buffer (nothing before the first
// scene).
void drawScreen();
void renderBackgroundGraphics();

void createTransitionBuffers();
void captureFirstScreen();
// Every frame, before the scene's update: starts the wipe once, then steps and draws it.
void stepSceneTransition();
void presentSceneTransition();
void redrawAfterRestore(const PixelFormat& format);
void freeTransitionBuffers();
