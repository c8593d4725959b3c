// A particle pool of 10,000 live particles with churn (each step tops it up again after the
// faded ones die, the freed slots taken again last in, first out), stepped and drawn into an 800 x
// 600 frame, beside a plain structure-of-arrays loop doing the same arithmetic: alpha steps over
// every particle, gravity, motion, one blended pixel each. Ends with the ratio line: the pool's
// time divided by the loop's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/frame.h"
#include "engine/particles.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/pixelformat.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr size_t kLive = 10000;
constexpr double kGravity = 100;
constexpr double kFadeRate = 350;

// The same stream of new particles for both sides. Start alphas are spread at random, so the
// particles die out of their birth order and the freed slots come back scattered: the hard
// case for a pool linked by index. Positions are spread over the whole field.
struct Spawner
{
    uint32_t state = 12345;

    double next(double range)
    {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1 << 24) * range;
    }

    struct Spawn
    {
        double x, y, vx, vy;
        int32_t a;
    };

    Spawn spawn()
    {
        return {next(kWidth), next(450), next(80) - 40, next(80) - 60, 41 + int32_t(next(214.0))};
    }
};

struct Frame
{
    PixelFormat format;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);

    Frame()
    {
        format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
        currentPixelFormat = &format;
        stepSeconds = 0.004;
    }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(pixels.data()); }
};

// Every slot not on the free stack is live.
size_t liveCount(const ParticleSystem& system)
{
    return size_t(system.m_size - 1 - system.m_emptyCount);
}

void particles10k(benchmark::State& state)
{
    Frame frame;
    Spawner spawner;
    ParticleSystem system;
    system.Init(kGravity, kFadeRate, nullptr);
    system.m_dirtySink = nullptr; // the loop beside it reports nothing either
    size_t live = 0;
    for (auto _ : state)
    {
        live = liveCount(system);
        for (; live < kLive; ++live)
        {
            const Spawner::Spawn s = spawner.spawn();
            system.AddParticle(s.x, s.y, s.vx, s.vy, 255, 200, 40, s.a, nullptr);
        }
        system.Update(); // records
        system.Update(); // moves and fades by both steps
        system.Draw(frame.bytes(), kWidth * 4);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}

// The loop beside it: one array per field, removal by moving the last particle into the gap.
struct SoaParticles
{
    std::vector<double> x, y, vx, vy;
    std::vector<int32_t> r, g, b, a;
    double fadeSpeed = (1000 / kFadeRate) / 1000;
    double fadeAccumulator = 0;

    size_t size() const { return x.size(); }

    void add(const Spawner::Spawn& s)
    {
        x.push_back(s.x);
        y.push_back(s.y);
        vx.push_back(s.vx);
        vy.push_back(s.vy);
        r.push_back(255);
        g.push_back(200);
        b.push_back(40);
        a.push_back(s.a);
    }

    void remove(size_t i)
    {
        const size_t last = size() - 1;
        x[i] = x[last];
        y[i] = y[last];
        vx[i] = vx[last];
        vy[i] = vy[last];
        r[i] = r[last];
        g[i] = g[last];
        b[i] = b[last];
        a[i] = a[last];
        for (auto* field : {&x, &y, &vx, &vy})
            field->pop_back();
        for (auto* field : {&r, &g, &b, &a})
            field->pop_back();
    }

    void step(double dt)
    {
        fadeAccumulator += dt;
        while (fadeAccumulator > fadeSpeed)
        {
            fadeAccumulator -= fadeSpeed;
            for (size_t i = 0; i < size();)
            {
                if (--a[i] <= kParticleDeathAlpha)
                    remove(i);
                else
                    ++i;
            }
        }
        for (size_t i = 0; i < size(); ++i)
        {
            vy[i] += dt * kGravity;
            x[i] += dt * vx[i];
            y[i] += dt * vy[i];
        }
    }

    void draw(const PixelFormat& format, uint8_t* pixels, int32_t pitch) const
    {
        for (size_t i = 0; i < size(); ++i)
        {
            if (!(x[i] > -1.0 && x[i] < 800.0 && y[i] > -1.0 && y[i] < 450.0))
                continue;
            blendPixelClipped(format, pixels, pitch, int32_t(x[i]), int32_t(y[i]), uint8_t(r[i]),
                              uint8_t(g[i]), uint8_t(b[i]), uint8_t(a[i]));
        }
    }
};

void soaLoop(benchmark::State& state)
{
    Frame frame;
    Spawner spawner;
    SoaParticles soa;
    for (auto _ : state)
    {
        while (soa.size() < kLive)
            soa.add(spawner.spawn());
        soa.step(stepSeconds + stepSeconds);
        soa.draw(frame.format, frame.bytes(), kWidth * 4);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    runInRounds(argc, argv, {{"particles_10k", particles10k}, {"soa_loop", soaLoop}}, reporter);
    reporter.PrintRatio("particles_10k", "soa_loop", "soa_loop");
    benchmark::Shutdown();
    return 0;
}
