// tankscene OUTPUT.png
// Headless: a field from a fixed seed with both tanks placed as a match places them; the ground
// under the left tank is dug away and the tanks stepped (on the fake clock) until none moves;
// the right tank is buried under a disc of dirt; both are drawn with our art over the field and
// the frame is written as a PNG. Ends with 1 when the tanks did not behave.
#include "engine/imagebank.h"
#include "engine/raster.h"
#include "platform/dirtygrid.h"
#include "platform/mathutil.h"
#include "platform/os/null/records.h"
#include "platform/timer.h"
#include "src/battle/netrandom.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/core/startup.h"
#include "src/screens/common.h"
#include "tools/pngfile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 800, kHeight = 450;
constexpr uint32_t kSeed = 20261219;

bool writeFrame(const std::string& path, const std::vector<uint8_t>& frame)
{
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
    {
        uint32_t pixel = 0;
        std::memcpy(&pixel, frame.data() + i * 4, 4);
        rgba[i * 4 + 0] = uint8_t(pixel >> 16);
        rgba[i * 4 + 1] = uint8_t(pixel >> 8);
        rgba[i * 4 + 2] = uint8_t(pixel);
        rgba[i * 4 + 3] = 255;
    }
    std::string error;
    if (!writeRgbaPng(path, kWidth, kHeight, rgba.data(), error))
    {
        std::fprintf(stderr, "tankscene: %s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: tankscene GAMEFOLDER OUTPUT.png\n");
        return 2;
    }
    const std::string output = std::filesystem::absolute(argv[2]).string();
    std::filesystem::current_path(argv[1]);
    screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    currentPixelFormat = &screenPixelFormat;
    buildTrigTables();
    shapeScreenGrid();
    loadArtBanks();
    loadCommonGfx();
    os::fakeClock.set(1000);
    timer.Start();

    netRandomState = kSeed;
    terrain.Generate();
    Tank& left = *addTank();
    Tank& right = *addTank();
    left.m_index = 0;
    right.m_index = 1;
    left.m_colour = 1;
    right.m_colour = 2;
    left.m_barrelAngle = 300;
    right.m_barrelAngle = 240;
    left.PlaceAtColumn(50 + int32_t(netRandom(200, __FILE__, __LINE__)));
    right.PlaceAtColumn(750 - int32_t(netRandom(200, __FILE__, __LINE__)));
    resetAllTankMotion();
    const double startY = left.y;

    // A pit under the left tank: it drops into it.
    targetDirtMask();
    fillCircle8(18, truncateToInt32(left.x), truncateToInt32(left.y) + 14, 0);
    int steps = 0;
    for (; steps < 20000; ++steps)
    {
        left.Update(0.004);
        right.Update(0.004);
        os::fakeClock.advance(4);
        // The first settle check, which finds the pit, comes after 0.02 s.
        if (steps * 0.004 > kTankSettleInterval && !tanksStillMoving())
            break;
    }

    // The right tank disappears under a mound of dirt.
    fillCircle8(16, truncateToInt32(right.m_centreX), truncateToInt32(right.m_centreY),
                kGeneratedDirt);
    right.Update(0.004);

    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
    {
        const uint32_t sky = 0x203050u + uint32_t(i / kWidth / 6);
        std::memcpy(frame.data() + i * 4, &sky, 4);
    }
    if (terrain.m_image.pixels)
        terrain.m_image.BlitMaskedPlayfield(frame.data(), kWidth * 4);
    drawAllTanks(frame.data(), kWidth * 4);
    if (!writeFrame(output, frame))
        return 1;

    std::printf("tankscene: left tank at %.0f, %.0f (placed at row %.0f), right tank at %.0f, "
                "%.0f buried %d, %d steps to rest; wrote %s\n",
                left.x, left.y, startY, right.x, right.y, int(right.IsBuried()), steps,
                output.c_str());
    const bool fell = left.y > startY && left.mode == TANK_RESTING;
    const bool rested = steps < 20000;
    return fell && rested && right.IsBuried() && left.m_barrelImage && right.m_bodyImage ? 0 : 1;
}
