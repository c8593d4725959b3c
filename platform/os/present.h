// The display's modes, full screen, and the copying of the game's pixels to the window.
#pragma once
#include <cstdint>

namespace os {

// What a display-mode or full-screen request came to; the back buffer logs its name.
enum class DisplayResult
{
    Ok,
    NoDisplay,       // the display cannot be reached
    NoWindow,        // no window to show it in
    UnsupportedMode, // the display offers no such mode
    Refused,         // the system would not switch
};

struct DisplayModeInfo
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0; // bytes per pixel x 8
};

// Mode `index` of the primary display, in the display's order; false past the last one.
bool displayModeAt(int index, DisplayModeInfo& out);

// Full screen on the window in a display mode of exactly that size and depth: exclusive (the
// display switches to the mode), or over the desktop's own mode when `overDesktop` is set
// (which must then be that size and depth).
DisplayResult setFullscreenMode(int width, int height, int bitsPerPixel, bool overDesktop);
// Back to a window and the desktop's own mode.
DisplayResult restoreDisplayMode();

// The window's drawable area in pixels; false (0, 0) without a window.
bool clientSize(int& width, int& height);

// Pixels to show: rows of `pitch` bytes, in the depth's format (16: XRGB1555, 24: B, G, R bytes,
// 32: XRGB8888 words, 8: indices into `palette`, 256 entries of red, green, blue, unused).
struct PresentSource
{
    const uint8_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    const uint8_t* palette = nullptr;
};

// One block of the source and where it lands in the window; scaled when the sizes differ.
struct PresentRect
{
    int srcX, srcY, srcWidth, srcHeight;
    int dstX, dstY, dstWidth, dstHeight;
};

// Copies each block to the window, clipped to the source and the window, and shows exactly
// those areas. False when nothing could be shown (no window, a format the window cannot take).
bool presentRects(const PresentSource& source, const PresentRect* rects, int count);

} // namespace os
