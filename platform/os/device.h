// The software 3D device behind the graphics driver: 32-bit ARGB surfaces (back buffer and
// square textures), a rasteriser for transformed, lit vertices, and the display it presents to.
#pragma once
#include <cstdint>

namespace os {

enum class DeviceResult
{
    Ok,
    OutOfMemory,
    InvalidParams,   // a size of 0 or less, or above the device's limit
    NoWindow,        // no window to draw into
    UnsupportedMode, // the display offers no such mode
    Refused,         // the display would not switch
    SurfaceBusy,     // the surface is locked already
    NotLocked,       // an unlock without a lock
    WrongMode,       // the display mode changed under the device
};

constexpr int kMaxSurfaceSize = 16384;

struct DeviceSurface; // owned by the device

// A width x height surface of 32-bit pixels, cleared to 0.
DeviceResult createSurface(int width, int height, DeviceSurface*& out);
void releaseSurface(DeviceSurface* surface);
int surfaceWidth(const DeviceSurface* surface);
int surfaceHeight(const DeviceSurface* surface);
int surfacePitch(const DeviceSurface* surface); // bytes per row

// One lock at a time: a second lock before the unlock is refused.
DeviceResult lockSurface(DeviceSurface* surface, uint8_t*& pixels);
DeviceResult unlockSurface(DeviceSurface* surface);
// Every pixel set to `value`.
DeviceResult fillSurface(DeviceSurface* surface, uint32_t value);
// The block (sx, sy, width, height) of `source` to (x, y) of `target`, one to one; the parts
// outside either surface are left out.
DeviceResult copySurfaceRect(DeviceSurface* target, int x, int y, const DeviceSurface* source,
                             int sx, int sy, int width, int height);

// Makes the window or the exclusive full-screen mode ready for frames of width x height.
DeviceResult openDisplay(int width, int height, int depth, bool fullscreen);
void closeDisplay(bool fullscreen);
// Shows the surface's top-left width x height in the window (or on the full screen).
DeviceResult presentSurface(const DeviceSurface* surface, int width, int height);
// WrongMode when a full screen no longer has the size it was opened with.
DeviceResult checkDisplay(int width, int height, bool fullscreen);

// A lit, transformed-by-the-device vertex: position, packed ARGB colour, texture coordinates.
struct DeviceVertex
{
    float x = 0, y = 0, z = 0;
    uint32_t reserved = 0;
    uint32_t diffuse = 0;
    uint32_t specular = 0;
    float u = 0, v = 0;
};

enum class PrimitiveKind
{
    TriangleList,
    TriangleStrip,
    TriangleFan,
    LineList,
    LineStrip,
    PointList,
};

enum class ShadeMode
{
    Flat,    // each primitive in its first vertex's colour
    Gouraud, // colours interpolated between the vertices
};

enum class TextureFilter
{
    Point,
    Linear,
};

enum class BlendFactor
{
    Zero,
    One,
    SourceColour,
    InverseSourceColour,
    SourceAlpha,
    InverseSourceAlpha,
    DestinationColour,
};

// Row-vector matrices: a point p becomes p x world x view x projection.
struct DeviceMatrix
{
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// Everything a draw depends on besides its vertices.
struct DrawState
{
    DeviceSurface* target = nullptr;
    int viewportWidth = 0;
    int viewportHeight = 0;
    DeviceMatrix world, view, projection;
    ShadeMode shade = ShadeMode::Flat;
    DeviceSurface* texture = nullptr; // stage 0 modulates colour and alpha by it, clamped
    TextureFilter filter = TextureFilter::Point;
    bool blendEnabled = true;
    BlendFactor sourceBlend = BlendFactor::SourceAlpha;
    BlendFactor destinationBlend = BlendFactor::InverseSourceAlpha;
    bool clipEnabled = false;
    float clipPlanes[4][4] = {}; // world-space planes keeping a x + b y + c z + d >= 0
};

// Where the driver's primitives go: the rasteriser, or a recorder in tests.
class PrimitiveSink
{
public:
    virtual ~PrimitiveSink() = default;
    virtual void drawPrimitive(PrimitiveKind kind, const DeviceVertex* vertices, int count,
                               const DrawState& state) = 0;
};

// Draws into state.target. Pixel centres lie on whole viewport coordinates; triangles follow
// the top-left fill rule; blending works on all four channels in saturating 0..255 integers.
class SoftwareRasteriser : public PrimitiveSink
{
public:
    void drawPrimitive(PrimitiveKind kind, const DeviceVertex* vertices, int count,
                       const DrawState& state) override;
};

} // namespace os
