#include "platform/os/present.h"
#include "platform/os/sdl/sdlwindow.h"
#include "platform/os/sdl/translate.h"

#include <algorithm>
#include <vector>

namespace os {

namespace {

// A surface over the game's pixels (no copy), remade only when the pixels move or change shape.
struct SourceSurface
{
    SDL_Surface* surface = nullptr;
    const uint8_t* pixels = nullptr;
    int pitch = 0, width = 0, height = 0, bitsPerPixel = 0;
};
SourceSurface source;
std::vector<SDL_Rect> shownRects; // kept between presents so a present allocates nothing

void dropSource()
{
    if (source.surface)
        SDL_FreeSurface(source.surface);
    source = SourceSurface{};
}

SDL_Surface* sourceFor(const PresentSource& pixels)
{
    if (source.surface && source.pixels == pixels.pixels && source.pitch == pixels.pitch &&
        source.width == pixels.width && source.height == pixels.height &&
        source.bitsPerPixel == pixels.bitsPerPixel)
        return source.surface;
    dropSource();
    const Uint32 format = sdlPixelFormatForDepth(pixels.bitsPerPixel);
    if (format == SDL_PIXELFORMAT_UNKNOWN || !pixels.pixels || pixels.width <= 0 ||
        pixels.height <= 0)
        return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(pixels.pixels), pixels.width, pixels.height, pixels.bitsPerPixel,
        pixels.pitch, format);
    if (!surface)
        return nullptr;
    // The game's alpha bits are not a coverage: pixels are copied as they are.
    SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
    source = {surface,      pixels.pixels, pixels.pitch,
              pixels.width, pixels.height, pixels.bitsPerPixel};
    return surface;
}

void applyPalette(SDL_Surface* surface, const uint8_t* palette)
{
    if (!surface->format->palette || !palette)
        return;
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2], 255};
    SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
}

bool findMode(int width, int height, int bitsPerPixel, SDL_DisplayMode& out)
{
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
        if (SDL_GetDisplayMode(0, i, &out) == 0 && out.w == width && out.h == height &&
            int(SDL_BYTESPERPIXEL(out.format)) * 8 == bitsPerPixel)
            return true;
    return false;
}

} // namespace

bool displayModeAt(int index, DisplayModeInfo& out)
{
    out = DisplayModeInfo{};
    SDL_DisplayMode mode;
    if (index < 0 || !startVideo() || index >= SDL_GetNumDisplayModes(0) ||
        SDL_GetDisplayMode(0, index, &mode) != 0)
        return false;
    out.width = mode.w;
    out.height = mode.h;
    out.bitsPerPixel = int(SDL_BYTESPERPIXEL(mode.format)) * 8;
    return true;
}

DisplayResult setFullscreenMode(int width, int height, int bitsPerPixel, bool overDesktop)
{
    SDL_Window* window = sdlWindow();
    if (!window)
        return DisplayResult::NoWindow;
    SDL_DisplayMode mode;
    if (overDesktop)
    {
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w != width || mode.h != height ||
            int(SDL_BYTESPERPIXEL(mode.format)) * 8 != bitsPerPixel)
            return DisplayResult::UnsupportedMode;
    }
    else if (!findMode(width, height, bitsPerPixel, mode))
        return DisplayResult::UnsupportedMode;
    if (!overDesktop && SDL_SetWindowDisplayMode(window, &mode) != 0)
        return DisplayResult::Refused;
    // Without a window manager nothing else would lay the window over the whole screen; with
    // one, the full-screen state does.
    SDL_SetWindowPosition(window, 0, 0);
    SDL_SetWindowSize(window, width, height);
    const Uint32 flag = overDesktop ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
    if (SDL_SetWindowFullscreen(window, flag) != 0)
        return DisplayResult::Refused;
    return DisplayResult::Ok;
}

DisplayResult restoreDisplayMode()
{
    SDL_Window* window = sdlWindow();
    if (!window)
        return DisplayResult::NoWindow;
    if (SDL_SetWindowFullscreen(window, 0) != 0)
        return DisplayResult::Refused;
    return DisplayResult::Ok;
}

bool clientSize(int& width, int& height)
{
    width = height = 0;
    SDL_Window* window = sdlWindow();
    if (!window)
        return false;
    SDL_GetWindowSize(window, &width, &height);
    return true;
}

bool presentRects(const PresentSource& pixels, const PresentRect* rects, int count)
{
    SDL_Window* window = sdlWindow();
    if (!window)
    {
        dropSource();
        return false;
    }
    SDL_Surface* target = SDL_GetWindowSurface(window);
    SDL_Surface* from = sourceFor(pixels);
    if (!target || !from)
        return false;
    applyPalette(from, pixels.palette);
    shownRects.clear();
    for (int i = 0; i < count; ++i)
    {
        const PresentRect& r = rects[i];
        if (r.srcWidth <= 0 || r.srcHeight <= 0 || r.dstWidth <= 0 || r.dstHeight <= 0)
            continue;
        SDL_Rect part{r.srcX, r.srcY, r.srcWidth, r.srcHeight};
        SDL_Rect to{r.dstX, r.dstY, r.dstWidth, r.dstHeight};
        const bool scaled = r.srcWidth != r.dstWidth || r.srcHeight != r.dstHeight;
        // Both blits clip to the two surfaces and leave in `to` the area they wrote.
        const int result = scaled ? SDL_BlitScaled(from, &part, target, &to)
                                  : SDL_BlitSurface(from, &part, target, &to);
        if (result == 0 && to.w > 0 && to.h > 0)
            shownRects.push_back(to);
    }
    if (shownRects.empty())
        return true;
    return SDL_UpdateWindowSurfaceRects(window, shownRects.data(), int(shownRects.size())) == 0;
}

} // namespace os
