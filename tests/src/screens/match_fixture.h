// A match on the null layer in a content folder of its own: the game folder's pictures, fonts,
// sounds and emitters, and as its only weapons the fixture pack (a lobbed shell, a blast at the
// barrel, a harmless puff), scrambled as the game stores its files.
#pragma once
#include "platform/paths.h"
#include "platform/scramble.h"
#include "src/battle/synclog.h"
#include "src/battle/weaponcatalogue.h"
#include "src/settings/gameconfig.h"
#include "tests/support/match_driver.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// The fixture pack's weapons by their positions among the enabled ones.
constexpr int32_t kLob = 0;
constexpr int32_t kSnap = 1;
constexpr int32_t kPuff = 2;

inline std::filesystem::path makeFixtureContentFolder(const char* packSource)
{
    const std::filesystem::path folder = freshTestFolder("match");
    for (const auto& entry : std::filesystem::directory_iterator(gameFolder()))
        if (entry.path().filename() != "weapdata")
            std::filesystem::create_symlink(std::filesystem::absolute(entry.path()),
                                            folder / entry.path().filename());
    std::filesystem::create_directory(folder / "weapdata");
    std::string bytes = readFile(packSource);
    scrambleFile(reinterpret_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()));
    std::ofstream(folder / "weapdata" / "match.wep", std::ios::binary) << bytes;
    return folder;
}

class MatchFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder =
            makeFixtureContentFolder(VARDUNE_SOURCE_DIR "/tests/src/screens/fixtures/match.wep");
        ASSERT_TRUE(driver.start(folder));
        ASSERT_EQ(enabledWeaponCount(), 3);
    }
    void TearDown() override
    {
        driver.stop();
        closeSyncLogs();
        std::filesystem::remove_all(folder);
    }

    // A hot-seat match whose players hold `count` weapons each from `weapons`.
    void enterHotSeat(uint32_t seed, std::initializer_list<int32_t> weapons = {})
    {
        ASSERT_TRUE(driver.enter(hotSeatSetup(seed, weapons.begin(), int(weapons.size()))));
    }
    void enter(int mode, uint32_t seed = 5)
    {
        MatchSetup setup = hotSeatSetup(seed);
        setup.mode = mode;
        ASSERT_TRUE(driver.enter(setup));
    }

    static std::string syncLog() { return readFile(userFilePath("synclog.txt")); }

    std::filesystem::path folder;
    MatchDriver driver;
};
