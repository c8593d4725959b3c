// What the graphics-driver tests share: a sink that records the driver's primitives (and may
// rasterise them as well), and the hand-worked blend results.
#pragma once
#include "platform/os/device.h"

#include <cstdint>
#include <vector>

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
