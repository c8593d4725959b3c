// Fog puffs of a gas-layer step beside the bare stamps they make, and a lightning redraw beside
// the one blur pass it holds. Ends with one ratio line per pair.
#include "bench/plasma_bench.h"
#include "bench/ratio_reporter.h"
#include "engine/frame.h"
#include "engine/image.h"
#include "engine/lightning.h"
#include "engine/plasma.h"
#include "platform/mathutil.h"
#include "src/battle/fog.h"
#include "src/battle/lightning.h"
#include "src/battle/terrain.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kFogCount = 20;
constexpr int32_t kPuffSize = 16;

Image puff;
FogDef gasCloud;

// 20 fogs of density 50 spread over the field's air, stamped as the layer's step does.
void fogPuffs(benchmark::State& state)
{
    prepareTileLayer(gasLayer, 1);
    clearAllFogs();
    for (int32_t i = 0; i < kFogCount; ++i)
    {
        spawnFog(gasCloud, 0, 60 + 35 * i, 150 + (i % 4) * 40, 0, 0);
        fogs.back().state = FOG_RESTING;
    }
    seedRandom(7);
    for (auto _ : state)
    {
        stampFogsIntoGasLayer();
        dropTouchedAreas(state, gasLayer);
    }
    benchmark::DoNotOptimize(gasLayer.intensity.pixels);
    clearAllFogs();
}

// The same 1,000 stamps at the points the puffs pick, without the fogs around them.
void bareStamps(benchmark::State& state)
{
    prepareTileLayer(gasLayer, 1);
    seedRandom(7);
    std::vector<Point> points;
    for (int32_t i = 0; i < kFogCount * 50; ++i)
    {
        const int32_t fog = i / 50;
        const int32_t angle = randomInt(360);
        const int32_t r = randomInt(30);
        points.push_back({60 + 35 * fog + scaledCos(angle, r) - kPuffSize / 2,
                          150 + (fog % 4) * 40 + scaledSin(angle, r) - kPuffSize / 2});
    }
    for (auto _ : state)
    {
        for (const Point& p : points)
            gasLayer.StampTransparent(puff, p.x, p.y);
        dropTouchedAreas(state, gasLayer);
    }
    benchmark::DoNotOptimize(gasLayer.intensity.pixels);
}

// A 400 x 200 bolt that stays up and is redrawn only when its countdown is set off.
Lightning& standingBolt()
{
    LightningDef definition;
    definition.duration = 1000000000;
    clearAllLightning();
    spawnLightning(definition, 0, 200, 100, 600, 300);
    Lightning& bolt = lightnings.front();
    bolt.resetCountdown = 1e18;
    bolt.damageDone = 1;
    return bolt;
}

void redrawNow(Lightning& bolt)
{
    bolt.redrawCountdown = -1;
    updateLightning(bolt);
}

// The twelve-step redraw of a 400 x 200 bolt: a new shape, drawn, one blur and the re-mask.
void lightningRedraw(benchmark::State& state)
{
    Lightning& bolt = standingBolt();
    for (auto _ : state)
        redrawNow(bolt);
    benchmark::DoNotOptimize(bolt.image.pixels);
    clearAllLightning();
}

// One blur pass on the surface the redraw blurs: the bolt's picture once its glow has built up
// over many redraws, put back before each pass so that the glow never fades away.
void blurOnce(benchmark::State& state)
{
    Lightning& bolt = standingBolt();
    for (int i = 0; i < 200; ++i)
        redrawNow(bolt);
    Image& surface = bolt.image;
    const size_t bytes = size_t(surface.pitch) * size_t(surface.height);
    const std::vector<uint8_t> drawn(surface.pixels, surface.pixels + bytes);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::memcpy(surface.pixels, drawn.data(), bytes);
        state.ResumeTiming();
        blurImageRepeatedly(surface, 1);
    }
    benchmark::DoNotOptimize(surface.pixels);
    clearAllLightning();
}

} // namespace

int main(int argc, char** argv)
{
    screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    frameImage.Create(&screenPixelFormat, 800, 600);
    buildTrigTables();
    terrain.Generate();
    std::memset(terrain.m_dirtMask.pixels, 0, size_t(terrain.m_dirtMask.pitch) * 450);
    puff.Create(nullptr, kPuffSize, kPuffSize);
    for (int32_t y = 0; y < kPuffSize; ++y)
        for (int32_t x = 0; x < kPuffSize; ++x)
            puff.pixels[size_t(y) * puff.pitch + x] = uint8_t((x + y) % 3 ? 90 : 0);
    puff.SetMask(&puff, 0, 0);
    gasCloud.images[0] = &puff;
    gasCloud.imageCount = 1;
    gasCloud.plasmaType = 1;
    gasCloud.size = 30;
    gasCloud.density = 50;
    gasCloud.burnTime = 1000000;

    RatioReporter reporter;
    runInRounds(argc, argv,
                {{"fog_puffs_1000", fogPuffs},
                 {"stamps_1000", bareStamps},
                 {"lightning_redraw", lightningRedraw},
                 {"blur_once", blurOnce}},
                reporter);
    reporter.PrintRatio("fog_puffs_1000", "stamps_1000", "stamps_1000");
    reporter.PrintRatio("lightning_redraw", "blur_once", "blur_once");
    gasLayer.Destroy();
    puff.Destroy();
    terrain.DestroyImages();
    frameImage.Destroy();
    benchmark::Shutdown();
    return 0;
}
