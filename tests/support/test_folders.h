// Folders and files a test works with: a fresh folder of its own, the game folder the build
// made, and a file read whole.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// A new, empty folder under the system's temporary folder, never one another test process
// could be using; the caller removes it. Throws (failing the test) when none can be made.
inline std::filesystem::path freshTestFolder(const std::string& kind)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("vardune-" + kind + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a test folder from " + pattern);
    return pattern;
}

// The folder the build put the game's content in (the test environment names it).
inline std::filesystem::path gameFolder()
{
    const char* folder = getenv("VARDUNE_GAME_DIR");
    return folder ? std::filesystem::path(folder) : std::filesystem::path("game");
}

// The whole file, or nothing when it cannot be read.
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
