// One step of 500 flying shells beside the gravity, wind and motion of the same points alone.
#include "bench/ratio_reporter.h"
#include "engine/frame.h"
#include "platform/pixelformat.h"
#include "src/battle/bullet.h"
#include "src/battle/common.h"
#include "src/battle/terrain.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kShells = 500;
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
        if (++steps == kStepsBeforeReset)
        {
            restart(start);
            steps = 0;
        }
        updateAllBullets();
        benchmark::DoNotOptimize(bullets.front().x);
    }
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
            point.vy += 5.4 * kStep;
            point.vx += battleWind.wind * 0.02 * kStep;
            point.x += kStep * 50 * point.vx;
            point.y += kStep * 50 * point.vy;
        }
        benchmark::DoNotOptimize(points.front().x);
    }
}

} // namespace

int main(int argc, char** argv)
{
    screenPixelFormat = PixelFormat{};
    terrain.Generate();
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
    resetBullets();
    for (const Motion& point : startPoints())
    {
        Bullet& bullet = bullets.emplace_back();
        launchBullet(point.x, point.y, point.vx, point.vy, 0, 0, 0, shell, bullet);
    }

    RatioReporter reporter;
    runInRounds(argc, argv, {{"bullets_500_step", bulletsStep}, {"plain_motion_500", plainMotion}},
                reporter);
    reporter.PrintRatio("bullets_500_step", "plain_motion_500", "plain_motion_500");
    benchmark::Shutdown();
    clearAllBullets();
    terrain.DestroyImages();
    return 0;
}
