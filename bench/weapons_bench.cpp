// Loading 1024 generated weapon files (about 1 MB) beside reading the same bytes whole: what
// the word reader, the blocks and the registry cost over the reading itself.
#include "bench/ratio_reporter.h"
#include "platform/files.h"
#include "platform/scramble.h"
#include "src/battle/blockreader.h"
#include "src/battle/partkinds.h"
#include "src/battle/weaponfiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The four-digit file names run from g0000 to g1023. The benchmark names contain this count as
// text and have to be changed with it.
constexpr int kFiles = 1024;

int definitionsRead = 0;

// Stands for a kind's parser: every key's value read as one word, as most keys are.
void* readEveryKey(BlockReader& block, const char*)
{
    // Definitions share this one static int, so the parser's own allocations don't enter the
    // timing. A block that doesn't open is still counted and still gets the address.
    static int definition;
    if (block.open())
        while (block.nextKey())
            block.word();
    ++definitionsRead;
    return &definition;
}

// Builds two chains of weapon, trigger, bullet and explosion, linked by name. File 5 gives its
// second weapon the names W5_1, W5_1Fire, W5_1Round and W5_1Boom, so names stay unique across
// files.
std::string generatedFile(int n)
{
    std::string text = "Generated Pack " + std::to_string(n) + "\n2\nVERSION: 1.6\n";
    // Steps by two because a file holds two weapons: file 5 has 10 and file 6 has 12.
    text += "WEAPON_INDEX: " + std::to_string(n * 2) + "\n";
    for (int w = 0; w < 2; ++w)
    {
        const std::string name = "W" + std::to_string(n) + "_" + std::to_string(w);
        text += "WEAPON: " + name +
                "\n{\n  DESCRIPTION: A generated weapon for the benchmark.\n"
                "  COST: 100\n  WEIGHT: 10\n  DIRT_REMOVAL_RATING: 1.5\n  TRIGGER: " +
                name + "Fire\n}\n";
        text += "TRIGGER: " + name + "Fire\n{\n  TIMEDELAY: 0\n  COMMAND: " + name +
                "Round\n  TYPE: BULLET\n}\n";
        text += "BULLET: " + name +
                "Round\n{\n  DRAW_METHOD: BULLET_PIXEL\n  DRAW_SIZE: 2\n"
                "  GRAVITY_MODE: DOWN\n  DRAW_Z_ORDER: 0\n  EXPLOSION_TRIGGER: " +
                name + "Boom\n}\n";
        text += "EXPLOSION: " + name +
                "Boom\n{\n  RADIUS: 20\n  DAMAGE: 40\n"
                "  DRAW_DIRECTION: EXPLOSION_OUT\n  ERASE_DIRECTION: EXPLOSION_IN\n}\n";
    }
    return text + "DONE\n";
}

std::vector<std::string> writeFiles()
{
    // A relative path, so the working directory must already be the temporary folder.
    std::filesystem::create_directories("weapdata");
    std::vector<std::string> paths;
    size_t bytes = 0;
    for (int n = 0; n < kFiles; ++n)
    {
        std::string text = generatedFile(n);
        bytes += text.size();
        // Scrambles the text in place after its size is counted; the length stays the same, so the
        // printed total is also the size on disk.
        scrambleFile(reinterpret_cast<uint8_t*>(text.data()), int32_t(text.size()));
        char name[32];
        std::snprintf(name, sizeof name, "weapdata/g%04d.wep", n);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a benchmark opens it.
        std::ofstream(name, std::ios::binary) << text;
        paths.push_back(name);
    }
    std::printf("%d weapon files, %zu bytes\n", kFiles, bytes);
    return paths;
}

void loadWeapons1024(benchmark::State& state)
{
    for (auto _ : state)
        loadWeapons();
    benchmark::DoNotOptimize(definitionsRead);
}

// Filled by main before the rounds start, since a benchmark function receives nothing but its
// state.
std::vector<std::string> paths;

void readFiles1024(benchmark::State& state)
{
    // Declared outside the loops so that its storage can be reused from file to file. The bytes
    // are read as stored, still scrambled.
    std::vector<char> text;
    for (auto _ : state)
        for (const std::string& path : paths)
        {
            readWholeFile(path.c_str(), text, kMaxWeaponFileBytes);
            benchmark::DoNotOptimize(text.data());
        }
}

} // namespace

int main(int argc, char** argv)
{
    // The process id keeps runs at the same time out of each other's folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vardune-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    // Points the home folder into the temporary one and drops the data override before the first
    // load, so the user's own files stay out of the measurement.
    setenv("HOME", (folder / "home").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    std::filesystem::current_path(folder);
    paths = writeFiles();
    // Parsers are swapped for all kinds before the first load, which leaves the reader, blocks and
    // registry as the work measured.
    for (PartKindRow& row : partKindTable)
        row.parse = readEveryKey;

    RatioReporter reporter;
    runInRounds(argc, argv,
                {{"load_weapons_1024", loadWeapons1024}, {"read_files_1024", readFiles1024}},
                reporter);
    reporter.PrintRatio("load_weapons_1024", "read_files_1024", "read_files_1024");
    benchmark::Shutdown();
    unloadWeapons();
    // Steps out of the folder before deleting it, so the process isn't left in a directory that no
    // longer exists.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder);
    return 0;
}
