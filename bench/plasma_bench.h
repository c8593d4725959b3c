// A battlefield plasma layer for benchmarks that stamp into it, and the untimed clean-up
// between their runs.
#pragma once
#include "engine/plasma.h"
#include "platform/linkedlist.h"

#include <benchmark/benchmark.h>

#include <cstdint>

// The layer emptied and set up as the battle sets it: 800 x 450, 100 steps a second, tiles.
inline void prepareTileLayer(PlasmaLayer& layer, int32_t kernelMode)
{
    layer.Destroy();
    layer.Construct();
    layer.Setup(800, 450, 100, kernelMode);
    layer.BuildTiles(12, 12);
    layer.mode = kPlasmaTileMode;
}

// The layer's step takes the touched areas; dropped here between runs, untimed, they would
// otherwise pile up in a list that grows with the number of runs.
inline void dropTouchedAreas(benchmark::State& state, PlasmaLayer& layer)
{
    state.PauseTiming();
    emptyList(layer.dirtyRects);
    state.ResumeTiming();
}
