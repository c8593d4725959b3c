// A patterned 800 x 600 frame image and an empty screen grid, for parts that draw into the
// frame's locked buffer: a copy of the frame stands in for that buffer, and the next frame's
// flush copies the reported rectangles back from the frame image.
#pragma once
#include "engine/frame.h"
#include "platform/dirtygrid.h"
#include "platform/pixelformat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct FrameCanvas
{
    explicit FrameCanvas(const PixelFormat& format)
    {
        frameImage.Create(&format, 800, 600);
        for (int32_t i = 0; i < frameImage.pitch * 600; ++i)
            frameImage.pixels[i] = uint8_t(i * 7);
        screenGrid.Allocate();
        screenGrid.Reset();
    }
    ~FrameCanvas()
    {
        screenGrid.Reset();
        frameImage.Destroy();
        frameImage.Init();
    }
    FrameCanvas(const FrameCanvas&) = delete;
    FrameCanvas& operator=(const FrameCanvas&) = delete;

    // The buffer as the frame image holds it.
    std::vector<uint8_t> fresh() const
    {
        return std::vector<uint8_t>(frameImage.pixels, frameImage.pixels + frameImage.pitch * 600);
    }
    // Bytes of rows fromRow..toRow - 1 that differ from the frame image.
    size_t changedBytes(const std::vector<uint8_t>& buffer, int32_t fromRow, int32_t toRow) const
    {
        const std::vector<uint8_t> original = fresh();
        size_t changed = 0;
        for (size_t i = size_t(fromRow) * frameImage.pitch; i < size_t(toRow) * frameImage.pitch;
             ++i)
            changed += buffer[i] != original[i];
        return changed;
    }
};
