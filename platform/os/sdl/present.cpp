#include "platform/os/present.h"
#include "platform/os/sdl/sdlwindow.h"
#include "platform/os/sdl/translate.h"

#include <algorithm>
#include <cstring>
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
// Kept between presents so that a present allocates nothing.
std::vector<SDL_Rect> shownRects;
std::vector<PresentRect> joinedRects;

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

bool unscaled(const PresentRect& r)
{
    return r.srcWidth == r.dstWidth && r.srcHeight == r.dstHeight;
}

// Joins b to a when together they are one unscaled rectangle on both sides.
bool joinRects(PresentRect& a, const PresentRect& b)
{
    if (!unscaled(a) || !unscaled(b))
        return false;
    const int dx = b.dstX - b.srcX;
    const int dy = b.dstY - b.srcY;
    if (a.dstX - a.srcX != dx || a.dstY - a.srcY != dy)
        return false;
    if (a.srcY == b.srcY && a.srcHeight == b.srcHeight && a.srcX + a.srcWidth == b.srcX)
        a.srcWidth = a.dstWidth = a.srcWidth + b.srcWidth;
    else if (a.srcX == b.srcX && a.srcWidth == b.srcWidth && a.srcY + a.srcHeight == b.srcY)
        a.srcHeight = a.dstHeight = a.srcHeight + b.srcHeight;
    else
        return false;
    return true;
}

// The blocks come cell by cell, row by row: each joins the one before it when they line up, and
// a row that has become one strip joins the strip above it. A whole frame is then one copy and
// one shown area, not one per cell.
void joinBlocks(const PresentRect* rects, int count)
{
    joinedRects.clear();
    for (int i = 0; i < count; ++i)
    {
        const PresentRect& r = rects[i];
        if (r.srcWidth <= 0 || r.srcHeight <= 0 || r.dstWidth <= 0 || r.dstHeight <= 0)
            continue;
        if (joinedRects.empty() || !joinRects(joinedRects.back(), r))
        {
            joinedRects.push_back(r);
            continue;
        }
        const size_t n = joinedRects.size();
        if (n >= 2 && joinRects(joinedRects[n - 2], joinedRects[n - 1]))
            joinedRects.pop_back();
    }
}

// True when rows of the source can be copied into the target as they are.
bool sameLayout(const SDL_PixelFormat* a, const SDL_PixelFormat* b)
{
    return !a->palette && !b->palette && a->BytesPerPixel == b->BytesPerPixel &&
           a->Rmask == b->Rmask && a->Gmask == b->Gmask && a->Bmask == b->Bmask;
}

// Copies the rows of a block. Small blocks are bound by the cost per row, so where the
// processor has 64-byte moves rows of up to 1024 bytes go in those, the last one overlapping the
// one before, rather than through a call each; the choice is made once, at load time.
#if defined(__x86_64__) && defined(__GNUC__)
using RowLane = uint64_t __attribute__((vector_size(64), aligned(1)));
__attribute__((target("avx512f"))) void copyRowsWide(uint8_t* out, int outPitch, const uint8_t* in,
                                                     int inPitch, size_t rowBytes, int rows)
{
    auto move = [&](size_t at)
    {
        RowLane v;
        std::memcpy(&v, in + at, 64);
        std::memcpy(out + at, &v, 64);
    };
    for (int row = 0; row < rows; ++row, in += inPitch, out += outPitch)
    {
        for (size_t at = 0; at + 64 < rowBytes; at += 64)
            move(at);
        move(rowBytes - 64);
    }
}
const bool kWideRows = __builtin_cpu_supports("avx512f");
#else
constexpr bool kWideRows = false;
#endif

void copyBlockRows(uint8_t* out, int outPitch, const uint8_t* in, int inPitch, size_t rowBytes,
                   int rows)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (kWideRows && rowBytes >= 64 && rowBytes <= 1024)
        return copyRowsWide(out, outPitch, in, inPitch, rowBytes, rows);
#endif
    for (int row = 0; row < rows; ++row, in += inPitch, out += outPitch)
        std::memcpy(out, in, rowBytes);
}

// An unscaled blit of the same layout by row copies, clipped as SDL clips a blit (the part to
// its surface, then to the target's clip rectangle); `to` ends as the area written.
void copyRows(SDL_Surface* from, SDL_Rect part, SDL_Surface* target, SDL_Rect& to)
{
    int x = part.x, y = part.y, w = part.w, h = part.h, dx = to.x, dy = to.y;
    auto cutStart = [](int& at, int& size, int& other, int limit)
    {
        if (at < limit)
        {
            size -= limit - at;
            other += limit - at;
            at = limit;
        }
    };
    cutStart(x, w, dx, 0);
    cutStart(y, h, dy, 0);
    w = std::min(w, from->w - x);
    h = std::min(h, from->h - y);
    const SDL_Rect& clip = target->clip_rect;
    cutStart(dx, w, x, clip.x);
    cutStart(dy, h, y, clip.y);
    w = std::min(w, clip.x + clip.w - dx);
    h = std::min(h, clip.y + clip.h - dy);
    to = {dx, dy, std::max(w, 0), std::max(h, 0)};
    if (w <= 0 || h <= 0)
        return;
    const int bytes = from->format->BytesPerPixel;
    const auto* in = static_cast<const uint8_t*>(from->pixels) + y * from->pitch + x * bytes;
    auto* out = static_cast<uint8_t*>(target->pixels) + dy * target->pitch + dx * bytes;
    const size_t rowBytes = size_t(w) * bytes;
    if (rowBytes == size_t(from->pitch) && from->pitch == target->pitch)
        std::memcpy(out, in, rowBytes * size_t(h));
    else
        copyBlockRows(out, target->pitch, in, from->pitch, rowBytes, h);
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
    joinBlocks(rects, count);
    shownRects.clear();
    // SDL's own blit costs a fixed amount per call, and for pixels of the window's layout it
    // copies no faster than the row copies do.
    const bool plainCopy = sameLayout(from->format, target->format) && !SDL_MUSTLOCK(target);
    for (const PresentRect& r : joinedRects)
    {
        SDL_Rect part{r.srcX, r.srcY, r.srcWidth, r.srcHeight};
        SDL_Rect to{r.dstX, r.dstY, r.dstWidth, r.dstHeight};
        int result = 0;
        // Each blit clips to the two surfaces and leaves in `to` the area it wrote.
        if (!unscaled(r))
            result = SDL_BlitScaled(from, &part, target, &to);
        else if (plainCopy)
            copyRows(from, part, target, to);
        else
            result = SDL_BlitSurface(from, &part, target, &to);
        if (result == 0 && to.w > 0 && to.h > 0)
            shownRects.push_back(to);
    }
    if (shownRects.empty())
        return true;
    return SDL_UpdateWindowSurfaceRects(window, shownRects.data(), int(shownRects.size())) == 0;
}

} // namespace os
