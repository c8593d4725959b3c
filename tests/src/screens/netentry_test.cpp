// The way into network play: the byte sum of the program file, the notice on the first entry
// and after a change, the lobby otherwise, and sums that need all 32 bits.
#include "src/screens/netentry.h"

#include "platform/paths.h"
#include "src/core/scenes.h"
#include "src/settings/gameconfig.h"
#include "tests/support/display_start.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class NetEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetGameConfig();
        firewallShowOnce = 1;
        requestedScene = SCENE_MENU;
    }
    std::string writeProgram(const std::string& bytes)
    {
        const std::string path = folder + "/program";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    TestHome home{"netentry"};
    std::string folder = freshTestFolder("netentry-program");
};

} // namespace

TEST_F(NetEntryTest, TheSumTakesEveryByteUnsigned)
{
    int32_t sum = 0;
    ASSERT_TRUE(programFileSum(writeProgram(std::string("\xff\x01\x02", 3)).c_str(), sum));
    EXPECT_EQ(sum, 258);
    EXPECT_FALSE(programFileSum((folder + "/missing").c_str(), sum));
}

TEST_F(NetEntryTest, TheFirstEntryStoresTheSumAndShowsTheNoticeTheNextGoesToTheLobby)
{
    const std::string program = writeProgram(std::string("\xff\x01\x02", 3));
    enterNetworkPlayFrom(program.c_str());
    EXPECT_EQ(requestedScene, SCENE_FIREWALL);
    EXPECT_EQ(gameConfig.networkExeCRC, 258);
    EXPECT_EQ(firewallNextScene, SCENE_LOBBY);
    EXPECT_EQ(firewallBackScene, SCENE_MENU);
    GameConfig onDisk;
    readGameConfigText(readFile(userFilePath("vd.cfg")).c_str(), onDisk);
    EXPECT_EQ(onDisk.networkExeCRC, 258);
    enterNetworkPlayFrom(program.c_str());
    EXPECT_EQ(requestedScene, SCENE_LOBBY);
}

TEST_F(NetEntryTest, AnUnreadableProgramGoesStraightToTheLobby)
{
    enterNetworkPlayFrom((folder + "/missing").c_str());
    EXPECT_EQ(requestedScene, SCENE_LOBBY);
    EXPECT_EQ(firewallShowOnce, 1);
}

TEST_F(NetEntryTest, ASumOfTwoToTheThirtyFirstOrMoreRoundTripsThroughTheFile)
{
    // Bytes of 255 that sum past 2^31: the low 31 bits are kept.
    const size_t count = (size_t(1) << 31) / 255 + 1000;
    const std::string program = writeProgram(std::string(count, '\xff'));
    int32_t sum = 0;
    ASSERT_TRUE(programFileSum(program.c_str(), sum));
    EXPECT_EQ(uint32_t(sum), uint32_t(uint64_t(count) * 255 & 0x7FFFFFFFu));
    enterNetworkPlayFrom(program.c_str());
    EXPECT_EQ(requestedScene, SCENE_FIREWALL);
    // A later run reads the stored value back and finds it equal.
    resetGameConfig();
    loadGameConfig();
    EXPECT_EQ(gameConfig.networkExeCRC, sum);
    firewallShowOnce = 0;
    enterNetworkPlayFrom(program.c_str());
    EXPECT_EQ(requestedScene, SCENE_LOBBY);
}
