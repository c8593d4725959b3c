/*
 * Draws 2D shapes and textures by turning screen coordinates into vertices and passing them, with
 * the shared m_state, to a primitive sink. Init opens the display and creates the back buffer;
 * scenes are drawn into it, and Present shows it and rebuilds the device after a mode change. Draw
 * and Fill calls go out at once, while Add calls fill fixed-size batches that go out when full or
 * on a Flush call. Rendering to a texture swaps target and projection in m_state and excludes a
 * scene. World y points up and screen y down, hence the negated rows throughout.
 */
#include "engine/h3ddirectx7.h"

#include "engine/blitkernels.h"
#include "engine/pixelconvert.h"
#include "platform/os/messagebox.h"
#include "platform/os/window.h"
#include "platform/shell.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

// Built before main, it enters itself in the driver registry.
H3DDirectX7 h3dDirectX7;

namespace {

using os::DeviceResult;
using os::DeviceVertex;
using os::PrimitiveKind;

// Each product is clamped: 1.5 would spill into the next channel, a negative value or 255 in
// the top byte of a signed int is undefined.
uint32_t packByte(double value)
{
    const double scaled = value * 255.0;
    // The negated test also sends NaN to 0, since each comparison with NaN is false.
    if (!(scaled > 0))
        return 0;
    // The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127.
    return scaled >= 255.0 ? 255u : uint32_t(scaled);
}

DeviceVertex vertex(double x, double y, uint32_t colour, double u = 0, double v = 0)
{
    DeviceVertex out;
    out.x = float(x);
    out.y = float(y);
    out.diffuse = colour;
    out.u = float(u);
    out.v = float(v);
    return out;
}

// The array order is red, green, blue, alpha.
uint32_t packColour4(const double c[4])
{
    return packVertexColour(c[0], c[1], c[2], c[3]);
}

os::DeviceMatrix toDevice(const Matrix4& matrix)
{
    os::DeviceMatrix out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.m[row][column] = float(matrix.m[row][column]);
    return out;
}

bool isPowerOfTwo(int size)
{
    // A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64. The
    // lower bound keeps out 1, zero and negative sizes.
    return size >= 2 && (size & (size - 1)) == 0;
}

// The corners of a rectangle whatever order they came in: left, right, top, bottom.
struct Corners
{
    double left, right, top, bottom;
};

// Both corners belong to the rectangle, so the far edges lie one unit further out. Columns 10 to
// 19 give left 10 and right 20; rows 5 to 9 give top -4 and bottom -9, five rows high. The sums
// are done in double, so extreme int coordinates do not overflow.
Corners rectCorners(int x1, int y1, int x2, int y2)
{
    return {double(std::min(x1, x2)), double(std::max(x1, x2)) + 1, 1.0 - std::min(y1, y2),
            -double(std::max(y1, y2))};
}

// A sprite's corners around (cx, cy) or the origin; odd sizes move by half a pixel.
void spriteCorners(double left, double top, int64_t w, int64_t h, float out[4][2])
{
    // Callers step back by the truncated half, which is half a unit short for an odd size. A width
    // of 5 around 100 arrives as 98 and becomes 97.5 to 102.5, centred on 100 again.
    if (w % 2 != 0)
        left -= 0.5;
    if (h % 2 != 0)
        top += 0.5;
    const float l = float(left), t = float(top), r = float(left + double(w)),
                b = float(top - double(h));
    const float corners[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
    std::memcpy(out, corners, sizeof corners);
}

// Builds the matrix that takes a sprite centred on the origin to its place on the screen. Scale
// and rotation come before the move, so they act about the sprite's own centre; the calls cannot
// be swapped. The two callers pass degree factors that differ in the last digit, so the factor is
// a parameter.
Matrix4 placement(double angle, double degreesToRadians, double scaleX, double scaleY, int cx,
                  int cy)
{
    Matrix4 matrix = Matrix4::Identity();
    if (scaleX != 1 || scaleY != 1)
        matrix.Scale(scaleX, scaleY, 1.0);
    if (angle != 0)
        matrix.RotateZ(angle * degreesToRadians);
    matrix.Translate(cx, 1.0 - cy, 0.0);
    return matrix;
}

} // namespace

uint32_t packVertexColour(double r, double g, double b, double a)
{
    // Alpha takes the top byte, then red, green and blue: (1, 0.5, 0, 1) becomes 0xFFFF7F00.
    return packByte(a) << 24 | packByte(r) << 16 | packByte(g) << 8 | packByte(b);
}

const char* dxErrorName(DeviceResult result)
{
    switch (result)
    {
    case DeviceResult::Ok:
        return "DD_OK";
    case DeviceResult::OutOfMemory:
        return "DDERR_OUTOFMEMORY";
    case DeviceResult::InvalidParams:
        return "DDERR_INVALIDPARAMS";
    case DeviceResult::NoWindow:
        return "DDERR_NOHWND";
    case DeviceResult::UnsupportedMode:
        return "DDERR_UNSUPPORTEDMODE";
    case DeviceResult::Refused:
        return "DDERR_GENERIC";
    case DeviceResult::SurfaceBusy:
        return "DDERR_SURFACEBUSY";
    case DeviceResult::NotLocked:
        return "DDERR_NOTLOCKED";
    case DeviceResult::WrongMode:
        return "DDERR_WRONGMODE";
    }
    // Reached only by a value outside the enumerators above.
    return "DDERR_GENERIC";
}

H3DDirectX7::H3DDirectX7()
{
    // ClearFields reads m_cursor and frees m_backbufferCopy, so both need a valid value before
    // this body runs.
    ClearFields();
    registerDriver(this);
}

H3DDirectX7::~H3DDirectX7()
{
    Shutdown();
    ClearFields();
}

// Resets the bookkeeping without touching the device. Surfaces and display have to be released
// beforehand, because the pointers to the texture surfaces are lost here.
void H3DDirectX7::ClearFields()
{
    // The cursor choice outlives the reset; createDevice reads it to decide whether a fullscreen
    // window shows the cursor.
    const int cursor = m_cursor;
    m_window = m_open = m_width = m_height = m_depth = 0;
    m_fullscreen = m_desktopResolution = m_inScene = 0;
    m_screenFormat = PixelFormat{};
    m_textureFormat = PixelFormat{};
    m_textures.clear();
    m_textureBytes = m_textureCount = 0;
    // Texture indices start at 0, so -1 stands for no texture.
    m_boundTexture = -1;
    delete[] m_backbufferCopy;
    m_backbufferCopy = nullptr;
    m_filterMode = m_renderingToTexture = 0;
    m_sprites.clear();
    m_points.clear();
    m_rects.clear();
    m_quads.clear();
    m_lines.clear();
    m_spriteCount = m_pointCount = m_rectCount = m_quadCount = m_lineCount = 0;
    m_rectGradient = m_quadGradient = 0;
    m_batchTexture = -1;
    m_batchTextureSize = 0;
    m_cursor = cursor;
}

// A null sink brings back the built-in rasteriser. The sink is borrowed: it is not freed here and
// has to stay valid for as long as draw may use it.
void H3DDirectX7::SetPrimitiveSink(os::PrimitiveSink* sink)
{
    m_sink = sink ? sink : &m_rasteriser;
}

// The caller's buffer must hold at least kDriverNameBytes characters.
int H3DDirectX7::GetName(char* name)
{
    snprintf(name, kDriverNameBytes, "directx7");
    return 1;
}

int H3DDirectX7::Init(int width, int height, int depth, int fullscreen, int desktopResolution)
{
    Shutdown(); // an open device would be lost, surfaces and all
    m_window = shellState.mainWindow;
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_fullscreen = fullscreen;
    m_desktopResolution = desktopResolution;
    // Set before the device exists, because CreateTexture and Clear inside createDevice refuse to
    // work on a closed driver, and Shutdown would skip the clean-up of a failed start.
    m_open = 1;
    return createDevice();
}

// Does nothing on a closed driver, so it may be called repeatedly and from any failure path.
void H3DDirectX7::Shutdown()
{
    if (!m_open)
        return;
    // Cleared first, so a nested call returns at once. The release below still works, since
    // releaseDevice does not test the flag as DeleteTexture does.
    m_open = 0;
    releaseDevice();
    FreeBackbufferCopy();
    m_filterMode = 0;
    os::captureMouse(false);
    // The cursor is shown again only if this driver hid it.
    if (m_cursorHidden)
        os::setCursorVisible(true);
    m_cursorHidden = false;
    m_window = shellState.mainWindow;
    if (m_window)
    {
        os::showWindow();
        os::focusWindow();
    }
}

// Closes the driver before showing the message, so the box does not come up while the display is
// still held. The result is 0 so that callers can return it directly.
int H3DDirectX7::deviceFailed(const char* step, DeviceResult result)
{
    Shutdown();
    showDxError(result, step);
    return 0;
}

void H3DDirectX7::showDxError(DeviceResult result, const char* step)
{
    char text[400];
    // The buffer bounds the whole text and the precision bounds the name; a typical result is
    // "SetDisplayMode error=DDERR_UNSUPPORTEDMODE".
    snprintf(text, sizeof text, "%s error=%.100s", step, dxErrorName(result));
    os::showMessageBox(text, "DX7 Error");
}

// Builds everything from the size, depth and mode stored by Init, so Present can call it again
// after releaseDevice. Each failure ends with the driver closed and a result of 0.
int H3DDirectX7::createDevice()
{
    const bool fullscreen = m_fullscreen != 0;
    if (!m_window)
        return deviceFailed(fullscreen ? "SetCooperativeLevel(full)" : "SetCooperativeLevel(win)",
                            DeviceResult::NoWindow);
    DeviceResult result = os::openDisplay(m_width, m_height, m_depth, fullscreen);
    if (result != DeviceResult::Ok)
        return deviceFailed(fullscreen ? "SetDisplayMode" : "CreateSurface(primary/win)", result);
    // Set only once the display is open; releaseDevice closes the display by this flag, so a
    // failed open is not followed by a close.
    m_displayOpen = true;
    result = os::createSurface(m_width, m_height, m_backBuffer);
    if (result != DeviceResult::Ok)
        return deviceFailed(fullscreen ? "CreateSurface(primary/full)" : "CreateSurface(back/win)",
                            result);
    // Our back buffer is always 32-bit RGB.
    m_screenFormat.Set(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);

    // The probe sets the texture format; its slot stays used.
    const int probe = CreateTexture(nullptr, 32);
    // A lock or unlock failure in CreateTexture has already closed the driver and shown its
    // message. Only a failure that left the driver open is reported here.
    if (probe < 0)
        return m_open ? deviceFailed("CreateTexture", DeviceResult::OutOfMemory) : 0;
    DeleteTexture(probe);

    setOrthoProjection(m_width, m_height);
    m_state.target = m_backBuffer;
    m_state.shade = os::ShadeMode::Flat;
    m_state.texture = nullptr;
    // Blending stays on for all modes; mode 0 gets opaque drawing from its factors, One and Zero.
    m_state.blendEnabled = true;
    m_state.clipEnabled = false;

    if (fullscreen)
    {
        os::captureMouse(true);
        os::setCursorVisible(m_cursor != 0);
        m_cursorHidden = m_cursor == 0;
    }
    else
        os::captureMouse(false);
    os::showWindow();
    os::focusWindow();
    m_inScene = 0;
    // The batches get their full size now, because appendItem writes by position and does not grow
    // them. With 512 items a sprite batch holds 3072 vertices, two triangles per sprite. An empty
    // vector tells the Add methods that there is no device.
    m_sprites.assign(size_t(kBatchItems) * 6, DeviceVertex{});
    m_points.assign(size_t(kBatchItems), DeviceVertex{});
    m_rects.assign(size_t(kBatchItems) * 6, DeviceVertex{});
    m_quads.assign(size_t(kBatchItems) * 6, DeviceVertex{});
    m_lines.assign(size_t(kBatchItems) * 2, DeviceVertex{});
    m_spriteCount = m_pointCount = m_rectCount = m_quadCount = m_lineCount = 0;
    Clear(0, 0, 0, 0);
    SetBlendMode(1);
    m_renderingToTexture = 0;
    m_renderTexture = nullptr;
    // Until a scene begins on the new device, Present has nothing to show.
    m_sceneDrawn = 0;
    return 1;
}

// Sets the mapping all vertices rely on: a world point (X, Y) lands at pixel position (X - 0.5,
// 0.5 - Y). At width 800, X = 0 becomes -400.5 in view space, -1.00125 after scaling, and -0.5 in
// pixels. The target has to change along with this, or drawing is scaled for the wrong surface.
void H3DDirectX7::setOrthoProjection(int width, int height)
{
    m_state.viewportWidth = width;
    m_state.viewportHeight = height;
    m_state.projection = os::DeviceMatrix{};
    m_state.projection.m[0][0] = 2.0f / float(width);
    m_state.projection.m[1][1] = 2.0f / float(height);
    // Depth -1 to 1 maps to 0 to 1, so flat drawing at z = 0 sits in the middle of the range.
    m_state.projection.m[2][2] = 0.5f;
    m_state.projection.m[3][2] = 0.5f;
    m_state.view = os::DeviceMatrix{};
    m_state.view.m[3][0] = -float(width) / 2.0f - 0.5f;
    m_state.view.m[3][1] = float(height) / 2.0f - 0.5f;
}

// Gives up surfaces and display but keeps m_open and the requested size and mode, which
// createDevice needs for a rebuild. Surfaces go before the display that was opened ahead of them.
int H3DDirectX7::releaseDevice()
{
    releaseAllTextures();
    os::releaseSurface(m_backBuffer);
    m_backBuffer = nullptr;
    // These pointers would otherwise still name surfaces that have just been released.
    m_renderTexture = nullptr;
    m_state.target = nullptr;
    m_state.texture = nullptr;
    if (m_displayOpen)
        os::closeDisplay(m_fullscreen != 0);
    m_displayOpen = false;
    m_sprites.clear();
    m_points.clear();
    m_rects.clear();
    m_quads.clear();
    m_lines.clear();
    m_spriteCount = m_pointCount = m_rectCount = m_quadCount = m_lineCount = 0;
    m_inScene = 0;
    m_renderingToTexture = 0;
    return 1;
}

// The slots stay in the vector, marked dead. After a rebuild old indices therefore fail
// liveTexture instead of reaching a new texture, and the owner of a texture has to create it
// again.
void H3DDirectX7::releaseAllTextures()
{
    for (TextureSlot& slot : m_textures)
        if (slot.live)
        {
            os::releaseSurface(slot.surface);
            slot.surface = nullptr;
            slot.live = 0;
        }
    m_textureBytes = m_textureCount = 0;
    m_boundTexture = -1;
    m_state.texture = nullptr;
}

// Our surfaces are never busy or lost: no waiting for blits or flips here.
int H3DDirectX7::BeginScene()
{
    // Scenes do not nest and do not overlap with rendering to a texture; a refused call leaves the
    // running one as it is.
    if (!m_open || m_renderingToTexture || m_inScene)
        return 0;
    // Forgetting the bound index makes the next bindTexture set the surface afresh.
    m_boundTexture = -1;
    m_inScene = 1;
    // Stays set after EndScene, so later Present calls show the same picture again until the
    // device is rebuilt.
    m_sceneDrawn = 1;
    return 1;
}

// Items still waiting in a batch are not drawn here; their Flush call has to come earlier.
void H3DDirectX7::EndScene()
{
    if (!m_open || !m_inScene || m_renderingToTexture)
        return;
    m_inScene = 0;
    m_boundTexture = -1;
}

// Shows the back buffer, then checks the display. The result is 1 only when a scene has been drawn
// on the current device and the display is in order.
int H3DDirectX7::Present()
{
    if (!m_open || m_inScene || m_renderingToTexture)
        return 0;
    if (m_backBuffer && m_sceneDrawn)
        os::presentSurface(m_backBuffer, m_width, m_height);
    switch (os::checkDisplay(m_width, m_height, m_fullscreen != 0))
    {
    case DeviceResult::Ok:
        break;
    case DeviceResult::WrongMode:
        // The display mode changed under us: build the device again.
        releaseDevice();
        // createDevice clears m_sceneDrawn, so a successful rebuild also makes this call return 0,
        // though the driver stays open. After a failed one the driver is closed.
        if (!createDevice())
            return 0;
        break;
    default:
        return 0;
    }
    return m_sceneDrawn;
}

// Adds one screen to the live textures: 800 by 600 at 32 bits counts as 1,920,000 bytes. The
// product is taken in 64 bits because the division by 8 comes last.
int H3DDirectX7::GetVideoMemoryUsed()
{
    if (!m_open)
        return 0;
    int width = m_width, height = m_height;
    // In a window or at desktop resolution, the size of the whole screen counts, not that of the
    // back buffer.
    if (!m_fullscreen || m_desktopResolution)
        os::screenSize(width, height);
    return m_textureBytes + int(int64_t(width) * height * m_depth / 8);
}

// Hands out a pointer to memory the driver owns. It holds until the next ReadBackbuffer,
// FreeBackbufferCopy or Shutdown, and the caller must not free it.
int H3DDirectX7::ReadBackbuffer(BackbufferCopy& copy)
{
    if (!m_open || !m_backBuffer)
        return 0;
    FreeBackbufferCopy();
    // The copy is delivered in the texture format, so the buffer is sized by that format and not
    // by the screen's.
    const int bytesPerPixel = m_textureFormat.bitsPerPixel / 8;
    const size_t bytes = size_t(bytesPerPixel) * size_t(m_width) * size_t(m_height);
    m_backbufferCopy = new (std::nothrow) uint8_t[bytes];
    // An allocation of zero bytes may succeed, so an empty size is tested on its own.
    if (!m_backbufferCopy || bytes == 0)
    {
        FreeBackbufferCopy();
        return 0;
    }
    uint8_t* pixels = nullptr;
    DeviceResult result = os::lockSurface(m_backBuffer, pixels);
    if (result != DeviceResult::Ok)
    {
        showDxError(result, "UpdateTexture-Lock");
        FreeBackbufferCopy();
        return 0;
    }
    const int converted =
        convertPixels(m_textureFormat, m_screenFormat, m_backbufferCopy, m_width * bytesPerPixel,
                      nullptr, pixels, os::surfacePitch(m_backBuffer), m_width, m_height);
    // The surface is unlocked before the conversion result is looked at, so a failed conversion
    // does not leave it locked.
    result = os::unlockSurface(m_backBuffer);
    if (!converted)
    {
        FreeBackbufferCopy();
        return 0;
    }
    if (result != DeviceResult::Ok)
    {
        showDxError(result, "UpdateTexture-Unlock");
        FreeBackbufferCopy();
        return 0;
    }
    // Alpha is the fourth byte of a pixel in memory here; it is made opaque whatever drawing left
    // in the back buffer.
    if (bytesPerPixel == 4)
        for (size_t i = 3; i < bytes; i += 4)
            m_backbufferCopy[i] = 255;
    copy.pixels = m_backbufferCopy;
    copy.width = m_width;
    copy.height = m_height;
    copy.rowLength = m_width;
    copy.format = m_textureFormat;
    return 1;
}

void H3DDirectX7::FreeBackbufferCopy()
{
    delete[] m_backbufferCopy;
    m_backbufferCopy = nullptr;
}

PixelFormat& H3DDirectX7::GetPixelFormat(PixelFormat& format)
{
    // A closed driver has no format of its own and lets the base class answer.
    if (!m_open)
        return H3DDriver::GetPixelFormat(format);
    format = m_textureFormat;
    return format;
}

// Makes a square texture and returns its index, or -1. Without pixels it starts as transparent
// black. A lock or unlock failure closes the whole driver; a refused size or a failed allocation
// leaves it open.
int H3DDirectX7::CreateTexture(const uint32_t* pixels, int size)
{
    if (!m_open || !isPowerOfTwo(size) || size > kMaxTextureSize)
        return -1;
    os::DeviceSurface* surface = nullptr;
    if (os::createSurface(size, size, surface) != DeviceResult::Ok)
        return -1;
    m_textureFormat.Set(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    const int pitch = os::surfacePitch(surface);
    uint8_t* target = nullptr;
    DeviceResult result = os::lockSurface(surface, target);
    if (result != DeviceResult::Ok)
    {
        // The surface is not in m_textures yet, so Shutdown would not find it; it has to be
        // released by hand first.
        os::releaseSurface(surface);
        Shutdown();
        showDxError(result, "CreateTexture-Lock");
        return -1;
    }
    // Clears whole rows by pitch, which may be longer than size * 4 bytes.
    std::memset(target, 0, size_t(size) * size_t(pitch));
    if (pixels)
        blitCopy32(target, pitch, m_textureFormat, 0, 0, reinterpret_cast<const uint8_t*>(pixels),
                   size * 4, 0, 0, size, size);
    result = os::unlockSurface(surface);
    if (result != DeviceResult::Ok)
    {
        os::releaseSurface(surface);
        Shutdown();
        showDxError(result, "CreateTexture-Unlock");
        return -1;
    }
    // Memory is counted by pitch: size 256 with a pitch of 1024 counts 262,144 bytes. The slot
    // keeps the same number, so deletion subtracts exactly what was added.
    m_textureBytes += size * pitch;
    ++m_textureCount;
    // New textures go at the end and dead slots are not reused, so a stale index does not come to
    // mean another texture.
    m_textures.push_back({1, surface, os::surfaceWidth(surface), os::surfaceHeight(surface), pitch,
                          size, size * pitch});
    return int(m_textures.size()) - 1;
}

bool H3DDirectX7::liveTexture(int index) const
{
    // The range is tested before the vector is read, so any int may be passed.
    return index >= 0 && index < int(m_textures.size()) && m_textures[size_t(index)].live &&
           m_textures[size_t(index)].surface;
}

// Writes a block of pixels with its top left corner at (x, y) of the texture. An unknown index
// gives 0, but a failed lock or unlock ends the process.
int H3DDirectX7::UpdateTexture(int index, const uint32_t* pixels, int width, int height, int x,
                               int y)
{
    if (!m_open || !liveTexture(index))
        return 0;
    const TextureSlot& slot = m_textures[size_t(index)];
    uint8_t* target = nullptr;
    DeviceResult result = os::lockSurface(slot.surface, target);
    if (result != DeviceResult::Ok)
    {
        showDxError(result, "UpdateTexture-Lock");
        os::exitProcess(kTextureLockFailedExit);
    }
    // Only the part of the block that lies inside the texture is copied; a source wider than a
    // row length can describe is no block at all.
    const int64_t left = std::max<int64_t>(0, -int64_t(x)), top = std::max<int64_t>(0, -int64_t(y));
    // Left and right count columns of the source block. On a texture 64 wide, a block of 32 at x =
    // 50 copies columns 0 to 13; at x = -10 it copies columns 10 to 31 to the texture's left edge.
    // The 64-bit sums hold for extreme positions.
    const int64_t right = std::min<int64_t>(width, int64_t(slot.width) - x);
    const int64_t bottom = std::min<int64_t>(height, int64_t(slot.height) - y);
    if (pixels && right > left && bottom > top && width <= INT32_MAX / 4)
        blitCopy32(target, slot.pitch, m_textureFormat, int32_t(x + left), int32_t(y + top),
                   reinterpret_cast<const uint8_t*>(pixels), width * 4, int32_t(left), int32_t(top),
                   int32_t(right - left), int32_t(bottom - top));
    result = os::unlockSurface(slot.surface);
    if (result != DeviceResult::Ok)
    {
        showDxError(result, "UpdateTexture-Unlock");
        os::exitProcess(kTextureLockFailedExit);
    }
    // Null pixels, or a block wholly outside the texture, copy nothing and still count as success.
    return 1;
}

void H3DDirectX7::DeleteTexture(int index)
{
    if (!m_open || !liveTexture(index))
        return;
    TextureSlot& slot = m_textures[size_t(index)];
    // The device holds no reference of its own: stop drawing into or with it first.
    if (m_renderTexture == slot.surface)
        EndRenderToTexture();
    if (m_state.texture == slot.surface)
        m_state.texture = nullptr;
    // The index is forgotten along with the surface, so a later bindTexture cannot take it as
    // still bound.
    if (m_boundTexture == index)
        m_boundTexture = -1;
    os::releaseSurface(slot.surface);
    slot.surface = nullptr;
    slot.live = 0;
    m_textureBytes -= slot.bytes;
    --m_textureCount;
}

// Only the range is checked, so a deleted texture still reports its old size and bytes.
int H3DDirectX7::GetTextureSize(int index, int& size, int& bytes)
{
    if (!m_open || index < 0 || index >= int(m_textures.size()))
        return 0;
    size = m_textures[size_t(index)].size;
    bytes = m_textures[size_t(index)].bytes;
    return 1;
}

int H3DDirectX7::GetTextureCount()
{
    return m_textureCount;
}

// Mode 0 chooses by the kind of drawing, 1 takes the nearest texel and 2 interpolates. It takes
// effect at the next textured draw; a sprite batch uses the mode in force when it is flushed.
void H3DDirectX7::SetFilterMode(int mode)
{
    m_filterMode = mode;
}

void H3DDirectX7::SetBlendMode(int mode)
{
    using F = os::BlendFactor;
    // Each row holds the source factor and the destination factor; the two products are added. In
    // row 1 a source alpha of 0.25 gives a quarter of the source plus three quarters of what is
    // there. Row 5 multiplies both colours, and row 6 gives twice that product.
    static const F table[7][2] = {
        {F::One, F::Zero},
        {F::SourceAlpha, F::InverseSourceAlpha},
        {F::One, F::One},
        {F::SourceAlpha, F::One},
        {F::Zero, F::InverseSourceColour},
        {F::DestinationColour, F::Zero},
        {F::DestinationColour, F::SourceColour},
    };
    // An unknown mode leaves the current blending in force.
    if (mode < 0 || mode > 7)
        return;
    // Modes 6 and 7 share the last row.
    const int row = std::min(mode, 6);
    m_state.sourceBlend = table[row][0];
    m_state.destinationBlend = table[row][1];
}

// Redirects drawing to a texture until EndRenderToTexture. It has to be called outside a scene,
// and the projection changes to the texture's size, so coordinates then count from the texture's
// top left corner.
int H3DDirectX7::BeginRenderToTexture(int index)
{
    if (!m_open || m_inScene || m_renderingToTexture || !liveTexture(index))
        return 0;
    const TextureSlot& slot = m_textures[size_t(index)];
    m_state.target = slot.surface;
    setOrthoProjection(slot.size, slot.size);
    m_renderTexture = slot.surface;
    m_renderingToTexture = 1;
    m_boundTexture = -1;
    return 1;
}

// Target and projection go back together; with only one of them restored, drawing would miss its
// place on the back buffer.
void H3DDirectX7::EndRenderToTexture()
{
    if (!m_open || m_inScene || !m_renderingToTexture)
        return;
    m_renderingToTexture = 0;
    m_state.target = m_backBuffer;
    m_renderTexture = nullptr;
    setOrthoProjection(m_width, m_height);
}

// One to one: the block x1..x2 by the rows y1 + 1 .. y2, clipped to both surfaces.
int H3DDirectX7::CopyBackbufferToTexture(int index, int x1, int y1, int x2, int y2, int& out)
{
    if (!m_open || m_inScene || m_renderingToTexture || !liveTexture(index))
        return 0;
    out = 0;
    // Columns include both ends but the first row is left out: x 0 to 63 and y -1 to 63 copy 64 by
    // 64 pixels. An empty block is reported as an error, not skipped.
    const int width = x2 - x1 + 1, height = y2 - y1;
    const DeviceResult result = width > 0 && height > 0
                                    ? os::copySurfaceRect(m_textures[size_t(index)].surface, 0, 0,
                                                          m_backBuffer, x1, y1 + 1, width, height)
                                    : DeviceResult::InvalidParams;
    if (result != DeviceResult::Ok)
    {
        showDxError(result, "CopyBackbufferToTexture");
        return 0;
    }
    return 1;
}

void H3DDirectX7::Clear(double r, double g, double b, double a)
{
    if (!m_open)
        return;
    // The screen format serves texture targets too, since createDevice and CreateTexture set the
    // same 32-bit masks.
    const PixelFormat& f = m_screenFormat;
    const uint32_t value = packChannel(uint8_t(packByte(r)), f.redLoss, f.redShift) |
                           packChannel(uint8_t(packByte(g)), f.greenLoss, f.greenShift) |
                           packChannel(uint8_t(packByte(b)), f.blueLoss, f.blueShift) |
                           packChannel(uint8_t(packByte(a)), f.alphaLoss, f.alphaShift);
    // The fill does not receive m_state, so blending and clip planes have no part in it.
    os::fillSurface(m_renderingToTexture ? m_renderTexture : m_backBuffer, value);
}

// The one way to the sink. Whatever m_state holds at this moment applies, so callers set texture,
// filter, shading and world matrix beforehand; count is in vertices, not items.
void H3DDirectX7::draw(PrimitiveKind kind, const DeviceVertex* vertices, int count)
{
    if (count > 0)
        m_sink->drawPrimitive(kind, vertices, count, m_state);
}

void H3DDirectX7::drawUntextured(PrimitiveKind kind, const DeviceVertex* vertices, int count)
{
    m_state.texture = nullptr;
    draw(kind, vertices, count);
    // The texture was taken out of the state, so the remembered index no longer holds.
    m_boundTexture = -1;
}

void H3DDirectX7::drawShaded(PrimitiveKind kind, const std::vector<DeviceVertex>& vertices,
                             int count, bool gradient)
{
    // Flat shading takes one vertex colour for a whole triangle, so different corner colours need
    // Gouraud. Flat is put back below because the other draws count on it.
    if (gradient)
        m_state.shade = os::ShadeMode::Gouraud;
    drawUntextured(kind, vertices.data(), count);
    m_state.shade = os::ShadeMode::Flat;
}

// The index must belong to a live texture; callers check that first. A null texture in the state
// forces a new bind even when the index matches.
void H3DDirectX7::bindTexture(int index)
{
    if (m_boundTexture != index || !m_state.texture)
        m_state.texture = m_textures[size_t(index)].surface;
    m_boundTexture = index;
}

// Only mode 0 looks at the second argument: true picks the nearest texel, false interpolation. A
// mode outside 0 to 2 keeps the filter of the previous draw.
void H3DDirectX7::applyFilter(int mode, bool pointWhenAutomatic)
{
    if (mode == 1 || (mode == 0 && pointWhenAutomatic))
        m_state.filter = os::TextureFilter::Point;
    else if (mode == 0 || mode == 2)
        m_state.filter = os::TextureFilter::Linear;
}

void H3DDirectX7::DrawPoint(int x, int y, double r, double g, double b, double a)
{
    if (!drawing())
        return;
    // With the projection's shift, the point (10, 20) lands at (10.5, 20.5).
    const DeviceVertex point = vertex(x + 1.0, -double(y), packVertexColour(r, g, b, a));
    drawUntextured(PrimitiveKind::PointList, &point, 1);
}

void H3DDirectX7::DrawLine(int x1, int y1, int x2, int y2, double r, double g, double b, double a)
{
    if (!drawing())
        return;
    const uint32_t colour = packVertexColour(r, g, b, a);
    // The ends take different offsets: a line from (10, 20) to (30, 40) runs from (10.5, 19.5) to
    // (29.5, 40.5) in pixels.
    const DeviceVertex line[2] = {vertex(x1 + 1.0, 1.0 - y1, colour),
                                  vertex(x2, -double(y2), colour)};
    drawUntextured(PrimitiveKind::LineStrip, line, 2);
}

void H3DDirectX7::FillRect(int x1, int y1, int x2, int y2, double r, double g, double b, double a)
{
    const double colour[4] = {r, g, b, a};
    fillRectangle(x1, y1, x2, y2, colour, colour, colour, colour, false);
}

void H3DDirectX7::FillRectGradient(int x1, int y1, int x2, int y2, const double c0[4],
                                   const double c1[4], const double c2[4], const double c3[4])
{
    fillRectangle(x1, y1, x2, y2, c0, c1, c2, c3, true);
}

// The colours stay with the screen corners whatever order the coordinates came in.
void H3DDirectX7::fillRectangle(int x1, int y1, int x2, int y2, const double c0[4],
                                const double c1[4], const double c2[4], const double c3[4],
                                bool gradient)
{
    if (!drawing())
        return;
    const Corners c = rectCorners(x1, y1, x2, y2);
    // c0 and c1 colour the top left and top right, c2 and c3 the bottom left and bottom right. The
    // strip order makes two triangles that share the diagonal from top left to bottom right.
    m_scratch = {vertex(c.left, c.bottom, packColour4(c2)), vertex(c.left, c.top, packColour4(c0)),
                 vertex(c.right, c.bottom, packColour4(c3)),
                 vertex(c.right, c.top, packColour4(c1))};
    drawShaded(PrimitiveKind::TriangleStrip, m_scratch, 4, gradient);
}

void H3DDirectX7::FillQuadGradient(const Point corners[4], const double c0[4], const double c1[4],
                                   const double c2[4], const double c3[4])
{
    if (!drawing())
        return;
    const double* colours[4] = {c0, c1, c2, c3};
    m_scratch.clear();
    // The strip gives triangles 3-0-2 and 0-2-1, split along the diagonal from corner 0 to 2 as in
    // AddQuadGradient. The corners have to go round the quad, with each colour at its own corner.
    for (int corner : {3, 0, 2, 1})
        m_scratch.push_back(
            vertex(corners[corner].x, 1.0 - corners[corner].y, packColour4(colours[corner])));
    drawShaded(PrimitiveKind::TriangleStrip, m_scratch, 4, true);
}

void H3DDirectX7::drawCircle(int cx, int cy, int radius, int segments, uint32_t colour, bool filled)
{
    // No points to close the outline with: nothing to draw.
    if (!drawing() || segments <= 0)
        return;
    // The cap bounds the number of vertices built below.
    segments = std::min(segments, kMaxEllipseSegments);
    m_scratch.clear();
    // A fan starts at its centre, which shifts the rim points to index 1 and up.
    if (filled)
        m_scratch.push_back(vertex(0, 0, colour));
    for (int k = 0; k < segments; ++k)
    {
        const double angle = k * 6.2831853 / segments;
        m_scratch.push_back(vertex(radius * std::cos(angle), radius * std::sin(angle), colour));
    }
    // Repeating the first rim point closes the shape. With 4 segments the outline has 5 vertices
    // and the filled circle 6, centre included.
    m_scratch.push_back(m_scratch[filled ? 1 : 0]);
    // The points are built around the origin and moved by the world matrix. It is put back
    // afterwards, because shapes with final coordinates are drawn through the same matrix.
    const os::DeviceMatrix saved = m_state.world;
    Matrix4 translation = Matrix4::Identity();
    translation.Translate(cx, -double(cy), 0);
    m_state.world = toDevice(translation);
    drawUntextured(filled ? PrimitiveKind::TriangleFan : PrimitiveKind::LineStrip, m_scratch.data(),
                   int(m_scratch.size()));
    m_state.world = saved;
}

void H3DDirectX7::DrawEllipse(int cx, int cy, int radius, int segments, double r, double g,
                              double b, double a)
{
    drawCircle(cx, cy, radius, segments, packVertexColour(r, g, b, a), false);
}

void H3DDirectX7::FillEllipse(int cx, int cy, int radius, int segments, double r, double g,
                              double b, double a)
{
    drawCircle(cx, cy, radius, segments, packVertexColour(r, g, b, a), true);
}

void H3DDirectX7::DrawPolyline(const Point* points, int count, int closed, double r, double g,
                               double b, double a)
{
    if (!drawing() || !points || count <= 0)
        return;
    const uint32_t colour = packVertexColour(r, g, b, a);
    m_scratch.clear();
    for (int i = 0; i < count; ++i)
        m_scratch.push_back(vertex(points[i].x + 1.0, 0.5 - points[i].y, colour));
    if (closed)
        m_scratch.push_back(m_scratch.front());
    drawUntextured(PrimitiveKind::LineStrip, m_scratch.data(), int(m_scratch.size()));
    // Each point is drawn once more by itself, so a polyline of one point shows although it has no
    // line. With alpha below 1 these pixels can be blended twice.
    for (int i = 0; i < count; ++i)
        DrawPoint(points[i].x, points[i].y, r, g, b, a);
}

// Draws the texels x1 to x2 by y1 to y2, far edges excluded, centred on (cx, cy). It returns 0
// when it cannot draw, but 1 for a sprite that is merely invisible through alpha or a zero scale.
int H3DDirectX7::DrawTexture(int index, int x1, int y1, int x2, int y2, int cx, int cy,
                             double angle, double scaleX, double scaleY, double r, double g,
                             double b, double a)
{
    if (!drawing() || !liveTexture(index))
        return 0;
    if (a <= 0 || scaleX == 0 || scaleY == 0)
        return 1;
    bindTexture(index);
    // Unrotated at full size, mirrored or not, one texel covers one pixel, so automatic filtering
    // takes the nearest texel and keeps it sharp.
    const bool plain = angle == 0 && (scaleX == 1 || scaleX == -1) && (scaleY == 1 || scaleY == -1);
    applyFilter(m_filterMode, plain);
    const int64_t w = int64_t(x2) - x1, h = int64_t(y2) - y1;
    const os::DeviceMatrix saved = m_state.world;
    float corners[4][2];
    // The plain case puts the corners at their final place and leaves the world matrix alone.
    // Anything else, mirroring included, is built around the origin for placement to turn and
    // move.
    if (angle == 0 && scaleX == 1 && scaleY == 1)
        spriteCorners(double(cx) - double(w / 2), 1.0 - cy + double(h / 2), w, h, corners);
    else
    {
        spriteCorners(-double(w / 2), double(h / 2), w, h, corners);
        m_state.world = toDevice(placement(angle, 0.0174532928, scaleX, scaleY, cx, cy));
    }
    const double size = m_textures[size_t(index)].size;
    const uint32_t colour = packVertexColour(r, g, b, a);
    // Texels become fractions of the texture: 32 to 64 in a texture of 128 gives 0.25 to 0.5. The
    // four entries follow the corner order of spriteCorners.
    const double u[4] = {x1 / size, x2 / size, x2 / size, x1 / size};
    const double v[4] = {y1 / size, y1 / size, y2 / size, y2 / size};
    DeviceVertex quad[4];
    for (int i = 0; i < 4; ++i)
        quad[i] = vertex(corners[i][0], corners[i][1], colour, u[i], v[i]);
    draw(PrimitiveKind::TriangleFan, quad, 4);
    m_state.world = saved;
    return 1;
}

// The quad hangs right and down from the origin, so the matrix places its top left corner, not its
// centre as in DrawTexture. Automatic filtering interpolates here whatever the matrix does.
int H3DDirectX7::DrawTextureMatrix(int index, int x1, int y1, int x2, int y2, const Matrix4& matrix,
                                   double r, double g, double b, double a)
{
    if (!drawing() || !liveTexture(index))
        return 0;
    if (a <= 0)
        return 1;
    bindTexture(index);
    applyFilter(m_filterMode, false);
    const os::DeviceMatrix saved = m_state.world;
    m_state.world = toDevice(matrix);
    const double w = double(x2) - x1, h = double(y2) - y1, size = m_textures[size_t(index)].size;
    const uint32_t colour = packVertexColour(r, g, b, a);
    const DeviceVertex quad[4] = {
        vertex(0, 0, colour, x1 / size, y1 / size), vertex(w, 0, colour, x2 / size, y1 / size),
        vertex(w, -h, colour, x2 / size, y2 / size), vertex(0, -h, colour, x1 / size, y2 / size)};
    draw(PrimitiveKind::TriangleFan, quad, 4);
    m_state.world = saved;
    return 1;
}

void H3DDirectX7::SelectBatchTexture(int index)
{
    if (!drawing() || !liveTexture(index))
        return;
    m_batchTexture = index;
    m_batchTextureSize = float(m_textures[size_t(index)].size);
    // Sprites still waiting are dropped, so flush before changing the texture. Their coordinates
    // were divided by the old texture's size and would not fit the new one.
    m_spriteCount = 0;
    bindTexture(index);
}

// The 512th item draws the batch and empties it.
void H3DDirectX7::appendItem(std::vector<DeviceVertex>& batch, int& count, const DeviceVertex* item,
                             int vertices, void (H3DDirectX7::*flush)())
{
    // The vector already has its full size, and count stays below kBatchItems between calls. With
    // 6 vertices per item, item 10 goes to positions 60 to 65.
    std::copy(item, item + vertices, batch.begin() + std::ptrdiff_t(count) * vertices);
    // count refers to the member that the flush method reads, so it has to include the new item
    // before the flush. It is cleared afterwards even if the flush refused to draw.
    if (++count == kBatchItems)
    {
        (this->*flush)();
        count = 0;
    }
}

void H3DDirectX7::appendSprite(const float corners[4][2], int x1, int y1, int x2, int y2,
                               uint32_t colour)
{
    // Without a batch texture there is no size to divide by; the flush draws nothing then.
    const float size = m_batchTextureSize > 0 ? m_batchTextureSize : 1.0f;
    const float u[4] = {x1 / size, x2 / size, x2 / size, x1 / size};
    const float v[4] = {y1 / size, y1 / size, y2 / size, y2 / size};
    DeviceVertex item[6];
    int k = 0;
    // Triangles 0-1-2 and 0-2-3. A list repeats the shared corners because separate sprites cannot
    // be joined in one fan.
    for (int corner : {0, 1, 2, 0, 2, 3})
        item[k++] = vertex(corners[corner][0], corners[corner][1], colour, u[corner], v[corner]);
    appendItem(m_sprites, m_spriteCount, item, 6, &H3DDirectX7::FlushSprites);
}

void H3DDirectX7::AddSprite(int x1, int y1, int x2, int y2, int cx, int cy, double r, double g,
                            double b, double a)
{
    if (!drawing() || m_sprites.empty())
        return;
    const int64_t w = int64_t(x2) - x1, h = int64_t(y2) - y1;
    float corners[4][2];
    spriteCorners(double(cx) - double(w / 2), 1.0 - cy + double(h / 2), w, h, corners);
    // The channels are narrowed to float first, which can lift a value just below a step:
    // 0.19999999999 packs as 51 here, but as 50 in DrawTexture.
    appendSprite(corners, x1, y1, x2, y2, packVertexColour(float(r), float(g), float(b), float(a)));
}

void H3DDirectX7::AddSpriteTransformed(int x1, int y1, int x2, int y2, int cx, int cy, double angle,
                                       double scaleX, double scaleY, double r, double g, double b,
                                       double a)
{
    // Written as a negation so that a NaN alpha is refused as well. AddSprite has no such test and
    // queues invisible sprites too.
    if (!drawing() || m_sprites.empty() || !(a > 0) || scaleX == 0 || scaleY == 0)
        return;
    if (angle == 0 && scaleX == 1 && scaleY == 1)
    {
        AddSprite(x1, y1, x2, y2, cx, cy, r, g, b, a);
        return;
    }
    const int64_t w = int64_t(x2) - x1, h = int64_t(y2) - y1;
    float corners[4][2];
    spriteCorners(-double(w / 2), double(h / 2), w, h, corners);
    const Matrix4 matrix = placement(angle, 0.0174532925, scaleX, scaleY, cx, cy);
    // The corners are moved here and not by the world matrix, because the whole batch is drawn
    // with a single matrix while each sprite has its own angle and scale.
    for (auto& corner : corners)
    {
        Vector3 moved;
        Matrix4::TransformPoint(matrix, {corner[0], corner[1], 0}, moved);
        corner[0] = float(moved.x);
        corner[1] = float(moved.y);
    }
    appendSprite(corners, x1, y1, x2, y2, packVertexColour(r, g, b, a));
}

// Draws the waiting sprites but keeps the count, so a second call draws them again;
// SelectBatchTexture or a full batch empties it. Automatic filtering takes the nearest texel, even
// for turned sprites.
void H3DDirectX7::FlushSprites()
{
    if (!drawing() || !liveTexture(m_batchTexture))
        return;
    bindTexture(m_batchTexture);
    applyFilter(m_filterMode, true);
    draw(PrimitiveKind::TriangleList, m_sprites.data(), m_spriteCount * 6);
}

// Empties the batch. FlushPoints leaves the count alone, so without this call the old points would
// be drawn again with the new ones.
void H3DDirectX7::BeginPoints()
{
    m_pointCount = 0;
}

void H3DDirectX7::AddPoint(int x, int y, double r, double g, double b, double a)
{
    // Only an open driver is asked for, so points can be collected before drawing is possible;
    // FlushPoints makes the stricter test.
    if (!m_open || m_points.empty())
        return;
    const DeviceVertex point = vertex(x + 1.0, -double(y), packVertexColour(r, g, b, a));
    appendItem(m_points, m_pointCount, &point, 1, &H3DDirectX7::FlushPoints);
}

void H3DDirectX7::FlushPoints()
{
    if (drawing())
        drawUntextured(PrimitiveKind::PointList, m_points.data(), m_pointCount);
}

void H3DDirectX7::BeginRects()
{
    m_rectCount = 0;
}

void H3DDirectX7::AddRect(int x1, int y1, int x2, int y2, double r, double g, double b, double a)
{
    const double colour[4] = {r, g, b, a};
    addRect(x1, y1, x2, y2, colour, colour, colour, colour, false);
}

void H3DDirectX7::AddRectGradient(int x1, int y1, int x2, int y2, const double c0[4],
                                  const double c1[4], const double c2[4], const double c3[4])
{
    addRect(x1, y1, x2, y2, c0, c1, c2, c3, true);
}

void H3DDirectX7::addRect(int x1, int y1, int x2, int y2, const double c0[4], const double c1[4],
                          const double c2[4], const double c3[4], bool gradient)
{
    if (!drawing() || m_rects.empty())
        return;
    const Corners c = rectCorners(x1, y1, x2, y2);
    const DeviceVertex bottomLeft = vertex(c.left, c.bottom, packColour4(c2));
    const DeviceVertex topLeft = vertex(c.left, c.top, packColour4(c0));
    const DeviceVertex topRight = vertex(c.right, c.top, packColour4(c1));
    const DeviceVertex bottomRight = vertex(c.right, c.bottom, packColour4(c3));
    // The two triangles share the diagonal from bottom left to top right. FillRectGradient splits
    // along the other one, so the same four colours can blend differently inside.
    const DeviceVertex item[6] = {bottomLeft, topLeft, topRight, bottomLeft, topRight, bottomRight};
    // One gradient switches the whole batch to Gouraud shading. Plain rectangles in it look the
    // same, since their corners share one colour.
    m_rectGradient |= int(gradient);
    appendItem(m_rects, m_rectCount, item, 6, &H3DDirectX7::FlushRects);
}

void H3DDirectX7::FlushRects()
{
    flushShaded(m_rects, m_rectCount, m_rectGradient);
}

// Gouraud shading only for batches that hold a gradient; the flag goes with the draw.
void H3DDirectX7::flushShaded(const std::vector<DeviceVertex>& batch, int count, int& gradient)
{
    // A refused flush keeps the gradient flag for a later one.
    if (!drawing())
        return;
    drawShaded(PrimitiveKind::TriangleList, batch, count * 6, gradient != 0);
    gradient = 0;
}

void H3DDirectX7::BeginQuads()
{
    m_quadCount = 0;
}

// Corners have to go round the quad: the order gives triangles 0-1-2 and 2-3-0, which meet along
// the diagonal from 0 to 2.
void H3DDirectX7::AddQuad(const Point corners[4], double r, double g, double b, double a)
{
    const uint32_t colour = packVertexColour(r, g, b, a);
    const uint32_t colours[4] = {colour, colour, colour, colour};
    addQuad(corners, {0, 1, 2, 2, 3, 0}, colours, false);
}

void H3DDirectX7::AddQuadGradient2(const Point corners[4], const double c0[4], const double c1[4])
{
    // The first colour goes to corners 0 and 1, the second to 2 and 3, so the blend runs from one
    // edge to the opposite one.
    const uint32_t colours[4] = {packColour4(c0), packColour4(c0), packColour4(c1),
                                 packColour4(c1)};
    addQuad(corners, {0, 1, 2, 2, 3, 0}, colours, true);
}

void H3DDirectX7::AddQuadGradient(const Point corners[4], const double c0[4], const double c1[4],
                                  const double c2[4], const double c3[4])
{
    const uint32_t colours[4] = {packColour4(c0), packColour4(c1), packColour4(c2),
                                 packColour4(c3)};
    addQuad(corners, {3, 0, 2, 2, 0, 1}, colours, true);
}

void H3DDirectX7::addQuad(const Point corners[4], std::initializer_list<int> order,
                          const uint32_t colours[4], bool gradient)
{
    if (!drawing() || m_quads.empty())
        return;
    DeviceVertex item[6];
    int k = 0;
    // The order must name exactly six corners, each from 0 to 3, to fill the item. Its choice
    // decides the diagonal and the vertex each triangle starts with.
    for (int corner : order)
        item[k++] = vertex(corners[corner].x, 1.0 - corners[corner].y, colours[corner]);
    m_quadGradient |= int(gradient);
    appendItem(m_quads, m_quadCount, item, 6, &H3DDirectX7::FlushQuads);
}

void H3DDirectX7::FlushQuads()
{
    flushShaded(m_quads, m_quadCount, m_quadGradient);
}

void H3DDirectX7::BeginLines()
{
    m_lineCount = 0;
}

void H3DDirectX7::AddLine(int x1, int y1, int x2, int y2, double r, double g, double b, double a)
{
    if (!drawing() || m_lines.empty())
        return;
    const uint32_t colour = packVertexColour(r, g, b, a);
    // The row offsets are the reverse of DrawLine's: from (10, 20) to (30, 40) this line runs from
    // (10.5, 20.5) to (29.5, 39.5) in pixels.
    const DeviceVertex item[2] = {vertex(x1 + 1.0, -double(y1), colour),
                                  vertex(x2, 1.0 - y2, colour)};
    appendItem(m_lines, m_lineCount, item, 2, &H3DDirectX7::FlushLines);
}

void H3DDirectX7::FlushLines()
{
    if (!drawing())
        return;
    drawUntextured(PrimitiveKind::LineList, m_lines.data(), m_lineCount * 2);
    // Unlike the other flushes this one empties its batch, so a second call draws nothing.
    m_lineCount = 0;
}

// Switches clipping without touching the planes, so a rectangle set earlier comes back into force.
// A new device starts with clipping off.
void H3DDirectX7::EnableClipRect(int on)
{
    if (m_open)
        m_state.clipEnabled = on != 0;
}

void H3DDirectX7::SetClipRect(int x1, int y1, int x2, int y2)
{
    if (!m_open)
        return;
    const float left = float(std::min(x1, x2)), right = float(std::max(x1, x2));
    const float top = float(std::min(y1, y2)), bottom = float(std::max(y1, y2));
    // A point is inside where a*x + b*y + c*z + d is not negative for all four planes. Rows 5 to 9
    // keep world y from -9 to -4, the same edges rectCorners gives, so the far column and row are
    // included.
    const float planes[4][4] = {
        {1, 0, 0, -left}, {-1, 0, 0, right + 1}, {0, -1, 0, 1 - top}, {0, 1, 0, bottom}};
    std::memcpy(m_state.clipPlanes, planes, sizeof planes);
}
