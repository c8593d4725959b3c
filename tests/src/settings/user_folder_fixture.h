// A test with a user folder of its own: the files the settings modules read and write, and the
// log lines they leave there.
#pragma once
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class UserFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = freshTestFolder("settings");
        const char* previous = getenv("XDG_DATA_HOME");
        hadDataHome = previous != nullptr;
        previousDataHome = previous ? previous : "";
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        user = root / "Vardune Plenar";
    }
    // Tests of other fixtures in the same process find their own user folder again.
    void TearDown() override
    {
        if (hadDataHome)
            setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(root);
    }

    void writeUserFile(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories((user / name).parent_path());
        std::ofstream(user / name, std::ios::binary) << bytes;
    }
    // A folder, with a file in it, where a user file would be: nothing can be renamed over it.
    void blockWithFolder(const std::string& name)
    {
        std::filesystem::create_directories(user / name);
        std::ofstream(user / name / "keep") << "kept";
    }
    bool blockedFolderIntact(const std::string& name)
    {
        return std::filesystem::is_directory(user / name) &&
               readFile(user / name / "keep") == "kept";
    }
    // A user file that cannot be opened; false when this user reads it all the same (root).
    bool writeUnreadableUserFile(const std::string& name, const std::string& bytes)
    {
        writeUserFile(name, bytes);
        std::filesystem::permissions(user / name, std::filesystem::perms::none);
        return !std::ifstream(user / name).is_open();
    }
    std::string readUserFile(const std::string& name)
    {
        std::filesystem::permissions(user / name, std::filesystem::perms::owner_read);
        return readFile(user / name);
    }
    std::string log() const { return readFile(user / "log.txt"); }

    std::filesystem::path root;
    std::filesystem::path user;
    bool hadDataHome = false;
    std::string previousDataHome;
};
