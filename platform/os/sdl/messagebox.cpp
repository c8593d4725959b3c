#include "platform/os/messagebox.h"

#include <SDL.h>
#include <cstdio>

namespace os {

bool showMessageBox(const char* text, const char* caption)
{
    // Standard error always gets the text: without a display it is the only place it can go.
    fprintf(stderr, "%s: %s\n", caption, text);
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) == 0;
}

} // namespace os
