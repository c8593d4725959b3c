// What the graphics-driver tests share: a driver of their own, a sink that records the
// driver's primitives (and may rasterise them as well), and the hand-worked blend results.
#pragma once
#include "platform/h3ddriver.h"
#include "platform/os/device.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// Remembers how it was opened; says on standard error when it is shut down, so that a death
// test's parent can see it. Its screen is 16-bit 565.
struct TestDriver : H3DDriver
{
    explicit TestDriver(const char* driverName, int initResult = 1)
        : name(driverName), result(initResult)
    {
    }
    int GetName(char* out) override
    {
        snprintf(out, kDriverNameBytes, "%s", name);
        return 1;
    }
    int Init(int width, int height, int depth, int fullscreen, int desktopResolution) override
    {
        inits.push_back({width, height, depth, fullscreen, desktopResolution});
        return result;
    }
    void Shutdown() override
    {
        ++shutdowns;
        fprintf(stderr, "%s shut down\n", name);
    }
    PixelFormat& GetPixelFormat(PixelFormat& format) override
    {
        format.Set(16, 0xF800, 0x07E0, 0x001F, 0);
        return format;
    }
    int DrawTextureMatrix(int, int, int, int, int, const Matrix4&, double, double, double,
                          double) override
    {
        return 0;
    }
    void DrawEllipse(int, int, int, int, double, double, double, double) override {}
    void FillEllipse(int, int, int, int, double, double, double, double) override {}

    const char* name;
    int result;
    std::vector<std::vector<int>> inits;
    int shutdowns = 0;
};

struct RecordedDraw
{
    os::PrimitiveKind kind;
    std::vector<os::DeviceVertex> vertices;
    os::DrawState state;
};

class RecordingSink : public os::PrimitiveSink
{
public:
    void drawPrimitive(os::PrimitiveKind kind, const os::DeviceVertex* vertices, int count,
                       const os::DrawState& state) override
    {
        draws.push_back({kind, {vertices, vertices + count}, state});
        target = state.target;
        if (state.texture)
            texture = state.texture;
        if (rasterise)
            m_rasteriser.drawPrimitive(kind, vertices, count, state);
    }
    std::vector<RecordedDraw> draws;
    os::DeviceSurface* target = nullptr;  // of the latest draw
    os::DeviceSurface* texture = nullptr; // of the latest textured draw
    bool rasterise = false;

private:
    os::SoftwareRasteriser m_rasteriser;
};

// A 0..255 channel value as the driver's 0..1 component, safely inside its truncation step.
inline double unit(int value)
{
    return (value + 0.5) / 255.0;
}

// The destination A255 R102 G153 B204 under the source A127 R51 G102 B255, in each blend mode.
struct BlendCase
{
    int mode;
    uint32_t result;
};
inline constexpr uint32_t kBlendDestination = 0xFF6699CC;
inline constexpr BlendCase kBlendCases[] = {
    {0, 0x7F3366FF}, // the source
    {1, 0xBF4D80E5}, // alpha blending
    {2, 0xFF99FFFF}, // saturating sum
    {3, 0xFF7FCCFF}, // source by its alpha, plus the destination
    {4, 0x80525C00}, // destination by the inverse source
    {5, 0x7F143DCC}, // product
    {6, 0xFE297AFF}, // twice the product
    {7, 0xFE297AFF},
};
inline constexpr double kBlendSource[4] = {(51 + 0.5) / 255, (102 + 0.5) / 255, 1.0,
                                           (127 + 0.5) / 255};
