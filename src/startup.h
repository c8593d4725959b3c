// The start of the game that shows and loads its pictures: the frame image, the loading
// screen, the art banks, the fonts and the screen palette, and the bank and cache steps after a
// change of the display format.
#pragma once
#include "engine/image.h"
#include "platform/pixelformat.h"

#include <cstdint>

constexpr int32_t kFrameWidth = 800;
constexpr int32_t kFrameHeight = 600;
// The loading screen stands at least this long, however fast the loading is.
constexpr uint32_t kLoadingScreenMs = 3000;

// The canvas every scene draws into, in the screen's format.
extern Image frameImage;
extern uint32_t loadingDeadline;

// The frame and background images in the current format, and the frame's dirty grid.
void createFrameImages();
// Draws the four pictures of "loader.bbk", converted to `format`, into the frame image.
void showLoadingScreen(const PixelFormat* format);
// "art.bbk" converted to the screen format, "art8.bbk" raw, and their masks' span lists.
void loadArtBanks();
// The six fonts from art8Bank by their prefixes.
void bindFonts();
void waitForLoadingDeadline();
// The display hooks.
void reformatGraphics(const PixelFormat* format);
void redrawGraphics();
