/*
 * Tests that startGame loads vd.cfg and the high scores from the user folder, leaving the first as
 * it was and creating the second when absent.
 */
#include "platform/os/null/records.h"
#include "platform/timer.h"
#include "src/core.h"
#include "src/settings/gameconfig.h"
#include "src/settings/highscores.h"
#include "tests/src/settings/user_folder_fixture.h"

namespace {

using StartupFilesTest = UserFolderTest;

TEST_F(StartupFilesTest, TheGameStartsWithItsConfigurationAndHighScores)
{
    const std::string config = "<VD_CONFIG logTxt=\"1\" player1Name=\"ann\"/>";
    writeUserFile("vd.cfg", config);
    timer.Start();
    os::fakeClock.set(1000);
    startGame();
    EXPECT_STREQ(gameConfig.player1Name, "ANN");
    EXPECT_EQ(readFile(user / "vd.cfg"), config);
    EXPECT_EQ(readFile(user / "score.dat"), std::string(kHighScoreFileBytes, '\0'));
    const std::string lines = log();
    // The second search begins at this offset, so the high scores line must come after it.
    const size_t start = lines.find("SG start game\n");
    ASSERT_NE(start, std::string::npos) << lines;
    EXPECT_NE(lines.find("SG highscores loaded\n", start), std::string::npos) << lines;
    // gameConfig is global, so the loaded name would otherwise reach later tests.
    resetGameConfig();
}

} // namespace
