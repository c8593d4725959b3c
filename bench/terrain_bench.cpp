// Generating the battlefield beside one tiled fill of the field, and a pass of falling dirt
// beside moving the same bytes (and copying the repainted area) in plain blocks.
#include "bench/ratio_reporter.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "src/battle/dirtfall.h"
#include "src/battle/netrandom.h"
#include "src/battle/terrain.h"
#include "src/settings/gamesettings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// First row of solid ground. The falling part therefore lies in rows 0..299, and one pass shifts
// rows 0..298 down by one into rows 1..299.
constexpr int32_t kFallRows = 300;

void terrainGenerate(benchmark::State& state)
{
    // The seed starts at 1 on each call of this function, so repeated runs go through the same
    // sequence of fields, while the iterations within one run differ.
    uint32_t seed = 1;
    for (auto _ : state)
    {
        netRandomState = seed++;
        terrain.Generate();
        benchmark::DoNotOptimize(terrain.m_image.pixels);
    }
}

// Fills the same 800 by 450 area that the field covers from a 64 by 64 paletted tile, which gives
// the generator a baseline of plain pixel output.
void tiledFillField(benchmark::State& state)
{
    Image target;
    target.Create(&screenPixelFormat, 800, 450);
    Image tile;
    tile.Create(nullptr, 64, 64);
    // Writes the tile as one run of 4096 bytes, which matches its rows as long as the pitch equals
    // the width. The values run from 140 to 236, so they fit a byte.
    for (int32_t i = 0; i < 64 * 64; ++i)
        tile.pixels[i] = uint8_t(140 + i % 97);
    PaletteBlock ramp;
    for (int i = 0; i < 256; ++i)
        ramp.paletteEntries[i * 4 + 1] = uint8_t(i);
    // The block is both source and destination: its entries must be filled first, and the
    // conversion must run before the tile is drawn through it.
    convertPaletteBlock(screenPixelFormat, ramp.paletteEntries, ramp);
    // The tile holds only the address of this local, so the ramp has to outlive the loop.
    tile.activePalette = &ramp;
    for (auto _ : state)
    {
        tile.BlitTiled(&screenPixelFormat, 800, 450, target.pixels, target.pitch, 0, 0, 0, 0);
        benchmark::DoNotOptimize(target.pixels);
    }
    tile.Destroy();
    target.Destroy();
}

// Every column: dirt on rows 0..49 over a gap down to row 299, ground below.
struct FallField
{
    // These three members are the snapshot of the terrain state that is put back before each timed
    // pass.
    std::vector<uint8_t> mask;
    std::vector<uint8_t> image;
    std::vector<TerrainColumn> columns;

    void save()
    {
        // Copies whole rows by pitch, padding included, so that restoring is one block copy per
        // image.
        mask.assign(terrain.m_dirtMask.pixels,
                    terrain.m_dirtMask.pixels + terrain.m_dirtMask.pitch * 450);
        image.assign(terrain.m_image.pixels, terrain.m_image.pixels + terrain.m_image.pitch * 450);
        columns = terrain.m_columns;
    }
    void restore() const
    {
        // Writes into the terrain's present buffers, so they must still have the size they had
        // when saved.
        std::memcpy(terrain.m_dirtMask.pixels, mask.data(), mask.size());
        std::memcpy(terrain.m_image.pixels, image.data(), image.size());
        terrain.m_columns = columns;
    }
};

FallField makeFallField()
{
    // Generating comes first because the lines below overwrite the mask and columns it leaves; the
    // colour image stays as generated.
    terrain.Generate();
    const Image& m = terrain.m_dirtMask;
    for (int32_t y = 0; y < 450; ++y)
        std::memset(m.pixels + y * m.pitch, y < 50 || y >= kFallRows ? 128 : 0, 800);
    // Clears the columns before marking, so the zone marked next is the only one in the snapshot.
    for (TerrainColumn& column : terrain.m_columns)
        column = TerrainColumn{};
    markDirtFallZone(0, 10, 799, 200);
    FallField field;
    field.save();
    return field;
}

void onePass()
{
    // Set anew for each pass, so time left over from the previous one can't decide whether this
    // one runs.
    dirtFall.accumulator = 1 / 30.0; // the step's own 4 ms makes it due
    updateDirtFall();
}

void dirtFallPass(benchmark::State& state, bool drawn)
{
    // Only the drawn variant creates the two screen images; the headless one runs without them.
    if (drawn)
    {
        frameImage.Create(&screenPixelFormat, 800, 600);
        backgroundImage.Create(&screenPixelFormat, 800, 600);
    }
    const FallField field = makeFallField();
    for (auto _ : state)
    {
        // Restoring copies the full mask and image, more bytes than the pass itself moves, so it's
        // kept out of the measured time.
        state.PauseTiming();
        field.restore();
        state.ResumeTiming();
        onePass();
        benchmark::DoNotOptimize(terrain.m_dirtMask.pixels);
    }
    // Leaves both images empty again, so a headless run that follows a drawn one doesn't inherit
    // its images.
    frameImage.Destroy();
    frameImage.Init();
    backgroundImage.Destroy();
    backgroundImage.Init();
}

void dirtFallPassHeadless(benchmark::State& state)
{
    dirtFallPass(state, false);
}

void dirtFallPassDrawn(benchmark::State& state)
{
    dirtFallPass(state, true);
}

// The bytes a pass moves, as one block per image: the mask and the colour rows 0..298.
void memmoveMovedBytes(benchmark::State& state, bool restoreCopy)
{
    std::vector<uint8_t> mask(800 * 450, 1);
    std::vector<uint8_t> image(800 * 4 * 450, 2);
    std::vector<uint8_t> frame(800 * 4 * 600, 3);
    const std::vector<uint8_t> background(800 * 4 * 600, 4);
    for (auto _ : state)
    {
        // Source and destination overlap in all but one row, which calls for memmove. The mask
        // moves 800 * 299 = 239200 bytes and the colours 956800.
        std::memmove(mask.data() + 800, mask.data(), 800 * (kFallRows - 1));
        std::memmove(image.data() + 3200, image.data(), 3200 * (kFallRows - 1));
        if (restoreCopy)
            std::memcpy(frame.data(), background.data(), 3200 * kFallRows);
        benchmark::DoNotOptimize(mask.data());
        benchmark::DoNotOptimize(image.data());
        benchmark::DoNotOptimize(frame.data());
    }
}

void memmoveOnly(benchmark::State& state)
{
    memmoveMovedBytes(state, false);
}

void memmovePlusRestoreCopy(benchmark::State& state)
{
    memmoveMovedBytes(state, true);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the bank is loaded and before images are created, as both are given this format's
    // address.
    screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    const std::string bank = std::string(VARDUNE_GAME_FOLDER) + "/art8.bbk";
    // A failed load only prints a notice, and the benchmarks still run.
    if (art8Bank.Load(bank.c_str(), kBankModeRaw, &screenPixelFormat) != 1)
        std::fprintf(stderr, "no rock art in %s: the strata are skipped\n", bank.c_str());
    gameOptionRows[0].value = 4;
    resetDirtFallSounds();

    RatioReporter reporter;
    runInRounds(argc, argv,
                {{"terrain_generate", terrainGenerate},
                 {"tiled_fill_field", tiledFillField},
                 {"dirt_fall_pass_headless", dirtFallPassHeadless},
                 {"memmove_moved_bytes", memmoveOnly},
                 {"dirt_fall_pass_drawn", dirtFallPassDrawn},
                 {"memmove_plus_restore_copy", memmovePlusRestoreCopy}},
                reporter);
    // Each pass is compared with the block moves that do the same share of work: the headless one
    // with the moves alone, the drawn one with the moves plus the background copy.
    reporter.PrintRatio("terrain_generate", "tiled_fill_field", "tiled_fill_field");
    reporter.PrintRatio("dirt_fall_pass_headless", "memmove_moved_bytes", "memmove_moved_bytes");
    reporter.PrintRatio("dirt_fall_pass_drawn", "memmove_plus_restore_copy",
                        "memmove_plus_restore_copy");
    terrain.DestroyImages();
    art8Bank.FreeAll();
    benchmark::Shutdown();
    return 0;
}
