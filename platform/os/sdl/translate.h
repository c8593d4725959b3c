// The one place where SDL's events become the shell's messages; inside the sdl layer only.
#pragma once
#include "platform/os/window.h"

#include <SDL.h>

namespace os {

constexpr int kMaxMessagesPerEvent = 3;

// The virtual-key number of a physical key on a US keyboard; 0 for keys the game has no
// number for.
int virtualKeyForScancode(int scancode);

// Writes the messages one event stands for into `out` and returns how many (0 for events the
// shell has no message for).
int translateEvent(const SDL_Event& event, WindowMessage (&out)[kMaxMessagesPerEvent]);

// SDL's pixel format for the game's pixels of that depth (16: XRGB1555, 24: bytes B, G, R,
// 32: XRGB8888, 8: palette indices); SDL_PIXELFORMAT_UNKNOWN for any other depth.
Uint32 sdlPixelFormatForDepth(int bitsPerPixel);

} // namespace os
