// A trigger's LOOP of 10000 passes of a command with eight infix expressions and a random draw,
// spawning into a handler that does nothing, beside the same arithmetic written in C++: what
// the command walk and the expression programs cost over the arithmetic itself.
#include "bench/ratio_reporter.h"
#include "src/battle/blockreader.h"
#include "src/battle/netrandom.h"
#include "src/battle/partkinds.h"
#include "src/battle/triggerrun.h"
#include "src/battle/weaponfiles.h"

#include <cmath>
#include <cstdio>

namespace {

// Must agree with the LOOP count written in the pack text, or the two benchmarks do different
// amounts of work and the time per command is wrong.
constexpr int kPasses = 10000;
// The body and its ENDLOOP each pass, and the LOOP.
constexpr int kCommands = 2 * kPasses + 1;

// Part is an empty explosion that serves only as the command's spawn target. The zero TIMEDELAY
// asks for no wait between passes.
const char* const kPack = "Bench Pack\n1\n"
                          "EXPLOSION: Part\n{\n}\n"
                          "TRIGGER: Bench\n{\n"
                          " LOOP 10000\n"
                          "  TIMEDELAY: 0\n"
                          "  COMMAND: Part\n"
                          "  AX: INFIX AX + 1\n"
                          "  BX: INFIX BX * 0.5 + LOOP_COUNT\n"
                          "  XOFFSET: INFIX X + RND % 3 - 1\n"
                          "  YOFFSET: INFIX Y + SIN ( ANGLE ) * 2\n"
                          "  XOFFSET2: INFIX X + 10\n"
                          "  YOFFSET2: INFIX Y - 10\n"
                          "  ANGLE: INFIX ANGLE + 1\n"
                          "  POWER: INFIX POWER * 0.99 + 1\n"
                          " ENDLOOP\n"
                          "}\nDONE\n";

int spawns = 0;

// Consumes the block without reading its keys and returns the address of one static int, so
// definitions share a dummy and nothing is allocated.
void* readDefinition(BlockReader& block, const char*)
{
    static int definition;
    block.finish();
    return &definition;
}

// Kept out of line and given a side effect, so the call can't be folded away.
__attribute__((noinline)) void spawnNothing(const void*, const SpawnRequest&)
{
    ++spawns;
}

// Being volatile, the pointer is loaded again for each call and its target can't be assumed, so
// the native loop pays for a real indirect call too.
void (*volatile nativeSpawn)(const void*, const SpawnRequest&) = spawnNothing;

void triggerCommands(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Restarting the generator gives each iteration the same draws; the native loop does
        // likewise.
        netRandomState = 1;
        launchTrigger("Bench", 100, 200, 45, 10, 0, 0, 0);
        updateTriggers();
    }
    // The inverted rate is elapsed time divided by iterations * 20001 commands.
    state.counters["ns_per_command"] =
        benchmark::Counter(double(state.iterations()) * kCommands,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(spawns);
}

void nativeExpressions(benchmark::State& state)
{
    constexpr double kPi = 3.141592653589793;
    for (auto _ : state)
    {
        netRandomState = 1;
        // Starts from the same position 100, 200, angle 45 and power 10 that launchTrigger is
        // given.
        SpawnRequest r{"Part", 0, 100, 200, 100, 200, 45, 10, 0, 0};
        for (int pass = 0; pass < kPasses; ++pass)
        {
            r.ax = r.ax + 1;
            r.bx = r.bx * 0.5 + pass;
            // The remainder is 0, 1 or 2, so x moves by -1, 0 or 1: a draw of 8 leaves 2 and moves
            // it by 1.
            r.x = r.x + std::fmod(double(netRandom(2147483647u, "triggers", 1515)), 3.0) - 1;
            // The angle is in degrees and the sine is scaled from radians to degrees as well: 45
            // gives 0.7071, then 40.51, and 81.03 after doubling.
            r.y = r.y + std::sin(r.angle * kPi / 180.0) * 180.0 / kPi * 2;
            // Reads the x and y just updated in this pass, so these two lines must stay below
            // them.
            r.x2 = r.x + 10;
            r.y2 = r.y - 10;
            r.angle = r.angle + 1;
            r.power = r.power * 0.99 + 1;
            nativeSpawn(&r, r);
        }
        benchmark::DoNotOptimize(r);
    }
}

} // namespace

int main(int argc, char** argv)
{
    PartKindRow* explosions = findKindRow("EXPLOSION:");
    // Both handlers are replaced before the pack is parsed, because parsing its EXPLOSION block
    // goes through this row.
    explosions->parse = readDefinition;
    explosions->spawn = spawnNothing;
    parseWeaponText(kPack, "bench.wep");
    // Actions are resolved once the whole pack is parsed and before the registry is emptied.
    kindRow(PartKind::Trigger)->resolveActions();
    actionRegistry.clear();

    RatioReporter reporter;
    runInRounds(argc, argv,
                {{"trigger_commands", triggerCommands}, {"native_expressions", nativeExpressions}},
                reporter);
    reporter.PrintRatio("trigger_commands", "native_expressions", "native_expressions");
    double median = 0, lowest = 0, highest = 0;
    // One iteration covers all 20001 commands, so dividing turns its time into time per command.
    // Nothing is printed if the benchmark has no result.
    if (reporter.TimeOf("trigger_commands", median, lowest, highest))
        std::printf("trigger commands: %.1f ns a command (%.1f-%.1f)\n", median / kCommands,
                    lowest / kCommands, highest / kCommands);
    benchmark::Shutdown();
    unloadWeapons();
    return 0;
}
