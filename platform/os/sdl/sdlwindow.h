// The game's one SDL window, shared by the window and present families of the sdl layer.
#pragma once
#include <SDL.h>

namespace os {

SDL_Window* sdlWindow(); // null while no window is open
bool startVideo();       // false when no display can be reached

} // namespace os
