/*
 * Checks how the game's file names become real paths where the file system tells upper from lower
 * case, and how folders are listed. DataPathTest builds a small tree in mixed case and makes it
 * the current folder, because names are resolved relative to that. The current folder belongs to
 * the whole process, so these tests must not run side by side in one process. Pattern matching and
 * name order, on which the listings rest, are also tested alone without any files. The last test
 * makes a folder of its own to check how entries are classed.
 */
#include "platform/files.h"
#include "platform/os/files.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A game folder with names in mixed case, entered as the current folder.
class DataPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        root = freshTestFolder("files");
        std::filesystem::create_directories(root / "Sfx" / "Deep");
        std::filesystem::create_directories(root / "weapdata");
        // Holds near misses on purpose: "c.wep.bak" and "B2.weap" must not pass for "*.wep", and
        // the underscore and mixed case test the sort order.
        for (const char* name : {"Sfx/Boom.WAV", "Sfx/Deep/Low.ogg", "weapdata/b.WEP",
                                 "weapdata/A.wep", "weapdata/c.wep.bak", "weapdata/_x.wep",
                                 "weapdata/B2.weap", "weapdata/readme.txt", "top.cfg"})
            std::ofstream(root / name) << "x";
        std::filesystem::current_path(root);
    }
    void TearDown() override
    {
        // The folder is left before it is deleted; otherwise the process would be standing in a
        // folder that no longer exists.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(root);
    }
    std::filesystem::path previous;
    std::filesystem::path root;
};

// Runs a listing through open, read and close. A folder that cannot be opened gives "(none)",
// which keeps it apart from one without matches.
std::vector<std::string> listing(const char* folder, const char* pattern)
{
    std::vector<std::string> names;
    DirectoryListing* directory = openDirectory(folder, pattern);
    if (!directory)
        return {"(none)"};
    while (const char* name = readDirectory(directory))
        names.push_back(name);
    closeDirectory(directory);
    return names;
}

} // namespace

TEST_F(DataPathTest, ResolvesSeparatorsAndCase)
{
    // Steps that exist take the spelling found on disk, and a step that is not found keeps the one
    // it was given: "sfx\missing.wav" becomes "Sfx/missing.wav".
    const struct
    {
        const char* name;
        const char* path;
    } cases[] = {
        {"Sfx/Boom.WAV", "Sfx/Boom.WAV"},           {"sfx\\boom.wav", "Sfx/Boom.WAV"},
        {"SFX\\DEEP\\low.OGG", "Sfx/Deep/Low.ogg"}, {"./top.cfg", "./top.cfg"},
        {"sfx\\missing.wav", "Sfx/missing.wav"}, // the open then fails as for any missing file
        {"nothing\\here.wav", "nothing/here.wav"},  {"TOP.CFG", "top.cfg"},
        {"file..name.wav", "file..name.wav"}, // dots inside a name are no parent step
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveDataPath(c.name), c.path) << c.name;
}

TEST_F(DataPathTest, RefusesNamesOutsideTheGameFolder)
{
    // Refusal is an empty path. Any ".." step is refused, even in "weapdata/../top.cfg", which
    // would end up inside the folder again, and backslashes count as separators here too.
    for (const char* name : {"/etc/passwd", "\\etc\\passwd", "..\\top.cfg", "sfx/../../x",
                             "Sfx\\..", "weapdata/../top.cfg", ".."})
        EXPECT_EQ(resolveDataPath(name), "") << name;
}

TEST_F(DataPathTest, ListingsAreSortedAndPatternsIgnoreCase)
{
    // The underscore (0x5F) sorts before "a" (0x61) because letters are folded to lower case;
    // folded to upper case, "A" (0x41) would come first.
    EXPECT_EQ(listing("weapdata", "*.wep"), (std::vector<std::string>{"_x.wep", "A.wep", "b.WEP"}));
    EXPECT_EQ(listing("WEAPDATA\\", "*.WEAP"), (std::vector<std::string>{"B2.weap"}));
    // "b.WEP" precedes "B2.weap" since "." (0x2E) is below "2" (0x32). The entries "." and ".."
    // are listed as well, so callers using "*" must skip them.
    EXPECT_EQ(listing("weapdata", "*"),
              (std::vector<std::string>{".", "..", "_x.wep", "A.wep", "b.WEP", "B2.weap",
                                        "c.wep.bak", "readme.txt"}));
    // The question mark stands for exactly one character, which leaves out "_x.wep".
    EXPECT_EQ(listing("weapdata", "?.wep"), (std::vector<std::string>{"A.wep", "b.WEP"}));
    EXPECT_EQ(listing("no-such-folder", "*"), (std::vector<std::string>{"(none)"}));
    // An absolute folder is accepted for a listing, while resolveDataPath refuses absolute names.
    EXPECT_EQ(listing(root.c_str(), "*.cfg"), (std::vector<std::string>{"top.cfg"}));
    closeDirectory(nullptr);
    EXPECT_EQ(readDirectory(nullptr), nullptr);
}

TEST(Patterns, WildcardsMatchWithoutCase)
{
    // In "abcbc" against "a*bc" the star must not settle for the first "bc": it has to grow to
    // take "bc" so that the pattern ends where the name does.
    const struct
    {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"big.wep", "*.wep", true},
        {"BIG.WEP", "*.wep", true},
        {"big.wep.bak", "*.wep", false},
        {"big.weap", "*.wep", false},
        {"a", "?", true},
        {"", "*", true},
        {"", "?", false},
        {"abc", "a*c", true},
        {"abcbc", "a*bc", true},
        {"abd", "a*c", false},
        {"x.emi", "*.emi*", true},
        {"pack", "*Pack*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

TEST(CaseFoldedOrder, FoldsToLowerCaseThenBytes)
{
    std::vector<std::string> names = {"b", "A", "a", "_", "B", "aa"};
    std::sort(names.begin(), names.end(), caseFoldedLess);
    // "A" and "a" are equal once folded, so their bytes decide, 0x41 before 0x61. This tie-break
    // keeps the order fixed.
    EXPECT_EQ(names, (std::vector<std::string>{"_", "A", "a", "aa", "B", "b"}));
}

TEST(ProgramFilePath, NamesTheRunningProgram)
{
    const std::string path = programFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(DataPathTest, AMemoListsEachFolderOnceWhileItLives)
{
    {
        const FolderListingMemo memo;
        EXPECT_EQ(resolveDataPath("sfx\\boom.wav"), "Sfx/Boom.WAV");
        // The file does not exist yet, so the given spelling stays, and the folder's listing is
        // now held by the memo.
        EXPECT_EQ(resolveDataPath("sfx\\late.wav"), "Sfx/late.wav");
        std::ofstream(root / "Sfx/Late.wav") << "x"; // no file comes while a memo lives
        EXPECT_EQ(resolveDataPath("sfx\\late.wav"), "Sfx/late.wav");
        EXPECT_EQ(resolveDataPath("sfx\\BOOM.wav"), "Sfx/Boom.WAV");
    }
    EXPECT_EQ(resolveDataPath("sfx\\late.wav"), "Sfx/Late.wav"); // listed afresh without one
}

TEST(EntryKind, ComesFromWhatThePathNamesWithLinksFollowed)
{
    namespace fs = std::filesystem;
    const fs::path root = freshTestFolder("entrykind");
    std::ofstream(root / "file") << "x";
    fs::create_directories(root / "folder");
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    fs::create_symlink("file", root / "to-file");
    fs::create_symlink("folder", root / "to-folder");
    // A link to nothing is classed like a missing name, since there is nothing at its end.
    fs::create_symlink("nowhere", root / "dangling");
    const struct
    {
        const char* name;
        os::EntryKind kind;
    } cases[] = {
        {"file", os::EntryKind::File},        {"folder", os::EntryKind::Folder},
        {"pipe", os::EntryKind::Other},       {"to-file", os::EntryKind::File},
        {"to-folder", os::EntryKind::Folder}, {"dangling", os::EntryKind::Other},
        {"missing", os::EntryKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::entryKind((root / c.name).string()), c.kind) << c.name;
    fs::remove_all(root);
}
