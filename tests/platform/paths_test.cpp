/*
 * Checks where the program keeps its files and how it writes them: the choice of the user folder,
 * the joining of names to it, the log and the replacing of a whole file, with small tests of path
 * buffers, little-endian reads and the timer. The fixture points HOME at a fresh folder, and
 * userFilePath follows the environment as it stands at the call, so a test can change a variable
 * midway. A path that does not fit comes back as an empty string. Steps that could end or block
 * the test run take place in a child process.
 */
#include "platform/log.h"
#include "platform/os/null/records.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/timer.h"
#include "tests/support/child_process.h"
#include "tests/support/test_folders.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test gets its own empty HOME and no XDG_DATA_HOME.
class UserFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = freshTestFolder("paths");
        // The environment and shellState belong to the whole process, so what an earlier test
        // changed is undone here, not in TearDown.
        setenv("HOME", root.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        shellState.portable = 0;
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // An absolute folder of about 300 characters, in components the file system accepts.
    std::string longFolder() const
    {
        std::string folder = root.string();
        // Each round adds 41 characters, a slash and a component of 40, well below the 255 that
        // file systems commonly allow for one name.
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
    // Portable wins over both variables; then XDG_DATA_HOME counts only if it is absolute, then
    // HOME likewise, and with neither the folder is empty. A null pointer stands for an unset
    // variable.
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
    // userFilePath makes the folder as a side effect, so this check must come after the call.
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
    // The buffer size counts the terminating zero, so the longest path has kPathBufferSize - 1
    // characters, folder and slash included.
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
    // One search for the joined lines also proves their order and that nothing stands between
    // them; the line of 1500 characters would show a cut.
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
    // With its terminating zero this is one character too many, and the result is empty, not cut.
    EXPECT_STREQ(normalisePath(std::string(kPathBufferSize, 'a').c_str()), "");
    const std::string fits(kPathBufferSize - 1, 'a');
    EXPECT_EQ(std::string(normalisePath(fits.c_str())), fits);
}

TEST(CopyToPathBuffer, KeepsAtMost511Characters)
{
    // Unlike normalisePath, this cuts a long text and keeps backslashes.
    const std::string text(600, 'p');
    EXPECT_EQ(std::string(copyToPathBuffer(text.c_str())), text.substr(0, 511));
    EXPECT_STREQ(copyToPathBuffer("sfx\\boom.wav"), "sfx\\boom.wav");
}

TEST(ReadLittleEndian, MissingBytesCountAsZero)
{
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    // The reads take 34 12, then 78 56 34 12, then only CD AB with the two high bytes missing,
    // which gives 0x0000ABCD, then nothing at all.
    const unsigned char bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB};
    fwrite(bytes, 1, sizeof bytes, file);
    // Reading after writing on the same stream needs a reposition in between.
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
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, yet the unsigned difference of the two readings
    // is still 0x20.
    os::fakeClock.set(0xFFFFFFF0u);
    const uint32_t before = local.GetElapsedMs();
    os::fakeClock.advance(0x20);
    EXPECT_EQ(local.GetElapsedMs() - before, 0x20u);
}

// The names in a folder, sorted.
std::vector<std::string> folderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no fixed order. It does list names that begin with a
    // dot, so a hidden leftover shows too.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(UserFolderTest, ReplaceFileContentsLeavesNoTemporary)
{
    const std::string path = (root / "file.cfg").string();
    EXPECT_TRUE(replaceFileContents(path.c_str(), "one\n"));
    EXPECT_TRUE(replaceFileContents(path.c_str(), "two\n"));
    EXPECT_EQ(readFile(path), "two\n");
    EXPECT_EQ(folderNames(root), std::vector<std::string>{"file.cfg"});
    EXPECT_FALSE(replaceFileContents((root / "missing/folder/x").c_str(), "x"));
}

// A link planted where the temporary used to be named is never written through.
TEST_F(UserFolderTest, ReplaceFileContentsNeverWritesThroughALink)
{
    const std::filesystem::path victim = root / "victim.txt";
    std::ofstream(victim) << "precious\n";
    const std::string path = (root / "file.cfg").string();
    std::filesystem::create_symlink(victim, path + ".tmp");
    // The taken name must not make the replacement fail either: it has to succeed beside the link,
    // which stays in place.
    EXPECT_TRUE(replaceFileContents(path.c_str(), "new\n"));
    EXPECT_EQ(readFile(path), "new\n");
    EXPECT_EQ(readFile(victim), "precious\n");
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".tmp"));
}

// A write that fails half-way (here: past the process's file size limit, as on a full disk)
// leaves the old file whole, and no temporary behind.
TEST_F(UserFolderTest, AFailedWriteLeavesTheOldFileWhole)
{
    const std::string path = (root / "file.cfg").string();
    std::ofstream(path) << "old\n";
    const ChildOutcome outcome = runInChild(
        [&]
        {
            // By default SIGXFSZ ends the process; once ignored, a write past 16 bytes fails with
            // an error that replaceFileContents can report. The limit applies to every file the
            // process writes, so it is set in the child only.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit small = {16, 16};
            setrlimit(RLIMIT_FSIZE, &small);
            // Exit code 0 means the failure was reported, 1 that it was taken for success.
            return replaceFileContents(path.c_str(), std::string(4096, 'x')) ? 1 : 0;
        });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0) << "the failed write was reported as done";
    EXPECT_EQ(readFile(path), "old\n");
    EXPECT_EQ(folderNames(root), std::vector<std::string>{"file.cfg"});
}

// A link in the log's place is not followed: its target is neither emptied nor written.
TEST_F(UserFolderTest, ALogThatIsALinkIsNotFollowed)
{
    const std::filesystem::path folder = root / ".local/share/Vardune Plenar";
    std::filesystem::create_directories(folder);
    const std::filesystem::path victim = root / "victim.txt";
    std::ofstream(victim) << "precious\n";
    std::filesystem::create_symlink(victim, folder / "log.txt");
    logMessage("a line [%d]\n", 1);
    EXPECT_EQ(readFile(victim), "precious\n");
}

// A FIFO in the log's place would block the open until a reader came.
TEST_F(UserFolderTest, ALogThatIsAFifoDoesNotBlock)
{
    const std::filesystem::path folder = root / ".local/share/Vardune Plenar";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(mkfifo((folder / "log.txt").c_str(), 0600), 0);
    // A blocked open would hang the whole test run, so the child takes that risk. It logs twice
    // because the first line empties the log and later ones append, and neither may wait.
    const ChildOutcome outcome = runInChild(
        []
        {
            logMessage("first [%d]\n", 1);
            logMessage("second [%d]\n", 2);
            return 0;
        },
        10);
    EXPECT_TRUE(outcome.exited) << "the log waited on the FIFO";
}
