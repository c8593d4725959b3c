// A grown explosion's draw beside one disc of its outermost ring, and a growth frame that digs
// with two tanks in the field beside the dig and the repaint alone.
#include "bench/ratio_reporter.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "src/battle/blockreader.h"
#include "src/battle/common.h"
#include "src/battle/explosion.h"
#include "src/battle/fieldraster.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/settings/gamesettings.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times two pairs of cases on a field that main prepares once. Each explosion case parses its own
// definition through grownExplosion, keeps the spawned explosion for the whole run and ends with
// clearAllExplosions, so that the next case starts with none. The peer cases do the matching
// raster work directly, around the same centre, with no explosion involved.
constexpr int32_t kCentreX = 400, kCentreY = 225;

// Radius 100 at the medium size: 150 rings.
Explosion& grownExplosion(const char* keys)
{
    gameOptionRows[1].value = 1;
    BlockReader block(keys, "bench.wep");
    block.beginSection("EXPLOSION:", "Bench");
    const auto* def = static_cast<const ExplosionDef*>(parseExplosionDef(block, "Bench"));
    return spawnExplosion(kCentreX, kCentreY, *def);
}

void explosionDraw150(benchmark::State& state)
{
    Explosion& e = grownExplosion("{ RADIUS: 100 DRAW_COLOR: 40 ERASE_DELAY: 1000 }");
    // Grows the explosion before timing starts, until drawIndex meets drawEnd. The cap of 5000
    // steps ends the loop even if it never does.
    for (int step = 0; step < 5000 && e.drawIndex != e.drawEnd; ++step)
        updateAllExplosions();
    std::vector<uint8_t> target(3200 * 450);
    for (auto _ : state)
    {
        drawExplosion(e, target.data(), 3200);
        benchmark::DoNotOptimize(target.data());
    }
    clearAllExplosions();
}

void fillCircle149(benchmark::State& state)
{
    std::vector<uint8_t> target(3200 * 450);
    // Aimed once, since the loop draws to this target only. The 300 x 300 dirty box covers x 250
    // to 549, which holds the disc's 251 to 549.
    aimRaster(target.data(), 3200, 800, 450, screenPixelFormat);
    for (auto _ : state)
    {
        fillCircle(149, kCentreX, kCentreY, 200, 100, 50);
        addDirtyRect(PlayfieldRect, screenGrid, kCentreX - 150, kCentreY - 150, 300, 300);
        benchmark::DoNotOptimize(target.data());
    }
}

void explosionFrame150(benchmark::State& state)
{
    Explosion& e = grownExplosion(
        "{ RADIUS: 100 DAMAGE: 50 ERASE_TERRAIN_FLAG: TRUE DRAW_COLOR: 40 ERASE_DELAY: 1000 }");
    for (auto _ : state)
    {
        // One frame that colours ring 148 and digs its disc.
        e.drawIndex = 148;
        // Setting the state anew keeps every iteration on the same frame instead of letting the
        // explosion grow on to ring 149.
        e.frames = 0;
        e.charred = 1;
        // With the timer already at a full frame's time, the step of 1e-6 passed below is enough
        // to bring on a frame.
        e.timer = kExplosionFrameSeconds;
        e.hitTanks.clear();
        updateExplosion(e, 1e-6);
        benchmark::DoNotOptimize(terrain.m_dirtMask.pixels);
    }
    clearAllExplosions();
}

void digAndRestore(benchmark::State& state)
{
    for (auto _ : state)
    {
        aimRaster(terrain.m_dirtMask);
        fillCircle8(148, kCentreX, kCentreY, 0);
        // Takes x with width, then y with height, while addDirtyRect takes x, y, width, height.
        restorePlayfieldRect(kCentreX - 150, 300, kCentreY - 150, 300);
        addDirtyRect(PlayfieldRect, screenGrid, kCentreX - 150, kCentreY - 150, 300, 300);
        benchmark::DoNotOptimize(terrain.m_dirtMask.pixels);
    }
}

} // namespace

int main(int argc, char** argv)
{
    screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    currentPixelFormat = &screenPixelFormat;
    buildTrigTables();
    terrain.Generate();
    frameImage.Create(&screenPixelFormat, 800, 600);
    backgroundImage.Create(&screenPixelFormat, 800, 600);
    // Two tanks out of reach of the rings, so that every frame measures both.
    for (int32_t n = 0; n < 2; ++n)
    {
        Tank& tank = *addTank();
        // Columns 50 and 750 at height 40 lie about 396 pixels from the centre at 400, 225, far
        // beyond the 150 rings.
        tank.x = tank.m_centreX = 50 + 700 * n;
        tank.y = tank.m_centreY = 40;
    }

    RatioReporter reporter;
    runInRounds(argc, argv,
                {{"explosion_draw_150", explosionDraw150},
                 {"fill_circle_149", fillCircle149},
                 {"explosion_frame_150", explosionFrame150},
                 {"dig_and_restore", digAndRestore}},
                reporter);
    reporter.PrintRatio("explosion_draw_150", "fill_circle_149", "fill_circle_149");
    reporter.PrintRatio("explosion_frame_150", "dig_and_restore", "dig_and_restore");
    freeExplosionDefs();
    freeAllTanks();
    terrain.DestroyImages();
    frameImage.Destroy();
    backgroundImage.Destroy();
    benchmark::Shutdown();
    return 0;
}
