// The application core: one 4 ms step of the first wipe with its present into the back buffer,
// beside a plain copy of a whole 32-bit frame; and the real program's processor time on its
// idle first screen under SDL's dummy drivers, beside the wall-clock time it ran.
#include "bench/bench_display.h"
#include "bench/ratio_reporter.h"
#include "engine/frame.h"
#include "engine/transition.h"
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/dirtygrid.h"
#include "platform/display.h"
#include "platform/shell.h"
#include "src/core/core.h"
#include "src/core/displayhooks.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void wipeStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (!transitionSequencer.wiping)
            transitionSequencer.StartWipe(1);
        transitionSequencer.Update();
        presentSceneTransition();
        // The frame's present takes what was reported and empties its grid, as every frame does.
        presentGrid.Reset();
    }
}

void fullFrameMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> from(800 * 600 * 4, 7), to(800 * 600 * 4);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
}

// utime + stime of a process in clock ticks, -1 when it cannot be read.
long processTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')'); // the name may hold blanks
    if (close == std::string::npos)
        return -1;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size())
    {
        const size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    // Fields from the state on: utime is the 12th, stime the 13th.
    if (fields.size() < 13)
        return -1;
    return std::stol(fields[11]) + std::stol(fields[12]);
}

// The share of one processor the program takes over 5 s once its first screen stands; -1 when
// it did not get there.
double idleProcessorShare(const std::filesystem::path& home)
{
    const std::filesystem::path log = home / ".local/share/Vardune Plenar/log.txt";
    const pid_t child = fork();
    if (child == 0)
    {
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (chdir(VARDUNE_GAME_DIR) != 0)
            _exit(126);
        execl("./vardune", "vardune", "bdgLog_on", "windowed", "sfx_off", "music_off",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline)
    {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        started = text.find("WinMain starting game loop") != std::string::npos;
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    double share = -1.0;
    if (started)
    {
        std::this_thread::sleep_for(std::chrono::seconds(2)); // past the first wipe
        const long before = processTicks(child);
        const auto from = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const long after = processTicks(child);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        if (before >= 0 && after >= before)
            share = double(after - before) / double(sysconf(_SC_CLK_TCK)) / wall;
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    return share;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path home = startBenchDisplay("core");
    if (home.empty())
        return 1;
    currentPixelFormat = &screenPixelFormat;
    createFrameImages();
    createTransitionBuffers();

    RatioReporter reporter;
    runInRounds(argc, argv, {{"wipe_step", wipeStep}, {"full_frame_memcpy", fullFrameMemcpy}},
                reporter);
    reporter.PrintRatio("wipe_step", "full_frame_memcpy", "full_frame_memcpy");
    benchmark::Shutdown();
    freeTransitionBuffers();

    const double share = idleProcessorShare(home / "idle");
    if (share >= 0)
        std::printf("ratio idle_cpu vs wall: %.2f\n", share);
    else
        std::printf("idle_cpu: the program did not reach its loop\n");
    std::filesystem::remove_all(home);
    return 0;
}
