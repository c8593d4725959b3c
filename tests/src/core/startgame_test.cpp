// The start-up sequence with the game's log on and off, on the null layer without banks.
#include "platform/os/null/records.h"
#include "platform/timer.h"
#include "src/core/core.h"
#include "src/settings/gameconfig.h"
#include "src/settings/highscores.h"
#include "tests/src/settings/user_folder_fixture.h"

namespace {

using StartGameTest = UserFolderTest;

} // namespace

TEST_F(StartGameTest, TheGameStartsWithItsConfigurationAndHighScoresAndLogsEachStepInOrder)
{
    // The name is in small letters on purpose: it is expected in capitals in memory, while the
    // file must keep its text byte for byte.
    const std::string config = "<VD_CONFIG logTxt=\"1\" player1Name=\"ann\"/>";
    writeUserFile("vd.cfg", config);
    timer.Start();
    os::fakeClock.set(1000);
    startGame();
    EXPECT_STREQ(gameConfig.player1Name, "ANN");
    EXPECT_EQ(readFile(user / "vd.cfg"), config);
    // This test writes no score file, so start-up has to create one of full size, filled with zero
    // bytes.
    EXPECT_EQ(readFile(user / "score.dat"), std::string(kHighScoreFileBytes, '\0'));
    const std::string lines = log();
    size_t at = 0;
    // Each search starts where the previous line was found. Other lines may stand in between, but
    // a line logged too early is not found and fails the test.
    for (const char* line :
         {"SG start game\n", "SG BPP=", "'loader' bankfile loaded\n", "SG art files loaded\n",
          "SG art files RLE encoded\n", "SG fonts are setup\n", "SG 256 color palette found\n",
          "SG weapon config files loaded\n", "SG highscores loaded\n",
          "SG config & settings files loaded\n", "SG player lists setup\n",
          "SG particle systems initialized\n", "SG emitter file (default.emi) loaded\n",
          "SG common gfx init\n"})
    {
        const size_t found = lines.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << lines;
        at = found;
    }
    // The configuration is global and would otherwise carry over into later tests.
    resetGameConfig();
}

TEST_F(StartGameTest, WithTheLogOffNoStartUpLineIsWritten)
{
    writeUserFile("vd.cfg", "<VD_CONFIG logTxt=\"0\"/>");
    timer.Start();
    os::fakeClock.set(1000);
    startGame();
    // The start-up lines share the prefix "SG ", so one search covers them; lines without it may
    // still be logged.
    EXPECT_EQ(log().find("SG "), std::string::npos) << log();
    resetGameConfig();
}
