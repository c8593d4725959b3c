// The graphics-driver interface and the registry of the drivers linked into the program. The
// display set-up opens the configured driver for its driver path and closes it on leaving.
#pragma once
#include "platform/mathutil.h"
#include "platform/pixelformat.h"

#include <cstdint>

// A copy of the back buffer in the texture format, made by ReadBackbuffer.
struct BackbufferCopy
{
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowLength = 0; // pixels per row, equal to width
    PixelFormat format;
};

// Colours are r, g, b, a from 0 to 1; coordinates are whole pixels with y growing downwards.
class H3DDriver
{
public:
    virtual ~H3DDriver();
    virtual int GetName(char* name); // 255 bytes; 1 when usable
    virtual int Init(int width, int height, int depth, int fullscreen, int desktopResolution);
    virtual void Shutdown() {}
    virtual int BeginScene() { return 0; }
    virtual void EndScene() {}
    virtual int Present() { return 0; }
    virtual int GetVideoMemoryUsed() { return 0; }
    virtual int ReadBackbuffer(BackbufferCopy& /*copy*/) { return 0; }
    virtual void FreeBackbufferCopy() {}
    virtual PixelFormat& GetPixelFormat(PixelFormat& format);
    virtual int CreateTexture(const uint32_t* /*pixels*/, int /*size*/) { return -1; }
    virtual int UpdateTexture(int index, const uint32_t* pixels, int width, int height, int x,
                              int y);
    virtual void DeleteTexture(int /*index*/) {}
    virtual int GetTextureSize(int index, int& size, int& bytes);
    virtual void SetFilterMode(int /*mode*/) {}
    virtual void SetBlendMode(int /*mode*/) {}
    virtual int DrawTexture(int index, int x1, int y1, int x2, int y2, int cx, int cy, double angle,
                            double scaleX, double scaleY, double r, double g, double b, double a);
    virtual int DrawTextureMatrix(int index, int x1, int y1, int x2, int y2, const Matrix4& matrix,
                                  double r, double g, double b, double a) = 0;
    virtual int BeginRenderToTexture(int /*index*/) { return 0; }
    virtual void EndRenderToTexture() {}
    virtual int CopyBackbufferToTexture(int index, int x1, int y1, int x2, int y2, int& out);
    virtual int GetTextureCount() { return 0; }
    virtual void Clear(double /*r*/, double /*g*/, double /*b*/, double /*a*/) {}
    virtual void DrawPoint(int x, int y, double r, double g, double b, double a);
    virtual void DrawLine(int x1, int y1, int x2, int y2, double r, double g, double b, double a);
    virtual void FillRect(int x1, int y1, int x2, int y2, double r, double g, double b, double a);
    virtual void FillRectGradient(int x1, int y1, int x2, int y2, const double c0[4],
                                  const double c1[4], const double c2[4], const double c3[4]);
    virtual void FillQuadGradient(const Point corners[4], const double c0[4], const double c1[4],
                                  const double c2[4], const double c3[4]);
    virtual void DrawEllipse(int cx, int cy, int radius, int segments, double r, double g, double b,
                             double a) = 0;
    virtual void FillEllipse(int cx, int cy, int radius, int segments, double r, double g, double b,
                             double a) = 0;
    virtual void DrawPolyline(const Point* points, int count, int closed, double r, double g,
                              double b, double a);
    virtual void SelectBatchTexture(int /*index*/) {}
    virtual void AddSprite(int x1, int y1, int x2, int y2, int cx, int cy, double r, double g,
                           double b, double a);
    virtual void AddSpriteTransformed(int x1, int y1, int x2, int y2, int cx, int cy, double angle,
                                      double scaleX, double scaleY, double r, double g, double b,
                                      double a);
    virtual void FlushSprites() {}
    virtual void BeginPoints() {}
    virtual void AddPoint(int x, int y, double r, double g, double b, double a);
    virtual void FlushPoints() {}
    virtual void BeginRects() {}
    virtual void AddRect(int x1, int y1, int x2, int y2, double r, double g, double b, double a);
    virtual void AddRectGradient(int x1, int y1, int x2, int y2, const double c0[4],
                                 const double c1[4], const double c2[4], const double c3[4]);
    virtual void FlushRects() {}
    virtual void BeginQuads() {}
    virtual void AddQuad(const Point corners[4], double r, double g, double b, double a);
    virtual void AddQuadGradient2(const Point corners[4], const double c0[4], const double c1[4]);
    virtual void AddQuadGradient(const Point corners[4], const double c0[4], const double c1[4],
                                 const double c2[4], const double c3[4]);
    virtual void FlushQuads() {}
    virtual void BeginLines() {}
    virtual void AddLine(int x1, int y1, int x2, int y2, double r, double g, double b, double a);
    virtual void FlushLines() {}
    virtual void EnableClipRect(int /*on*/) {}
    virtual void SetClipRect(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/) {}
};

constexpr int kMaxDrivers = 8;
constexpr int kDriverNameBytes = 255;
constexpr int kDriverSelectFailedExit = 24;

// Plain zero-initialised storage with no constructor: drivers register from their own static
// construction, which may run before this file's globals would be constructed.
struct DriverRegistry
{
    H3DDriver* drivers[kMaxDrivers];
    int initialised;
    int count;
    int selected;
    H3DDriver* current;
    int currentIndex; // -1 when none is open
    int width;
    int height;
    int depth;
    int fullscreen;
    int desktopResolution;
};
extern DriverRegistry driverRegistry;

// Enters a driver at the next index (ignored once 8 are registered). The first call also
// installs the exit handler that frees the registry.
void registerDriver(H3DDriver* driver);
// Opens the driver named by "gfxDriver" (driver 0 or the one open when none matches) for the
// game's size and depth and the "fullscreen" setting; its Init result, 0 with none registered.
int selectDriver();
void closeDriver();
void freeDriverRegistry();
