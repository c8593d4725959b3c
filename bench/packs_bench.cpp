// Installing a 1 MB weapon pack (weapon file, emitter file, 24 sounds) into a fresh game folder
// beside copying the same files: what the checks, the temporaries and the renames cost.
#include "bench/ratio_reporter.h"
#include "platform/scramble.h"
#include "src/screens/packinstaller.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes one pack to disk, then installs it in one case and copies it file by file in the other,
// each time into an emptied weapdata folder. The paths are relative, so main moves into its own
// temporary folder before writePack and before either case runs.
constexpr int kSounds = 24;
const fs::path kPack = "Bench Pack Install Folder/weapdata";

void writePack()
{
    fs::create_directories(kPack / "bench");
    // The padding brings the weapon file to about 40 KB; with 20 KB of emitter file and 24 sounds
    // of 40 KB the pack comes to about 1.02 MB.
    std::string weapon = "Bench\n1\nWEAPON: Probe\n{\n}\n" + std::string(40000, ' ');
    scrambleFile(reinterpret_cast<uint8_t*>(weapon.data()), int32_t(weapon.size()));
    // The stream is a temporary, so the file is flushed and closed by the end of the statement.
    std::ofstream(kPack / "bench.wep", std::ios::binary) << weapon;
    std::ofstream(kPack / "bench.emi", std::ios::binary) << std::string(20000, 'e');
    // Letters a to x make each sound's content different.
    for (int i = 0; i < kSounds; ++i)
        std::ofstream(kPack / "bench" / ("s" + std::to_string(i) + ".wav"), std::ios::binary)
            << std::string(40000, char('a' + i));
}

// The game folder as it was before the pack came.
void removeInstalled()
{
    // The folder is made again because copy_file does not create parent folders. It must be empty,
    // since copy_file fails on an existing target.
    fs::remove_all("weapdata");
    fs::create_directory("weapdata");
}

void installPack(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Clearing the folder stays outside the measured time in both cases.
        state.PauseTiming();
        removeInstalled();
        state.ResumeTiming();
        if (!installWeaponPacks())
            state.SkipWithError("the pack was not installed");
    }
}

void copyFiles(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        removeInstalled();
        state.ResumeTiming();
        fs::copy_file(kPack / "bench.wep", "weapdata/bench.wep");
        fs::copy_file(kPack / "bench.emi", "weapdata/bench.emi");
        fs::create_directory("weapdata/bench");
        for (int i = 0; i < kSounds; ++i)
        {
            const std::string name = "s" + std::to_string(i) + ".wav";
            fs::copy_file(kPack / "bench" / name, fs::path("weapdata/bench") / name);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The process ID keeps two runs at once out of each other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("vardune-bench-packs-" + std::to_string(getpid()));
    fs::create_directories(folder / "home");
    setenv("HOME", (folder / "home").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    fs::current_path(folder);
    writePack();

    RatioReporter reporter;
    runInRounds(argc, argv, {{"install_pack", installPack}, {"copy_files", copyFiles}}, reporter);
    reporter.PrintRatio("install_pack", "copy_files", "copy_files");
    benchmark::Shutdown();
    // Leaves the folder before deleting it, so the process does not sit in a removed directory.
    fs::current_path("/");
    fs::remove_all(folder);
    return 0;
}
