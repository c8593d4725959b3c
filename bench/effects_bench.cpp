// The effects' hot paths beside their natural peers: a plasma step over the whole battlefield
// against one plain pass of its kernels, a bolt redraw against the straight thick line it
// stands for, and the glow blur against pixman's 5x5 convolution. Ends with one ratio line per
// pair: ours divided by the peer's time.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/lightning.h"
#include "engine/plasma.h"
#include "engine/raster.h"
#include "platform/mathutil.h"

namespace {

// The battlefield's fire (kernel 2) and gas (kernel 1) layers with every tile glowing.
struct Field
{
    PlasmaLayer fire, gas;
    std::vector<uint8_t> start;

    Field()
    {
        std::mt19937 random(17);
        for (auto [layer, kernel] : {std::pair{&fire, 2}, std::pair{&gas, 1}})
        {
            layer->Setup(800, 450, 100.0, kernel);
            layer->mode = kPlasmaTileMode;
            layer->BuildTiles(12, 12);
        }
        const Image& f = fire.intensity;
        start.assign(size_t(f.pitch) * f.height, 0);
        for (int32_t y = 1; y <= f.height - 2; ++y)
            for (int32_t x = 1; x <= f.width - 2; ++x)
                start[size_t(y) * f.pitch + x] = uint8_t(64 + random() % 192);
    }

    // The same glow in both layers, and (when asked) every tile switched on.
    void restore(bool allActive)
    {
        for (PlasmaLayer* layer : {&fire, &gas})
        {
            std::memcpy(layer->intensity.pixels, start.data(), start.size());
            std::memset(layer->tileActivity.pixels, allActive ? 1 : 0,
                        size_t(layer->tileActivity.pitch) * layer->tileRows);
        }
    }
};

Field& field()
{
    static Field instance;
    return instance;
}

void plasmaStepFull(benchmark::State& state)
{
    Field& f = field();
    for (auto _ : state)
    {
        state.PauseTiming();
        f.restore(true);
        state.ResumeTiming();
        f.fire.BlurActiveTiles();
        f.gas.BlurActiveTiles();
        benchmark::DoNotOptimize(f.gas.intensity.pixels[1000]);
    }
}

// Nothing glows, so nothing changes from one step to the next.
void plasmaStepIdle(benchmark::State& state)
{
    Field& f = field();
    f.restore(false);
    for (auto _ : state)
    {
        f.fire.BlurActiveTiles();
        f.gas.BlurActiveTiles();
        benchmark::DoNotOptimize(f.gas.tileActivity.pixels[0]);
    }
}

// The same two kernels as one pass each over the whole inner area.
void plainPass(benchmark::State& state)
{
    Field& f = field();
    const Image& i = f.fire.intensity;
    const Rect inner{1, 1, i.width - 2, i.height - 2};
    for (auto _ : state)
    {
        state.PauseTiming();
        f.restore(true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            blurPlasmaRect(2, f.fire.intensity.pixels, f.fire.intensity.pitch, inner));
        benchmark::DoNotOptimize(
            blurPlasmaRect(1, f.gas.intensity.pixels, f.gas.intensity.pitch, inner));
    }
}

// A 400-pixel bolt from the top centre of its surface, as the lightning part draws it.
constexpr int32_t kSurfaceWidth = 64;
constexpr int32_t kSurfaceHeight = 420;
constexpr Rect kSurfaceClip{0, 0, kSurfaceWidth - 1, kSurfaceHeight - 1};

struct Surface
{
    Image image;
    Surface() { image.Create(nullptr, kSurfaceWidth, kSurfaceHeight); }
    ~Surface() { image.Destroy(); }
};

void boltRedraw(benchmark::State& state)
{
    Surface s;
    LightningBolt bolt;
    seedRandom(4);
    for (auto _ : state)
    {
        bolt.Generate(32, 32, 400);
        bolt.Draw(s.image.format, s.image.pixels, s.image.pitch, kSurfaceClip);
        benchmark::DoNotOptimize(s.image.pixels[200 * s.image.pitch + 32]);
    }
}

void straightThickLine(benchmark::State& state)
{
    Surface s;
    for (auto _ : state)
    {
        drawThickLine8(s.image.pixels, s.image.pitch, kSurfaceClip, 32, 0, 32, 400, 255);
        benchmark::DoNotOptimize(s.image.pixels[200 * s.image.pitch + 32]);
    }
}

// The surface after a bolt was drawn into it.
void drawBolt(Image& image)
{
    LightningBolt bolt;
    seedRandom(4);
    bolt.Generate(32, 32, 400);
    bolt.Draw(image.format, image.pixels, image.pitch, kSurfaceClip);
}

// The bolt is put back before each pass, as pixman blurs it afresh each time: blurred over and
// over in place it would fade to an empty surface.
void glowBlur(benchmark::State& state)
{
    Surface s;
    drawBolt(s.image);
    const size_t bytes = size_t(s.image.pitch) * size_t(s.image.height);
    const std::vector<uint8_t> drawn(s.image.pixels, s.image.pixels + bytes);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::memcpy(s.image.pixels, drawn.data(), bytes);
        state.ResumeTiming();
        blurImageRepeatedly(s.image, 1);
        benchmark::DoNotOptimize(s.image.pixels[200 * s.image.pitch + 32]);
    }
}

void pixmanConvolution(benchmark::State& state)
{
    Surface s;
    drawBolt(s.image);
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_a8, kSurfaceWidth, kSurfaceHeight,
                                 reinterpret_cast<uint32_t*>(s.image.pixels), s.image.pitch);
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_a8, kSurfaceWidth, kSurfaceHeight, nullptr, 0);
    const int weights[25] = {0, 1, 2, 1, 0, 1, 2, 4, 2, 1, 2, 4, 8,
                             4, 2, 1, 2, 4, 2, 1, 0, 1, 2, 1, 0};
    pixman_fixed_t params[27] = {pixman_int_to_fixed(5), pixman_int_to_fixed(5)};
    for (int i = 0; i < 25; ++i)
        params[2 + i] = pixman_double_to_fixed(weights[i] / 48.0);
    pixman_image_set_filter(source, PIXMAN_FILTER_CONVOLUTION, params, 27);
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0,
                                 kSurfaceWidth, kSurfaceHeight);
        benchmark::DoNotOptimize(pixman_image_get_data(target));
    }
    pixman_image_unref(target);
    pixman_image_unref(source);
}

struct Pair
{
    const char* ours;
    void (*oursRun)(benchmark::State&);
    const char* peer;
    void (*peerRun)(benchmark::State&);
};

const Pair kPairs[] = {
    {"plasma_step_full", plasmaStepFull, "plain_pass", plainPass},
    {"bolt_redraw", boltRedraw, "straight_thick_line", straightThickLine},
    {"blur5x5", glowBlur, "pixman_convolution", pixmanConvolution},
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<BenchCase> cases;
    for (const Pair& pair : kPairs)
    {
        cases.push_back({pair.ours, pair.oursRun});
        cases.push_back({pair.peer, pair.peerRun});
    }
    // In the table on its own: the cost of a layer with nothing glowing.
    cases.push_back({"plasma_step_idle", plasmaStepIdle});
    RatioReporter reporter;
    runInRounds(argc, argv, cases, reporter);
    for (const Pair& pair : kPairs)
        reporter.PrintRatio(pair.ours, pair.peer, pair.peer);
    benchmark::Shutdown();
    return 0;
}
