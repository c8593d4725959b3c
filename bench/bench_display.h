// The 800x600 windowed game area with its back buffer, for benchmarks that draw or present
// through the display code, with a private HOME so that "cp.cfg" and the log stay out of the
// user's folder.
#pragma once
#include "platform/cpconfig.h"
#include "platform/display.h"
#include "platform/shell.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// The private HOME made for this run; empty when the display could not be set up.
inline std::filesystem::path startBenchDisplay(const char* name)
{
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() /
        ("vardune-bench-" + std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    cpConfig.fullscreen = 0;
    shellState.gameWidth = shellState.winWidth = 800;
    shellState.gameHeight = shellState.winHeight = 600;
    shellState.gameDepth = 32;
    enumerateDisplayList();
    if (setupGraphicsMode())
        return home;
    std::fprintf(stderr, "%s: no window and back buffer\n", name);
    std::filesystem::remove_all(home);
    return {};
}
