// The refusal lines a fuzz run writes would fill the real user folder's log; each run gets a
// folder of its own instead, removed again when the run ends.
#pragma once
#include "tests/support/test_folders.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

inline void useThrowawayUserFolder(const char* name)
{
    static std::string folder;
    try
    {
        folder = freshTestFolder(std::string("fuzz-") + name).string();
    }
    catch (const std::exception&)
    {
        return; // the run logs into the usual folder
    }
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
}
