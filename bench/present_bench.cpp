// Presenting through the real back buffer and window layer under SDL's dummy video driver: 64
// reported 32x32 rectangles beside a whole 800x600 frame, ending with the ratio of the two.
#include "bench/bench_display.h"
#include "bench/ratio_reporter.h"
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/dirtygrid.h"
#include "platform/display.h"
#include "platform/shell.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// 64 rectangles of 32x32 as the back buffer receives them, each inside a present cell of its
// own (every other 50x50 cell across, eight rows), spread over the frame.
void presentSmallRects(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                presentGrid.AddRect(column * 100 + 9, row * 75 + 9, 32, 32);
        benchmark::DoNotOptimize(bbuf.Present(kPresentReported, 0));
    }
}

void presentWholeFrame(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bbuf.Present(0, 0));
}

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::filesystem::path home = startBenchDisplay("present");
    if (home.empty())
        return 1;

    RatioReporter reporter;
    runInRounds(argc, argv,
                {{"present_64_rects_32x32", presentSmallRects},
                 {"present_whole_800x600", presentWholeFrame}},
                reporter);
    reporter.PrintRatio("present_whole_800x600", "present_64_rects_32x32",
                        "present_64_rects_32x32");
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
