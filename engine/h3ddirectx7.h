// The program's graphics driver, over the software 3D device of the platform layer: a window
// or an exclusive full screen, textures, render-to-texture, immediate drawing and five
// batches of up to 512 items each.
#pragma once
#include "platform/h3ddriver.h"
#include "platform/os/device.h"

#include <initializer_list>
#include <vector>

// One entry of m_textures, reached by the index that the texture calls take. A default slot has
// live 0 and a null surface, so an empty entry can be told from a used one. The slot has no
// destructor, and the vector copies slots when it grows: dropping one frees no surface, which has
// to be released separately first.
struct TextureSlot
{
    int live = 0;
    os::DeviceSurface* surface = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int size = 0;  // the edge length asked for
    int bytes = 0; // size x pitch
};

constexpr int kBatchItems = 512;
// With four-byte pixels and no row padding, a square of this edge takes 2048 x 2048 x 4 =
// 16,777,216 bytes, which fits easily in the int of TextureSlot::bytes.
constexpr int kMaxTextureSize = 2048;
constexpr int kMaxEllipseSegments = 1024;
constexpr int kTextureLockFailedExit = 99;

// A colour from 0..1 components as the device's ARGB: each product with 255 clamped to 0..255
// and truncated toward zero.
uint32_t packVertexColour(double r, double g, double b, double a);

// The symbolic name of a device failure, for the error box.
const char* dxErrorName(os::DeviceResult result);

// Everything from GetName to SetClipRect overrides H3DDriver, so code can work through a pointer
// to that interface. ClearFields and SetPrimitiveSink lie outside it and need this type.
class H3DDirectX7 : public H3DDriver
{
public:
    H3DDirectX7();
    ~H3DDirectX7() override;
    // Copying is ruled out because m_sink starts out pointing at this object's own m_rasteriser: a
    // member-wise copy would draw through the rasteriser of the original. Two drivers would also
    // hold the same surface pointers and the same m_backbufferCopy.
    H3DDirectX7(const H3DDirectX7&) = delete;
    H3DDirectX7& operator=(const H3DDirectX7&) = delete;

    // No buffer length is passed, so the caller must supply room for the whole name and its
    // terminator.
    int GetName(char* name) override;
    int Init(int width, int height, int depth, int fullscreen, int desktopResolution) override;
    void Shutdown() override;
    int BeginScene() override;
    void EndScene() override;
    int Present() override;
    int GetVideoMemoryUsed() override;
    int ReadBackbuffer(BackbufferCopy& copy) override;
    void FreeBackbufferCopy() override;
    PixelFormat& GetPixelFormat(PixelFormat& format) override;
    // Only one edge length is passed, so the texture is asked for as a square. The pixels come
    // without a length of their own, and the caller answers for the array being large enough.
    int CreateTexture(const uint32_t* pixels, int size) override;
    int UpdateTexture(int index, const uint32_t* pixels, int width, int height, int x,
                      int y) override;
    void DeleteTexture(int index) override;
    int GetTextureSize(int index, int& size, int& bytes) override;
    void SetFilterMode(int mode) override;
    void SetBlendMode(int mode) override;
    int DrawTexture(int index, int x1, int y1, int x2, int y2, int cx, int cy, double angle,
                    double scaleX, double scaleY, double r, double g, double b, double a) override;
    int DrawTextureMatrix(int index, int x1, int y1, int x2, int y2, const Matrix4& matrix,
                          double r, double g, double b, double a) override;
    int BeginRenderToTexture(int index) override;
    void EndRenderToTexture() override;
    int CopyBackbufferToTexture(int index, int x1, int y1, int x2, int y2, int& out) override;
    int GetTextureCount() override;
    void Clear(double r, double g, double b, double a) override;
    void DrawPoint(int x, int y, double r, double g, double b, double a) override;
    void DrawLine(int x1, int y1, int x2, int y2, double r, double g, double b, double a) override;
    void FillRect(int x1, int y1, int x2, int y2, double r, double g, double b, double a) override;
    // The [4] is not enforced by the language: each colour arrives as a plain pointer, and a
    // shorter array would compile and be read past its end.
    void FillRectGradient(int x1, int y1, int x2, int y2, const double c0[4], const double c1[4],
                          const double c2[4], const double c3[4]) override;
    void FillQuadGradient(const Point corners[4], const double c0[4], const double c1[4],
                          const double c2[4], const double c3[4]) override;
    void DrawEllipse(int cx, int cy, int radius, int segments, double r, double g, double b,
                     double a) override;
    void FillEllipse(int cx, int cy, int radius, int segments, double r, double g, double b,
                     double a) override;
    void DrawPolyline(const Point* points, int count, int closed, double r, double g, double b,
                      double a) override;
    // AddSprite and AddSpriteTransformed take no texture index, so the choice made here holds for
    // the whole sprite batch. Sprites from another texture belong in a batch of their own.
    void SelectBatchTexture(int index) override;
    void AddSprite(int x1, int y1, int x2, int y2, int cx, int cy, double r, double g, double b,
                   double a) override;
    void AddSpriteTransformed(int x1, int y1, int x2, int y2, int cx, int cy, double angle,
                              double scaleX, double scaleY, double r, double g, double b,
                              double a) override;
    void FlushSprites() override;
    // Points, rectangles, quads and lines each collect in a vector of their own. Items of
    // different kinds therefore reach the device in the order of their flushes, not in the order
    // of the Add calls.
    void BeginPoints() override;
    void AddPoint(int x, int y, double r, double g, double b, double a) override;
    void FlushPoints() override;
    void BeginRects() override;
    void AddRect(int x1, int y1, int x2, int y2, double r, double g, double b, double a) override;
    void AddRectGradient(int x1, int y1, int x2, int y2, const double c0[4], const double c1[4],
                         const double c2[4], const double c3[4]) override;
    void FlushRects() override;
    void BeginQuads() override;
    void AddQuad(const Point corners[4], double r, double g, double b, double a) override;
    void AddQuadGradient2(const Point corners[4], const double c0[4], const double c1[4]) override;
    void AddQuadGradient(const Point corners[4], const double c0[4], const double c1[4],
                         const double c2[4], const double c3[4]) override;
    void FlushQuads() override;
    void BeginLines() override;
    void AddLine(int x1, int y1, int x2, int y2, double r, double g, double b, double a) override;
    void FlushLines() override;
    void EnableClipRect(int on) override;
    void SetClipRect(int x1, int y1, int x2, int y2) override;

    void ClearFields();
    // Where the primitives go; null gives the device's rasteriser back.
    void SetPrimitiveSink(os::PrimitiveSink* sink);

private:
    int createDevice();
    int deviceFailed(const char* step, os::DeviceResult result);
    void showDxError(os::DeviceResult result, const char* step);
    void setOrthoProjection(int width, int height);
    int releaseDevice();
    void releaseAllTextures();

    // Drawing needs an open driver and one of two targets: a scene begun on the screen or a
    // texture being rendered to. With m_open 1, m_inScene 0 and m_renderingToTexture 1 it is true,
    // so a texture can be drawn to outside a scene; with m_open 0 it is false whatever the other
    // two say.
    bool drawing() const { return m_open && (m_inScene || m_renderingToTexture); }
    bool liveTexture(int index) const;
    void bindTexture(int index);
    void applyFilter(int mode, bool pointWhenAutomatic);
    void draw(os::PrimitiveKind kind, const os::DeviceVertex* vertices, int count);
    void drawUntextured(os::PrimitiveKind kind, const os::DeviceVertex* vertices, int count);
    void drawShaded(os::PrimitiveKind kind, const std::vector<os::DeviceVertex>& vertices,
                    int count, bool gradient);
    void fillRectangle(int x1, int y1, int x2, int y2, const double c0[4], const double c1[4],
                       const double c2[4], const double c3[4], bool gradient);
    void addRect(int x1, int y1, int x2, int y2, const double c0[4], const double c1[4],
                 const double c2[4], const double c3[4], bool gradient);
    // The colours are already packed here, while addRect still takes them as doubles. The list's
    // storage lasts only as long as the calling expression, so it must be used up during the call
    // and not kept.
    void addQuad(const Point corners[4], std::initializer_list<int> order,
                 const uint32_t colours[4], bool gradient);
    // The count comes by value and the gradient flag by reference, so the flag can be changed
    // through its parameter but the caller's counter cannot.
    void flushShaded(const std::vector<os::DeviceVertex>& batch, int count, int& gradient);
    // One helper serves several batches, so the vector, the counter and the flush method must
    // belong to the same batch. The compiler cannot catch a mix-up, since the types are the same
    // for each batch.
    void appendItem(std::vector<os::DeviceVertex>& batch, int& count, const os::DeviceVertex* item,
                    int vertices, void (H3DDirectX7::*flush)());
    void appendSprite(const float corners[4][2], int x1, int y1, int x2, int y2, uint32_t colour);
    void drawCircle(int cx, int cy, int radius, int segments, uint32_t colour, bool filled);

    int m_window = 0;
    int m_cursor = 0; // no cursor of that name exists: full screen shows none
    int m_open = 0;
    int m_width = 0;
    int m_height = 0;
    int m_depth = 0;
    int m_fullscreen = 0;
    int m_desktopResolution = 0;
    PixelFormat m_screenFormat;
    PixelFormat m_textureFormat;
    int m_inScene = 0;
    std::vector<TextureSlot> m_textures;
    int m_textureBytes = 0;
    int m_textureCount = 0;
    // Texture indices count from 0 in m_textures, so -1 matches no slot and stands for no texture.
    int m_boundTexture = -1;
    uint8_t* m_backbufferCopy = nullptr;
    int m_filterMode = 0;
    int m_renderingToTexture = 0;

    std::vector<os::DeviceVertex> m_sprites;
    int m_spriteCount = 0;
    int m_batchTexture = -1;
    float m_batchTextureSize = 0;
    std::vector<os::DeviceVertex> m_points;
    int m_pointCount = 0;
    std::vector<os::DeviceVertex> m_rects;
    int m_rectCount = 0;
    // One flag covers the whole batch, not one rectangle, because drawShaded takes a single
    // gradient value for all the vertices it is given.
    int m_rectGradient = 0;
    std::vector<os::DeviceVertex> m_quads;
    int m_quadCount = 0;
    int m_quadGradient = 0;
    std::vector<os::DeviceVertex> m_lines;
    int m_lineCount = 0;

    // The device.
    os::DeviceSurface* m_backBuffer = nullptr;
    os::DeviceSurface* m_renderTexture = nullptr;
    bool m_displayOpen = false;
    bool m_cursorHidden = false;
    int m_sceneDrawn = 0;
    os::DrawState m_state;
    os::SoftwareRasteriser m_rasteriser;
    // A plain pointer that owns nothing: a sink set from outside must stay alive until another
    // one, or null, replaces it.
    os::PrimitiveSink* m_sink = &m_rasteriser;
    std::vector<os::DeviceVertex> m_scratch; // circles and polylines
};

// The constructor runs during static initialisation, whose order across source files is not fixed,
// so constructors of other globals must not rely on this object.
extern H3DDirectX7 h3dDirectX7;
