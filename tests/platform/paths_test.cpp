#include "platform/log.h"
#include "platform/os/null/records.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/timer.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Each test gets its own empty HOME and no XDG_DATA_HOME.
class UserFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = freshTestFolder("paths");
        setenv("HOME", root.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        shellState.portable = 0;
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // An absolute folder of about 300 characters, in components the file system accepts.
    std::string longFolder() const
    {
        std::string folder = root.string();
        while (folder.size() < 300)
            folder += "/" + std::string(40, 'd');
        return folder;
    }
    std::filesystem::path root;
};

} // namespace

TEST(ChooseUserFolder, FollowsPortableXdgAndHome)
{
    const std::string longXdg = "/" + std::string(300, 'x');
    const struct
    {
        bool portable;
        const char* xdg;
        const char* home;
        std::string folder;
    } cases[] = {
        {true, "/data", "/home/a", ""},
        {false, "/data", "/home/a", "/data/Vardune Plenar"},
        {false, "relative/data", "/home/a", "/home/a/.local/share/Vardune Plenar"},
        {false, "", "/home/a", "/home/a/.local/share/Vardune Plenar"},
        {false, nullptr, "/home/a", "/home/a/.local/share/Vardune Plenar"},
        {false, nullptr, nullptr, ""},
        {false, nullptr, "not/absolute", ""},
        {false, longXdg.c_str(), "/home/a", longXdg + "/Vardune Plenar"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseUserFolder(c.portable, c.xdg, c.home), c.folder)
            << c.portable << " " << (c.xdg ? c.xdg : "(null)");
}

TEST_F(UserFolderTest, CreatesTheFolderAndJoinsTheName)
{
    const std::string expected = root.string() + "/.local/share/Vardune Plenar/cp.cfg";
    EXPECT_EQ(std::string(userFilePath("cp.cfg")), expected);
    EXPECT_TRUE(std::filesystem::is_directory(root / ".local/share/Vardune Plenar"));
    EXPECT_EQ(std::string(userFilePath(nullptr)), root.string() + "/.local/share/Vardune Plenar");
    EXPECT_EQ(std::string(userFilePath("sub\\name.txt")),
              root.string() + "/.local/share/Vardune Plenar/sub/name.txt");
}

TEST_F(UserFolderTest, PortableKeepsFilesInTheCurrentFolder)
{
    shellState.portable = 1;
    EXPECT_STREQ(userFilePath("cp.cfg"), "cp.cfg");
    EXPECT_STREQ(userFilePath(nullptr), "");
}

TEST_F(UserFolderTest, PathTooLongIsRefusedNotCut)
{
    setenv("XDG_DATA_HOME", longFolder().c_str(), 1);
    EXPECT_STREQ(userFilePath("cp.cfg"), "");
    // A name that almost fits still fits; one character more and it is refused.
    unsetenv("XDG_DATA_HOME");
    const std::string folder = root.string() + "/.local/share/Vardune Plenar/";
    const std::string fits(kPathBufferSize - 1 - folder.size(), 'n');
    EXPECT_EQ(std::string(userFilePath(fits.c_str())), folder + fits);
    EXPECT_STREQ(userFilePath((fits + "n").c_str()), "");
}

TEST_F(UserFolderTest, LogIsEmptiedByTheFirstLineThenAppended)
{
    const std::string logPath = root.string() + "/.local/share/Vardune Plenar/log.txt";
    std::filesystem::create_directories(root / ".local/share/Vardune Plenar");
    std::ofstream(logPath) << "previous run\n";
    logMessage("first [%d]\n", 1);
    logMessage("second [%d]\n", 2);
    const std::string longLine(1500, 'L');
    logMessage("%s\n", longLine.c_str());
    // The first line of this test binary may have emptied the log already; what matters is
    // that the previous run's text is gone and the lines are whole.
    const std::string text = readFile(logPath);
    EXPECT_EQ(text.find("previous run"), std::string::npos);
    EXPECT_NE(text.find("first [1]\nsecond [2]\n" + longLine + "\n"), std::string::npos);
}

TEST_F(UserFolderTest, LogWithoutAUsablePathStillReturns)
{
    setenv("XDG_DATA_HOME", longFolder().c_str(), 1);
    logMessage("goes to standard error only\n");
    EXPECT_FALSE(std::filesystem::exists(longFolder()));
}

TEST(NormalisePath, EndsWithForwardSlashes)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"weapdata\\big.wep", "weapdata/big.wep"},
        {"sfx/boom.wav", "sfx/boom.wav"},
        {"a\\b/c", "a/b/c"},
        {"local.cfg", "local.cfg"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(normalisePath(c.in), c.out) << c.in;
    EXPECT_STREQ(normalisePath(std::string(kPathBufferSize, 'a').c_str()), "");
    const std::string fits(kPathBufferSize - 1, 'a');
    EXPECT_EQ(std::string(normalisePath(fits.c_str())), fits);
}

TEST(CopyToPathBuffer, KeepsAtMost511Characters)
{
    const std::string text(600, 'p');
    EXPECT_EQ(std::string(copyToPathBuffer(text.c_str())), text.substr(0, 511));
    EXPECT_STREQ(copyToPathBuffer("sfx\\boom.wav"), "sfx\\boom.wav");
}

TEST(ReadLittleEndian, MissingBytesCountAsZero)
{
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    const unsigned char bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB};
    fwrite(bytes, 1, sizeof bytes, file);
    rewind(file);
    EXPECT_EQ(readLE16(file), 0x1234u);
    EXPECT_EQ(readLE32(file), 0x12345678u);
    EXPECT_EQ(readLE32(file), 0xABCDu);
    EXPECT_EQ(readLE16(file), 0u);
    fclose(file);
}

TEST(Timer, ZeroBeforeStartAndPeriodSurvivesWrap)
{
    Timer local;
    os::fakeClock.set(12345);
    EXPECT_EQ(local.GetElapsedMs(), 0u);
    local.Start();
    os::fakeClock.set(0xFFFFFFF0u);
    const uint32_t before = local.GetElapsedMs();
    os::fakeClock.advance(0x20);
    EXPECT_EQ(local.GetElapsedMs() - before, 0x20u);
}

TEST_F(UserFolderTest, ReplaceFileContentsLeavesNoTemporary)
{
    const std::string path = (root / "file.cfg").string();
    EXPECT_TRUE(replaceFileContents(path.c_str(), "one\n"));
    EXPECT_TRUE(replaceFileContents(path.c_str(), "two\n"));
    EXPECT_EQ(readFile(path), "two\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_FALSE(replaceFileContents((root / "missing/folder/x").c_str(), "x"));
}
