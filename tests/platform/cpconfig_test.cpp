/*
 * Checks how settings move between the global cpConfig, the file cp.cfg and the command line.
 * Tests on the CpConfigTest fixture prepare a file or change cpConfig, run a load, a save or the
 * whole WinMain, then compare the values, the file's bytes or the log. Plain tests pass text
 * straight to the parsing functions. cpConfig is shared by the whole process, so tests give it
 * values that would show an unwanted change.
 */
#include "tests/platform/shell_fixture.h"
#include "tests/support/child_process.h"

#include <sys/stat.h>

#include <csignal>

#include <cstring>
#include <string>

using CpConfigTest = ShellTest;

// The comparison is byte for byte, so key order and indent count too. msgLog and bdgLog are not
// written at their default of 0, while the next test shows that a set msgLog reaches the file.
TEST_F(CpConfigTest, FirstStartWritesTheDefaults)
{
    cp_loadConfig();
    EXPECT_EQ(readFile(userFolder() / "cp.cfg"), "<CP_CONFIG\n"
                                                 "    fullscreen=\"1\"\n"
                                                 "    desktopResolution=\"0\"\n"
                                                 "    wave=\"1\"\n"
                                                 "    music=\"1\"\n"
                                                 "    gfxDriver=\"directx7\"\n"
                                                 "    requestWidth=\"0\"\n"
                                                 "    requestHeight=\"0\"\n"
                                                 "/>\n");
}

TEST_F(CpConfigTest, WrittenFileReadsBackTheSameValues)
{
    cpConfig.fullscreen = 0;
    cpConfig.wave = 0;
    cpConfig.requestWidth = 1024;
    cpConfig.msgLog = 1;
    snprintf(cpConfig.gfxDriver, sizeof cpConfig.gfxDriver, "soft");
    cp_saveConfig();
    // A fresh CpConfig wipes the values set above, so those checked below can only come from the
    // file.
    cpConfig = CpConfig{};
    cp_loadConfig();
    EXPECT_EQ(cpConfig.fullscreen, 0);
    EXPECT_EQ(cpConfig.wave, 0);
    EXPECT_EQ(cpConfig.requestWidth, 1024);
    EXPECT_EQ(cpConfig.msgLog, 1);
    EXPECT_STREQ(cpConfig.gfxDriver, "soft");
}

// An absent key reads as 0 even where a fresh CpConfig holds 1, as fullscreen does, while
// gfxDriver falls back to directx7, also when its value is empty. Flags end as 0 or 1: 7 and 2
// give 1, -3 and yes give 0. A size of -5 becomes 0, 5000 is kept, and 99999999999 stops at
// 2147483647, the largest 32-bit int.
TEST(CpConfigText, ValuesAreClampedAndMissingKeysReadAsZero)
{
    const struct
    {
        const char* text;
        int fullscreen, wave, requestWidth, requestHeight, bdgLog;
        const char* driver;
    } cases[] = {
        {"<CP_CONFIG fullscreen=\"7\" wave=\"-3\" requestWidth=\"-5\" requestHeight=\"5000\"/>", 1,
         0, 0, 5000, 0, "directx7"},
        {"<CP_CONFIG bdgLog=\"2\" gfxDriver=\"\"/>", 0, 0, 0, 0, 1, "directx7"},
        {"<CP_CONFIG\r\n    wave=\"1\"\r\n    gfxDriver=\"other\"\r\n/>\r\n", 0, 1, 0, 0, 0,
         "other"},
        {"not a tag at all", 0, 0, 0, 0, 0, "directx7"},
        {"<CP_CONFIG fullscreen=\"yes\" requestWidth=\"99999999999\"/>", 0, 0, 2147483647, 0, 0,
         "directx7"},
    };
    for (const auto& c : cases)
    {
        CpConfig config;
        readCpConfigText(c.text, config);
        EXPECT_EQ(config.fullscreen, c.fullscreen) << c.text;
        EXPECT_EQ(config.wave, c.wave) << c.text;
        EXPECT_EQ(config.requestWidth, c.requestWidth) << c.text;
        EXPECT_EQ(config.requestHeight, c.requestHeight) << c.text;
        EXPECT_EQ(config.bdgLog, c.bdgLog) << c.text;
        EXPECT_STREQ(config.gfxDriver, c.driver) << c.text;
    }
}

TEST_F(CpConfigTest, AnEmptyFileIsLeftAndTheDefaultsStay)
{
    std::filesystem::create_directories(userFolder());
    std::ofstream(userFolder() / "cp.cfg").close();
    // 0 differs from the default of 1, so a load that put the defaults back would show.
    cpConfig.fullscreen = 0;
    cp_loadConfig();
    EXPECT_EQ(cpConfig.fullscreen, 0);
    EXPECT_EQ(readFile(userFolder() / "cp.cfg"), "");
}

// A file far larger than any settings file is neither read into memory nor replaced.
TEST_F(CpConfigTest, AHugeFileIsLoggedAndLeftAndTheDefaultsStay)
{
    std::filesystem::create_directories(userFolder());
    const std::filesystem::path path = userFolder() / "cp.cfg";
    // The file opens with a valid tag that says 0 while cpConfig will hold 1, so taking settings
    // from even its first bytes would show.
    std::ofstream(path) << "<CP_CONFIG fullscreen=\"0\"/>";
    const uintmax_t huge = uintmax_t(1) << 34; // sparse: no disk is used
    std::filesystem::resize_file(path, huge);
    cpConfig.fullscreen = 1;
    cp_loadConfig();
    EXPECT_EQ(cpConfig.fullscreen, 1);
    EXPECT_EQ(std::filesystem::file_size(path), huge);
    EXPECT_TRUE(logHasInOrder({"is too large to be a settings file (17179869184 bytes); the "
                               "defaults stay\n"}));
}

// bdgLog is switched on by the very file being loaded, so the values must be taken before they are
// logged. The log has its own names for some keys, such as bridgeLogFlag for bdgLog, and absent
// keys appear as 0.
TEST_F(CpConfigTest, LoadingWithBdgLogLogsEveryValue)
{
    std::filesystem::create_directories(userFolder());
    std::ofstream(userFolder() / "cp.cfg") << "<CP_CONFIG fullscreen=\"0\" wave=\"1\" music=\"0\" "
                                              "gfxDriver=\"dx\" bdgLog=\"1\"/>";
    cp_loadConfig();
    EXPECT_TRUE(logHasInOrder({"CP fullscreen=0\n", "CP desktopResolution=0\n", "CP waveFlag=1\n",
                               "CP musicFlag=0\n", "CP gfxDriver=dx\n", "CP requestWidth=0\n",
                               "CP requestHeight=0\n", "CP msgLogFlag=0\n", "CP bridgeLogFlag=1\n",
                               "CP config loaded ["}));
}

TEST_F(CpConfigTest, AUserFolderPathTooLongIsNeitherReadNorWritten)
{
    std::string folder = root.string();
    // Each turn adds 41 characters, so a root of 20 ends at 307 after seven turns. The single
    // folder names stay short; only the whole path is too long.
    while (folder.size() < 300)
        folder += "/" + std::string(40, 'd');
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    cpConfig.wave = 0;
    cp_loadConfig();
    cp_saveConfig();
    EXPECT_EQ(cpConfig.wave, 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Only spaces split. Runs of them, and those at either end, give no empty words, and a tab stays
// inside its word. Quotes do not group, so the quoted path becomes two words that keep their quote
// marks.
TEST(CommandLine, SplitsAtBlanksOnly)
{
    const struct
    {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"vardune", {"vardune"}},
        {"vardune  windowed   sfx_off ", {"vardune", "windowed", "sfx_off"}},
        {"  vardune a\tb", {"vardune", "a\tb"}},
        {"\"C:\\Program Files\\v.exe\" x", {"\"C:\\Program", "Files\\v.exe\"", "x"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases)
    {
        std::string line = c.line;
        const std::vector<char*> words = splitCommandLine(line.data());
        ASSERT_EQ(words.size(), c.words.size()) << c.line;
        for (size_t i = 0; i < words.size(); ++i)
            EXPECT_EQ(words[i], c.words[i]) << c.line;
    }
}

// Words act in order: sfx_off then sfx_on leaves wave at 1, and stretched undoes
// desktop_resolution. The last row holds near misses in case, prefix or ending, plus portable;
// none of them moves a setting, so its numbers are the defaults.
TEST(CommandLine, WordsMatchExactlyAndTheLaterWins)
{
    const struct
    {
        std::vector<const char*> words;
        int fullscreen, desktop, wave, music, msgLog, bdgLog;
    } cases[] = {
        {{"windowed", "sfx_off"}, 0, 0, 0, 1, 0, 0},
        {{"windowed", "fullscreen"}, 1, 0, 1, 1, 0, 0},
        {{"desktop_resolution", "music_off", "msgLog_on", "bdgLog_on"}, 1, 1, 1, 0, 1, 1},
        {{"desktop_resolution", "stretched", "sfx_off", "sfx_on"}, 1, 0, 1, 1, 0, 0},
        {{"msgLog_on", "msgLog_off", "bdgLog_on", "bdgLog_off", "music_off", "music_on"},
         1,
         0,
         1,
         1,
         0,
         0},
        {{"Windowed", "-windowed", "/sfx_off", "SFX_OFF", "portable", "windowed2"},
         1,
         0,
         1,
         1,
         0,
         0},
    };
    for (const auto& c : cases)
    {
        cpConfig = CpConfig{};
        for (const char* word : c.words)
            applyCommandLineWord(word);
        EXPECT_EQ(cpConfig.fullscreen, c.fullscreen) << c.words[0];
        EXPECT_EQ(cpConfig.desktopResolution, c.desktop) << c.words[0];
        EXPECT_EQ(cpConfig.wave, c.wave) << c.words[0];
        EXPECT_EQ(cpConfig.music, c.music) << c.words[0];
        EXPECT_EQ(cpConfig.msgLog, c.msgLog) << c.words[0];
        EXPECT_EQ(cpConfig.bdgLog, c.bdgLog) << c.words[0];
    }
    // This plain TEST has no fixture to tidy up after it, so it puts the defaults back itself.
    cpConfig = CpConfig{};
}

TEST(CommandLine, PortableMayBeAnyWord)
{
    std::string line = "portable x";
    EXPECT_TRUE(hasPortableWord(splitCommandLine(line.data())));
    line = "vardune Portable portable_";
    EXPECT_FALSE(hasPortableWord(splitCommandLine(line.data())));
}

TEST_F(CpConfigTest, PortableWordKeepsCpCfgInTheCurrentFolder)
{
    // The current folder belongs to the whole process, so it is kept here and restored at the end,
    // as is the portable flag; later tests would otherwise start from root.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(root);
    coreDouble.quitAfterFrames = 1;
    std::string line = "vardune portable";
    EXPECT_EQ(WinMain(line.data()), 0);
    EXPECT_TRUE(std::filesystem::exists(root / "cp.cfg"));
    EXPECT_FALSE(std::filesystem::exists(userFolder() / "cp.cfg"));
    std::filesystem::current_path(here);
    shellState.portable = 0;
}

// A save that fails half-way (past the process's file size limit, as on a full disk) keeps
// the old cp.cfg byte for byte.
TEST_F(CpConfigTest, AFailedSaveKeepsTheOldBytes)
{
    cp_saveConfig();
    const std::string before = readFile(userFolder() / "cp.cfg");
    // Two empty reads would compare equal at the end, so the first save must have produced
    // something.
    ASSERT_FALSE(before.empty());
    cpConfig.fullscreen = 0;
    const ChildOutcome outcome = runInChild(
        []
        {
            // Writing past the limit raises SIGXFSZ, which by default kills the process; once
            // ignored, the write fails with an error that cp_saveConfig has to handle. All this
            // runs in a child because the limit covers the whole process, and an ordinary process
            // cannot raise a lowered hard limit again.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit small = {8, 8};
            setrlimit(RLIMIT_FSIZE, &small);
            cp_saveConfig();
            return 0;
        });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(readFile(userFolder() / "cp.cfg"), before);
}

// What is not a regular file in cp.cfg's place is refused with a line; a FIFO must not block
// the start until a writer comes, and the defaults stay.
TEST_F(CpConfigTest, ACpCfgThatIsNoFileIsRefusedWithALine)
{
    const std::filesystem::path path = userFolder() / "cp.cfg";
    const struct
    {
        const char* what;
        bool fifo;
    } cases[] = {{"a FIFO", true}, {"a folder", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(userFolder());
        std::filesystem::remove_all(path);
        if (c.fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(path);
        // Both cases expect the same log line, so a line left by the FIFO case would let the
        // folder case pass unearned.
        std::filesystem::remove(userFolder() / "log.txt"); // each child starts its own log
        startLog();
        const ChildOutcome outcome = runInChild(
            []
            {
                cpConfig.fullscreen = 1;
                cp_loadConfig();
                // The exit code carries the value out of the child, where the parent's own
                // cpConfig cannot show it.
                return cpConfig.fullscreen;
            },
            10);
        EXPECT_TRUE(outcome.exited) << "the read waited";
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(logHasInOrder({path.string() + " is not a regular file\n"}));
        EXPECT_EQ(logText().find("too large"), std::string::npos);
    }
}
