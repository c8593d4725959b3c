// A fresh, empty folder for each test of the tools, removed afterwards.
#pragma once
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { folder = freshTestFolder("tools"); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};
