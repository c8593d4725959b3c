/*
 * Checks how the player's configuration is reset, turned into text, written to vd.cfg in the user
 * folder and read back. The tests share the global gameConfig, so the fixture resets it before
 * each of them. Most change it or write a file by hand, then load and compare single fields or the
 * whole formatted text. The table of texts works on a local GameConfig and touches no file. The
 * failure cases look at what is left on disk as well as at the values in memory.
 */
#include "src/settings/gameconfig.h"

#include "tests/src/settings/user_folder_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Compared byte for byte, so key order, indentation and the last newline all count. logTxt,
// autoCheckSyncLog and syncLogTxt are missing because they are written only when set.
constexpr const char* kFirstRunFile = "<VD_CONFIG\n"
                                      "    networkExeCRC=\"0\"\n"
                                      "    networkForceToWindow=\"1\"\n"
                                      "    networkIPSupport=\"0\"\n"
                                      "    networkIP2IPAddress=\"\"\n"
                                      "    player1Name=\"PLAYER 1\"\n"
                                      "    player1Color=\"2\"\n"
                                      "    player2Name=\"PLAYER 2\"\n"
                                      "    player2Color=\"3\"\n"
                                      "    cpuDifficulty=\"4\"\n"
                                      "    netPlayerName=\"Player\"\n"
                                      "    startupCheckUpdates=\"0\"\n"
                                      "/>\n";

class GameConfigTest : public UserFolderTest
{
protected:
    void SetUp() override
    {
        UserFolderTest::SetUp();
        // The global would otherwise carry the values of the test before.
        resetGameConfig();
    }
};

TEST_F(GameConfigTest, FirstRunWritesTheDefaults)
{
    // A value other than the default 2, so the test fails if loading without a file merely leaves
    // the settings alone.
    gameConfig.player1Color = 7;
    loadGameConfig();
    EXPECT_EQ(readFile(user / "vd.cfg"), kFirstRunFile);
    // Comparing the formatted texts covers every field the file holds in one step.
    EXPECT_EQ(formatGameConfig(gameConfig), formatGameConfig(GameConfig{}));
}

// Needs no user folder, so it uses no fixture. It has a suite name of its own because googletest
// does not let TEST and TEST_F share one.
TEST(GameConfigText, MissingKeysReadAsZeroAndValuesAreClamped)
{
    // In the second case logTxt 7 becomes 1, networkExeCRC -5 becomes 0, player1Color 12 becomes
    // 9, player2Color -3 becomes 0 and cpuDifficulty 10 becomes 9.
    const struct
    {
        // The first element is read whatever its name, and one after it is ignored: OTHER_NAME
        // sets networkForceToWindow, 5 clamped to 1, while the cpuDifficulty of the VD_CONFIG
        // behind it stays 0.
        const char* text;
        int logTxt, networkExeCRC, networkForceToWindow, player1Color, player2Color, cpuDifficulty;
        // Player names are turned to upper case on reading and the network name is not: "ann"
        // gives "ANN" in one and "ann" in the other.
        const char* player1Name;
        const char* netPlayerName;
    } cases[] = {
        {"<VD_CONFIG/>", 0, 0, 0, 0, 0, 0, "", ""},
        {"<VD_CONFIG logTxt=\"7\" networkExeCRC=\"-5\" player1Color=\"12\" player2Color=\"-3\""
         " cpuDifficulty=\"10\" networkForceToWindow=\"1\"/>",
         1, 0, 1, 9, 0, 9, "", ""},
        {"<VD_CONFIG player1Name=\"ann\" netPlayerName=\"ann\" networkExeCRC=\"123456789\"/>", 0,
         123456789, 0, 0, 0, 0, "ANN", "ann"},
        {"<VD_CONFIG\r\n    logTxt=\"-1\"\r\n    player2Color=\"7\"\r\n    cpuDifficulty=\"3\"\r\n"
         "    player1Name=\"Bo 2\"\r\n/>\r\n",
         0, 0, 0, 0, 7, 3, "BO 2", ""},
        {"<OTHER_NAME networkForceToWindow=\"5\"/><VD_CONFIG cpuDifficulty=\"5\"/>", 0, 0, 1, 0, 0,
         0, "", ""},
        {"no element at all", 0, 0, 0, 0, 0, 0, "", ""},
    };
    for (const auto& c : cases)
    {
        // Starts with the defaults, such as 2 for player1Color, so the zeros expected above show
        // that a missing key is set to zero and not left as it was.
        GameConfig config;
        readGameConfigText(c.text, config);
        EXPECT_EQ(config.logTxt, c.logTxt) << c.text;
        EXPECT_EQ(config.networkExeCRC, c.networkExeCRC) << c.text;
        EXPECT_EQ(config.networkForceToWindow, c.networkForceToWindow) << c.text;
        EXPECT_EQ(config.player1Color, c.player1Color) << c.text;
        EXPECT_EQ(config.player2Color, c.player2Color) << c.text;
        EXPECT_EQ(config.cpuDifficulty, c.cpuDifficulty) << c.text;
        EXPECT_STREQ(config.player1Name, c.player1Name) << c.text;
        EXPECT_STREQ(config.netPlayerName, c.netPlayerName) << c.text;
        EXPECT_STREQ(config.player2Name, "") << c.text;
    }
}

// An empty file gives the defaults, unlike a text without any element, which gives zeros. It is
// not filled in either, as a missing file would be.
TEST_F(GameConfigTest, AnEmptyFileIsAFailedReadAndStaysEmpty)
{
    writeUserFile("vd.cfg", "");
    gameConfig.player1Color = 7;
    loadGameConfig();
    EXPECT_EQ(gameConfig.player1Color, 2);
    EXPECT_EQ(gameConfig.networkForceToWindow, 1);
    EXPECT_EQ(readFile(user / "vd.cfg"), "");
    EXPECT_NE(log().find("vd.cfg is empty or cannot be read"), std::string::npos) << log();
}

TEST_F(GameConfigTest, SavedValuesReadBackAndLogKeysAppearOnlyWhenSet)
{
    // Every value set here differs from its default, so none can match after the reset below
    // unless it was really read.
    gameConfig.logTxt = 1;
    gameConfig.autoCheckSyncLog = 1;
    gameConfig.networkExeCRC = 2000000000;
    gameConfig.networkForceToWindow = 0;
    gameConfig.networkIPSupport = 1;
    snprintf(gameConfig.networkIP2IPAddress, kConfigTextSize, "192.168.1.20");
    // Already in upper case, because reading raises the player names and the texts compared below
    // would otherwise differ.
    snprintf(gameConfig.player1Name, kConfigTextSize, "ANNA");
    gameConfig.player1Color = 9;
    snprintf(gameConfig.player2Name, kConfigTextSize, "BOB");
    gameConfig.player2Color = 0;
    gameConfig.cpuDifficulty = 7;
    snprintf(gameConfig.netPlayerName, kConfigTextSize, "mixed Case");
    gameConfig.startupCheckUpdates = 1;
    const std::string saved = formatGameConfig(gameConfig);
    ASSERT_EQ(saveGameConfig(), 1);

    const std::string file = readFile(user / "vd.cfg");
    EXPECT_EQ(file, saved);
    // The log keys that are set come first in the element, ahead of networkExeCRC.
    EXPECT_NE(file.find("<VD_CONFIG\n    logTxt=\"1\"\n    autoCheckSyncLog=\"1\"\n"),
              std::string::npos)
        << file;
    EXPECT_EQ(file.find("syncLogTxt"), std::string::npos) << file;

    resetGameConfig();
    loadGameConfig();
    EXPECT_EQ(formatGameConfig(gameConfig), saved);
    // The key was not written, and a missing key reads as zero.
    EXPECT_EQ(gameConfig.syncLogTxt, 0);
}

// The file has no escape for a quote: one written as it is would end the value and lose every
// key after it.
TEST_F(GameConfigTest, QuotesAreLeftOutOfTheTextsItWrites)
{
    snprintf(gameConfig.player1Name, kConfigTextSize, "AN\"N");
    snprintf(gameConfig.networkIP2IPAddress, kConfigTextSize, "\"10.0.0.1\"");
    // The values from here on belong to keys that follow the quoted texts in the file, so they
    // come back only if those texts ended where they should.
    gameConfig.player1Color = 5;
    gameConfig.player2Color = 6;
    gameConfig.cpuDifficulty = 8;
    gameConfig.startupCheckUpdates = 1;
    ASSERT_EQ(saveGameConfig(), 1);

    resetGameConfig();
    loadGameConfig();
    EXPECT_STREQ(gameConfig.player1Name, "ANN");
    EXPECT_STREQ(gameConfig.networkIP2IPAddress, "10.0.0.1");
    EXPECT_EQ(gameConfig.player1Color, 5);
    EXPECT_STREQ(gameConfig.player2Name, "PLAYER 2");
    EXPECT_EQ(gameConfig.player2Color, 6);
    EXPECT_EQ(gameConfig.cpuDifficulty, 8);
    EXPECT_STREQ(gameConfig.netPlayerName, "Player");
    EXPECT_EQ(gameConfig.startupCheckUpdates, 1);
}

TEST_F(GameConfigTest, AWriteThatCannotHappenReturnsZeroAndKeepsWhatIsThere)
{
    // A folder under the file's name makes opening it for writing fail.
    blockWithFolder("vd.cfg");
    gameConfig.cpuDifficulty = 1;
    EXPECT_EQ(saveGameConfig(), 0);
    EXPECT_TRUE(blockedFolderIntact("vd.cfg"));
    EXPECT_NE(log().find("vd.cfg could not be written"), std::string::npos) << log();
}

TEST_F(GameConfigTest, AFileThatCannotBeOpenedIsNotReplaced)
{
    // Permissions do not stop some users, such as root, and then the case cannot be set up.
    if (!writeUnreadableUserFile("vd.cfg", "<VD_CONFIG cpuDifficulty=\"1\"/>"))
        GTEST_SKIP() << "this user reads files whatever their permissions";
    loadGameConfig();
    // The default and not the 1 in the file. The file stays as it is, whereas a missing one would
    // be written with the defaults.
    EXPECT_EQ(gameConfig.cpuDifficulty, 4);
    EXPECT_EQ(readUserFile("vd.cfg"), "<VD_CONFIG cpuDifficulty=\"1\"/>");
}

} // namespace
