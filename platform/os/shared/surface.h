// The device's surface, shared by its memory functions and the rasteriser.
#pragma once
#include "platform/os/device.h"

#include <vector>

namespace os {

struct DeviceSurface
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // ARGB, rows of width pixels
    bool locked = false;
};

} // namespace os
