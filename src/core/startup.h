// The start of the game that shows and loads its pictures: the frame image, the loading
// screen, the art banks, the fonts and the screen palette, and the bank and cache steps after a
// change of the display format.
#pragma once
#include "platform/pixelformat.h"

#include <cstdint>

// The loading screen stands at least this long, however fast the loading is.
constexpr uint32_t kLoadingScreenMs = 3000;

extern uint32_t loadingDeadline;

// Draws the four pictures of "loader.bbk", converted to `format`, into the frame image.
void showLoadingScreen(const PixelFormat* format);
// "art.bbk" converted to the screen format, "art8.bbk" raw.
void loadArtBanks();
// The span lists of both banks' masks.
void buildArtSpanLists();
// The six fonts from art8Bank by their prefixes.
void bindFonts();
void waitForLoadingDeadline();
// The frame images, banks and cache after a change of the display format.
void reformatArt(const PixelFormat& format);
