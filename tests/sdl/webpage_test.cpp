// The desktop's opener started for a web page: the address as its one argument, no shell
// between, and a failure reported when there is no opener to start.
#include "platform/os/window.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class WebPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshTestFolder("webpage");
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
    }
    void TearDown() override
    {
        setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(folder);
    }

    fs::path folder;
    std::string savedPath;
};

TEST_F(WebPageTest, TheAddressIsTheOpenersOneArgumentAndNoShellReadsIt)
{
    const fs::path noted = folder / "noted";
    {
        std::ofstream stub(folder / "xdg-open");
        stub << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << (folder / "partial").string()
             << "\"\n/bin/mv \"" << (folder / "partial").string() << "\" \"" << noted.string()
             << "\"\n";
    }
    fs::permissions(folder / "xdg-open", fs::perms::owner_all);
    setenv("PATH", folder.c_str(), 1);
    // Words a shell would split or expand stay one argument.
    const std::string address = "https://example.test/a b;$(touch pwned)&x=`id`";
    ASSERT_TRUE(os::openWebPage(address.c_str()));
    for (int i = 0; i < 1000 && !fs::exists(noted); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readFile(noted), "1\n" + address + "\n");
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(WebPageTest, WithoutAnOpenerNothingStartsAndTheCallSaysSo)
{
    setenv("PATH", folder.c_str(), 1);
    EXPECT_FALSE(os::openWebPage("https://example.test/"));
    EXPECT_FALSE(os::openWebPage(""));
}

} // namespace
