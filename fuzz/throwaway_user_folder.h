// The refusal lines a fuzz run writes would fill the real user folder's log; each run gets a
// folder of its own instead, removed again when the run ends.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

inline void useThrowawayUserFolder(const char* name)
{
    static std::string folder;
    std::string pattern = std::string("/tmp/vardune-fuzz-") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return;
    folder = pattern;
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
}
