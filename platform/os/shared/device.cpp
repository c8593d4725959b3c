// The software 3D device: the same pixels under both twins, shown through the present family.
#include "platform/os/device.h"
#include "platform/os/present.h"
#include "platform/os/shared/surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace os {

// Size limits are checked before anything is allocated. `out` is null on every result but Ok; on
// Ok the caller owns the surface and hands it back to releaseSurface().
DeviceResult createSurface(int width, int height, DeviceSurface*& out)
{
    out = nullptr;
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSize || height > kMaxSurfaceSize)
        return DeviceResult::InvalidParams;
    try
    {
        auto surface = std::make_unique<DeviceSurface>();
        surface->width = width;
        surface->height = height;
        // May throw bad_alloc, in which case the unique_ptr frees the half-built surface;
        // ownership passes to the caller only after this has succeeded.
        surface->pixels.assign(size_t(width) * size_t(height), 0u);
        out = surface.release();
        return DeviceResult::Ok;
    }
    catch (const std::bad_alloc&)
    {
        return DeviceResult::OutOfMemory;
    }
}

void releaseSurface(DeviceSurface* surface)
{
    delete surface;
}

int surfaceWidth(const DeviceSurface* surface)
{
    return surface ? surface->width : 0;
}

int surfaceHeight(const DeviceSurface* surface)
{
    return surface ? surface->height : 0;
}

int surfacePitch(const DeviceSurface* surface)
{
    // Bytes per row, with no padding between rows: a width of 640 gives 2560.
    return surface ? surface->width * 4 : 0;
}

// The lock is a flag, not a count, so a second lock fails until unlockSurface(). `pixels` points
// into the surface's own storage, and writes through it need no copying back. Fills, block copies
// and drawing are refused meanwhile.
DeviceResult lockSurface(DeviceSurface* surface, uint8_t*& pixels)
{
    pixels = nullptr;
    if (!surface)
        return DeviceResult::InvalidParams;
    if (surface->locked)
        return DeviceResult::SurfaceBusy;
    surface->locked = true;
    pixels = reinterpret_cast<uint8_t*>(surface->pixels.data());
    return DeviceResult::Ok;
}

DeviceResult unlockSurface(DeviceSurface* surface)
{
    if (!surface)
        return DeviceResult::InvalidParams;
    if (!surface->locked)
        return DeviceResult::NotLocked;
    surface->locked = false;
    return DeviceResult::Ok;
}

DeviceResult fillSurface(DeviceSurface* surface, uint32_t value)
{
    if (!surface)
        return DeviceResult::InvalidParams;
    if (surface->locked)
        return DeviceResult::SurfaceBusy;
    std::fill(surface->pixels.begin(), surface->pixels.end(), value);
    return DeviceResult::Ok;
}

DeviceResult copySurfaceRect(DeviceSurface* target, int x, int y, const DeviceSurface* source,
                             int sx, int sy, int width, int height)
{
    if (!target || !source)
        return DeviceResult::InvalidParams;
    if (target->locked || source->locked)
        return DeviceResult::SurfaceBusy;
    // Trim the block so that both its source and its target lie inside their surfaces.
    const int left = std::max({0, -x, -sx});
    // Offsets count from the block's own corner, so one trim serves both surfaces: y = -3 gives
    // top 3, which lands on target row 0 and reads source row sy + 3.
    const int top = std::max({0, -y, -sy});
    // With a target 10 wide, x = 8 and width 5, right becomes 2 and only block columns 0 and 1 are
    // copied.
    const int right = std::min({width, target->width - x, source->width - sx});
    const int bottom = std::min({height, target->height - y, source->height - sy});
    if (right <= left || bottom <= top)
        return DeviceResult::Ok;
    // memmove rather than memcpy, because source and target may be the same surface and a row may
    // then overlap itself.
    for (int row = top; row < bottom; ++row)
        std::memmove(&target->pixels[size_t(y + row) * size_t(target->width) + size_t(x + left)],
                     &source->pixels[size_t(sy + row) * size_t(source->width) + size_t(sx + left)],
                     size_t(right - left) * 4);
    return DeviceResult::Ok;
}

namespace {

DeviceResult fromDisplay(DisplayResult result)
{
    switch (result)
    {
    case DisplayResult::Ok:
        return DeviceResult::Ok;
    case DisplayResult::NoDisplay:
    case DisplayResult::NoWindow:
        return DeviceResult::NoWindow;
    case DisplayResult::UnsupportedMode:
        return DeviceResult::UnsupportedMode;
    // Leaves the switch so that the return below serves both Refused and any value the switch
    // doesn't list.
    case DisplayResult::Refused:
        break;
    }
    return DeviceResult::Refused;
}

} // namespace

// Only fullscreen changes the display mode. In a window the sizes and depth are ignored, and
// success means just that a client area exists.
DeviceResult openDisplay(int width, int height, int depth, bool fullscreen)
{
    if (fullscreen)
        return fromDisplay(setFullscreenMode(width, height, depth, false));
    int clientWidth = 0, clientHeight = 0;
    return clientSize(clientWidth, clientHeight) ? DeviceResult::Ok : DeviceResult::NoWindow;
}

// Needs the same `fullscreen` value as openDisplay(), since only that branch changed a mode that
// has to be restored.
void closeDisplay(bool fullscreen)
{
    if (fullscreen)
        restoreDisplayMode();
}

DeviceResult presentSurface(const DeviceSurface* surface, int width, int height)
{
    if (!surface)
        return DeviceResult::InvalidParams;
    // Keeps the rectangle shown inside the surface's pixels when the caller asks for more than it
    // holds.
    width = std::min(width, surface->width);
    height = std::min(height, surface->height);
    int clientWidth = 0, clientHeight = 0;
    if (!clientSize(clientWidth, clientHeight))
        return DeviceResult::NoWindow;
    const PresentSource source{reinterpret_cast<const uint8_t*>(surface->pixels.data()),
                               surface->width * 4,
                               surface->width,
                               surface->height,
                               32,
                               nullptr};
    // Source part first, then its place in the window: the top-left width x height pixels go to
    // the whole client area, whose size may differ.
    const PresentRect whole{0, 0, width, height, 0, 0, clientWidth, clientHeight};
    return presentRects(source, &whole, 1) ? DeviceResult::Ok : DeviceResult::NoWindow;
}

DeviceResult checkDisplay(int width, int height, bool fullscreen)
{
    int clientWidth = 0, clientHeight = 0;
    if (!clientSize(clientWidth, clientHeight))
        return DeviceResult::NoWindow;
    // In a window any client size will do; fullscreen demands an exact match, so a mode changed
    // from outside is reported as WrongMode.
    if (fullscreen && (clientWidth != width || clientHeight != height))
        return DeviceResult::WrongMode;
    return DeviceResult::Ok;
}

} // namespace os
