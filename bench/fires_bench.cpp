// 400 fires resting on the field through a game step and the fire layer's stamps, beside the 400
// bare stamps of their frame at the same points.
#include "bench/plasma_bench.h"
#include "bench/ratio_reporter.h"
#include "engine/frame.h"
#include "engine/image.h"
#include "engine/plasma.h"
#include "src/battle/fire.h"
#include "src/battle/terrain.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Draws one 16-pixel flame at the same 400 resting points into the shared fireLayer, through the
// fires list in firesStep and by direct stamping in bareStamps. Both cases take their points from
// restingSpots, so main generates the terrain and fills in flame and napalm before the rounds run.
constexpr int32_t kFires = 400;
constexpr int32_t kFlameSize = 16;
constexpr double kStep = 0.004;

Image flame;
FireDef napalm;

struct Spot
{
    int32_t x, y;
};

// One fire on the top dirt pixel of every second column from x = 2 on.
std::vector<Spot> restingSpots()
{
    std::vector<Spot> spots;
    // The loop ends on the number of spots found, not on a column: if each tried column has dirt,
    // the last x is 2 + 2 * 399 = 800, and a bare one pushes the end two further.
    for (int32_t x = 2; int32_t(spots.size()) < kFires; x += 2)
        for (int32_t y = 1; y < terrain.m_height - 1; ++y)
            if (terrain.ClampedMask(x, y) != 0)
            {
                spots.push_back({x, y});
                break;
            }
    return spots;
}

void firesStep(benchmark::State& state)
{
    prepareTileLayer(fireLayer, 2);
    clearAllFires();
    for (const Spot& spot : restingSpots())
    {
        Fire& fire = fires.emplace_back();
        launchFire(spot.x, spot.y, 0, 0, napalm, fire);
        // Set after launchFire, so that each fire starts in state 2 whatever the launch wrote.
        fire.state = 2;
    }
    for (auto _ : state)
    {
        updateAllFires();
        stampFiresIntoFireLayer();
        dropTouchedAreas(state, fireLayer);
    }
    benchmark::DoNotOptimize(fireLayer.intensity.pixels);
    // Fewer fires would mean less work than the 400 stamps beside it, and the ratio would compare
    // unlike things.
    if (fires.size() != size_t(kFires))
        state.SkipWithError("a fire left its rest");
    clearAllFires();
}

void bareStamps(benchmark::State& state)
{
    prepareTileLayer(fireLayer, 2);
    const std::vector<Spot> spots = restingSpots();
    for (auto _ : state)
    {
        // Half the flame's size centres it: a spot at x = 100 covers columns 92 to 107.
        for (const Spot& spot : spots)
            fireLayer.StampTransparent(flame, spot.x - kFlameSize / 2, spot.y - kFlameSize / 2);
        dropTouchedAreas(state, fireLayer);
    }
    benchmark::DoNotOptimize(fireLayer.intensity.pixels);
}

} // namespace

int main(int argc, char** argv)
{
    terrain.Generate();
    stepSeconds = kStep;
    flame.Create(nullptr, kFlameSize, kFlameSize);
    // One pixel in four of each row is 0: in row 0 at x = 0, 4, 8 and 12, in row 1 from x = 3, as
    // 21 + 3 = 24.
    for (int32_t y = 0; y < kFlameSize; ++y)
        for (int32_t x = 0; x < kFlameSize; ++x)
            flame.pixels[size_t(y) * flame.pitch + x] = uint8_t((x * 7 + y * 3) % 4 ? 200 : 0);
    flame.SetMask(&flame, 0, 0);
    std::strcpy(napalm.name, "napalm");
    napalm.frames[0] = &flame;
    napalm.frameCount = 1;
    napalm.animationSpeed = 20;
    napalm.burnTime = 1000000000;
    napalm.blitMode = kFireTrans;
    napalm.plasmaType = 0;

    RatioReporter reporter;
    runInRounds(argc, argv, {{"fires_400_step", firesStep}, {"stamps_400", bareStamps}}, reporter);
    reporter.PrintRatio("fires_400_step", "stamps_400", "stamps_400");
    fireLayer.Destroy();
    flame.Destroy();
    terrain.DestroyImages();
    benchmark::Shutdown();
    return 0;
}
