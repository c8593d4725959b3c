// One step of 500 flying shells beside the gravity, wind and motion of the same points alone,
// and the draw of 500 fading trails beside plain thick lines along the same segments.
#include "bench/ratio_reporter.h"
#include "engine/frame.h"
#include "engine/image.h"
#include "engine/imagebank.h"
#include "engine/rasterkernels.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"
#include "src/battle/bullet.h"
#include "src/battle/common.h"
#include "src/battle/terrain.h"

#include <cstring>
#include <list>
#include <vector>

namespace {

// Builds the shells and trails once in main, then times four cases that share them through
// globals. bulletsStep moves the 500 shells in bullets, while plainMotion moves private copies of
// the same start points. The 500 trails wait in trailBullets: trailsDraw swaps them into bullets
// for its run and back again, and thickLines reads them where they wait. The shells must therefore
// be back in bullets, in startPoints order, whenever bulletsStep begins.
constexpr int kShells = 500;
// By plainMotion's sums, the shell that gets farthest right starts at x 596 with vx 3.6 and covers
// about 188 pixels in 256 steps, ending near 784 of 800.
constexpr int kStepsBeforeReset = 256; // the shells stay in the field
constexpr double kStep = 0.004;

struct Motion
{
    double x, y, vx, vy;
};

std::vector<Motion> startPoints()
{
    std::vector<Motion> points;
    for (int i = 0; i < kShells; ++i)
        points.push_back({100.0 + i, 100.0 + (i % 50), 3.0 + (i % 7) * 0.1, -2.0});
    return points;
}

// Pairs shells and start points by their position, so start must hold at least as many entries as
// bullets. Trails are not put back.
void restart(const std::vector<Motion>& start)
{
    size_t i = 0;
    for (Bullet& bullet : bullets)
    {
        bullet.state = 1;
        bullet.x = start[i].x;
        bullet.y = start[i].y;
        bullet.vx = start[i].vx;
        bullet.vy = start[i].vy;
        bullet.life = 60;
        ++i;
    }
}

void bulletsStep(benchmark::State& state)
{
    const std::vector<Motion> start = startPoints();
    restart(start);
    int steps = 0;
    for (auto _ : state)
    {
        // The iteration that resets also steps, so 256 updates lie between two resets. The reset
        // is timed here and in plainMotion alike.
        if (++steps == kStepsBeforeReset)
        {
            restart(start);
            steps = 0;
        }
        updateAllBullets();
        benchmark::DoNotOptimize(bullets.front().x);
    }
    // With fewer shells the steps would do less work than plainMotion's, so the run ends as an
    // error instead of a time.
    if (bullets.size() != size_t(kShells))
        state.SkipWithError("a shell left the field");
}

void plainMotion(benchmark::State& state)
{
    const std::vector<Motion> start = startPoints();
    std::vector<Motion> points = start;
    int steps = 0;
    for (auto _ : state)
    {
        if (++steps == kStepsBeforeReset)
        {
            points = start;
            steps = 0;
        }
        for (Motion& point : points)
        {
            // Velocity changes before position, so each move uses the new speed: from vy -2.0 the
            // first step gives -1.9784 and moves y by about -0.396.
            point.vy += 5.4 * kStep;
            point.vx += battleWind.wind * 0.02 * kStep;
            point.x += kStep * 50 * point.vx;
            point.y += kStep * 50 * point.vy;
        }
        benchmark::DoNotOptimize(points.front().x);
    }
}

constexpr int kTrails = 500;
constexpr int kTrailSegments = 20;
constexpr int kTrailSize = 2;

Image frame;
std::list<Bullet> trailBullets;

// Shells spread over the field, each with a bent 20-segment trail behind it.
void makeTrails()
{
    BulletDef tracer;
    std::memset(static_cast<void*>(&tracer), 0, sizeof tracer);
    std::strcpy(tracer.name, "tracer");
    tracer.drawMethod = kBulletTrail;
    tracer.trailLength = kTrailSegments;
    tracer.drawSize = kTrailSize;
    tracer.drawColour = 7;
    for (int i = 0; i < kTrails; ++i)
    {
        Bullet& bullet = trailBullets.emplace_back();
        // 25 columns and 20 rows put the last shell at 764, 419. Its farthest trail point, k = 21,
        // adds 27.3 and 17.64, which still lies inside the 800x600 frame.
        const double x = 20 + (i % 25) * 31;
        const double y = 20 + (i / 25) * 21;
        launchBullet(x, y, 3, 0, 0, 0, 0, tracer, bullet);
        // 20 segments join 21 points, and thickLines reads up to at(20).
        for (int k = 1; k <= kTrailSegments + 1; ++k)
            bullet.trail.push(x + 1.3 * k, y + 0.04 * k * k, kTrailSegments);
        bullet.x = bullet.trail.at(0).x;
        bullet.y = bullet.trail.at(0).y;
    }
}

void trailsDraw(benchmark::State& state)
{
    // drawAllBullets takes no list, so the trails have to stand in the global one. Swapping copies
    // no shells, and the second swap gives bulletsStep its own back.
    bullets.swap(trailBullets);
    for (auto _ : state)
    {
        drawAllBullets(0, frame.pixels, frame.pitch);
        benchmark::DoNotOptimize(frame.pixels[frame.pitch * 100]);
    }
    bullets.swap(trailBullets);
}

// The same segments as plain blended thick lines with the same fading alpha.
void thickLines(benchmark::State& state)
{
    const uint8_t* colour = &currentPalette[7 * 4];
    // 255 / 20 truncates to 12, so alpha falls from 255 at i = 0 to 27 at i = 19 and cannot wrap
    // below zero.
    const int32_t step = 255 / kTrailSegments;
    for (auto _ : state)
    {
        for (const Bullet& bullet : trailBullets)
            for (int32_t i = 0; i < kTrailSegments; ++i)
            {
                const TrailPoint& from = bullet.trail.at(i + 1);
                const TrailPoint& to = bullet.trail.at(i);
                blendThickLine(frame.pixels, frame.pitch, truncateToInt32(from.x),
                               truncateToInt32(from.y), truncateToInt32(to.x),
                               truncateToInt32(to.y), colour[0], colour[1], colour[2],
                               uint8_t(255 - i * step));
            }
        benchmark::DoNotOptimize(frame.pixels[frame.pitch * 100]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    currentPixelFormat = &screenPixelFormat;
    frame.Create(&screenPixelFormat, 800, 600);
    currentPalette[7 * 4] = 250;
    currentPalette[7 * 4 + 1] = 180;
    currentPalette[7 * 4 + 2] = 40;
    resetBullets();
    makeTrails();
    terrain.Generate();
    // Has to follow Generate, which would otherwise leave dirt in the shells' way.
    std::memset(terrain.m_dirtMask.pixels, 0, size_t(terrain.m_dirtMask.pitch) * 450);
    battleWind.wind = 7;
    stepSeconds = kStep;
    BulletDef shell;
    std::memset(static_cast<void*>(&shell), 0, sizeof shell);
    std::strcpy(shell.name, "shell");
    std::strcpy(shell.explosionTrigger, "NONE");
    shell.gravityMode = kGravityDown;
    shell.trailLength = kMaxTrailLength;
    shell.bypassTanks = 1;
    for (const Motion& point : startPoints())
    {
        Bullet& bullet = bullets.emplace_back();
        launchBullet(point.x, point.y, point.vx, point.vy, 0, 0, 0, shell, bullet);
    }

    RatioReporter reporter;
    runInRounds(argc, argv,
                {{"bullets_500_step", bulletsStep},
                 {"plain_motion_500", plainMotion},
                 {"bullet_trails_500_draw", trailsDraw},
                 {"thick_lines_500", thickLines}},
                reporter);
    reporter.PrintRatio("bullets_500_step", "plain_motion_500", "plain_motion_500");
    reporter.PrintRatio("bullet_trails_500_draw", "thick_lines_500", "thick_lines_500");
    benchmark::Shutdown();
    clearAllBullets();
    trailBullets.clear();
    frame.Destroy();
    terrain.DestroyImages();
    return 0;
}
