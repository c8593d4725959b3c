/*
 * Runs the weapon pack installer on real folders and checks its return value, result message, log
 * text and the exact contents of "weapdata" afterwards. A table drives most of it: each row builds
 * its packs, one loop installs them and compares, and then the ordinary weapon loader has to
 * accept what is there. Separate tests cover long names, several refusals, an unusable "weapdata",
 * a copy that fails halfway, leftovers of an interrupted run, and the single-file copy. The common
 * rule is that a refused pack leaves "weapdata" exactly as it was.
 */
#include "tests/src/screens/packfixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace packfixture;

// The listing when nothing was installed: only the file that SetUp writes.
const std::vector<std::string> kBase = {"base.wep"};
// Must be in the sorted order that weapdataNames returns, because the vectors are compared element
// by element.
const std::vector<std::string> kCinderfall = {
    "base.wep",       "cinderfall",          "cinderfall.emi",
    "cinderfall.wep", "cinderfall/boom.wav", "cinderfall/hiss.wav"};
// Only the folder's name. The name in a success message comes from the first line of the weapon
// file, which is why the equal base file row expects "Base Pack" from this same folder.
const char* kGood = "Cinderfall Pack Install Folder";
const char* kRefusedOne = "1 Expansion Pack Not Installed (see log.txt)";

struct InstallCase
{
    const char* label;
    // Runs on a freshly set up game folder, before the log position is taken, so whatever it logs
    // is not checked.
    std::function<void(PackFolderTest&)> setup;
    bool installed;
    std::string message;
    // Fragments that must each occur in the log text of the install. Other log lines are allowed,
    // so an empty list checks nothing.
    std::vector<std::string> logLines;
    // The complete sorted listing of "weapdata" afterwards; one stray file fails the row.
    std::vector<std::string> names;
};

// The table's lambdas are not members, so they can't reach the fixture's protected parts; this
// class makes the pack routine and the root public for them. Their casts down from PackFolderTest
// are valid because the loop passes the running test, which derives from this class.
class PackInstallerTest : public PackFolderTest
{
public:
    using PackFolderTest::makePack;
    fs::path folder() const { return root; }
};

// The default pack with its whole sound list replaced, so "boom.wav" and "hiss.wav" are gone
// unless passed in again.
PackLayout withSounds(std::vector<std::pair<std::string, std::string>> sounds)
{
    PackLayout layout;
    layout.sounds = std::move(sounds);
    return layout;
}

const std::vector<InstallCase>& installCases()
{
    static const std::vector<InstallCase> cases = {
        {"none", [](PackFolderTest&) {}, false, "", {}, kBase},
        {"good",
         [](PackFolderTest& t) { static_cast<PackInstallerTest&>(t).makePack(kGood); },
         true,
         "Cinderfall Pack Successfully Installed!",
         {},
         kCinderfall},
        {"the same next run",
         [](PackFolderTest& t)
         {
             static_cast<PackInstallerTest&>(t).makePack(kGood);
             // The first install happens here, so the checked call finds every file already in
             // place. It must return false and leave the message empty rather than report the pack
             // again.
             installWeaponPacks();
             packInstallMessage.clear();
         },
         false,
         "",
         {},
         kCinderfall},
        {"two packs",
         [](PackFolderTest& t)
         {
             auto& test = static_cast<PackInstallerTest&>(t);
             test.makePack(kGood);
             // The sounds keep their defaults, so both packs hold a "boom.wav" and a "hiss.wav".
             // They don't clash because each pack has its own sub-folder.
             PackLayout other;
             other.subFolder = "frost";
             other.weaponFile = "frost.wep";
             other.weaponText = "Frost\n1\n";
             other.emitterFile = "frost.emi";
             test.makePack("Frost Pack Install Folder", other);
         },
         true,
         "2 Expansion Packs Successfully Installed!",
         {},
         {"base.wep", "cinderfall", "cinderfall.emi", "cinderfall.wep", "cinderfall/boom.wav",
          "cinderfall/hiss.wav", "frost", "frost.emi", "frost.wep", "frost/boom.wav",
          "frost/hiss.wav"}},
        {"one pack in two folders",
         [](PackFolderTest& t)
         {
             auto& test = static_cast<PackInstallerTest&>(t);
             test.makePack(kGood);
             // The same files under a second folder name. The result must name one pack, not count
             // two.
             test.makePack("Cinderfall Pack Install Folder (copy)");
         },
         true,
         "Cinderfall Pack Successfully Installed!",
         {},
         kCinderfall},
        {"no sub-folder",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             // This also drops the sounds. The folder is passed over without a message, unlike the
             // rows that expect a refusal to be counted.
             layout.subFolder.clear();
             static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
         },
         false,
         "",
         {},
         kBase},
        {"weapon file listed first",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             // "a.wep" sorts before "zz", so the weapon file comes ahead of the sub-folder. The
             // outcome is the same as with no sub-folder at all: nothing installed and no refusal
             // counted.
             layout.subFolder = "zz";
             layout.weaponFile = "a.wep";
             static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
         },
         false,
         "",
         {},
         kBase},
        {"no emitter file",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             // The one part a pack may lack: it still installs, with a line in the log.
             layout.emitterFile.clear();
             static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
         },
         true,
         "Cinderfall Pack Successfully Installed!",
         {"has no emitter file; its other files are installed"},
         {"base.wep", "cinderfall", "cinderfall.wep", "cinderfall/boom.wav",
          "cinderfall/hiss.wav"}},
        {"no weapon file",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             layout.weaponFile.clear();
             static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
         },
         false,
         kRefusedOne,
         {"Expansion Cinderfall Pack Install Folder is not installed: it has no weapon file"},
         kBase},
        {"empty weapon file",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             // The file still exists but has zero bytes, so there is no first line to take a name
             // from.
             layout.weaponText.clear();
             static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
         },
         false,
         kRefusedOne,
         {"\"cinderfall.wep\" has no pack name"},
         kBase},
        {"a backslash in the install folder",
         [](PackFolderTest& t)
         { static_cast<PackInstallerTest&>(t).makePack("..\\..\\escape Pack Install Folder"); },
         false,
         kRefusedOne,
         {"Expansion ..\\..\\escape Pack Install Folder is not installed: its name holds"},
         kBase},
        {"a backslash in the sub-folder",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             // On a POSIX file system a backslash is an ordinary character, so this makes one
             // folder literally called "..\x", directly inside the pack's "weapdata".
             layout.subFolder = "..\\x";
             static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
         },
         false,
         kRefusedOne,
         {"the name \"..\\x\" holds a backslash or a control character"},
         kBase},
        {"a backslash in a sound",
         [](PackFolderTest& t)
         {
             static_cast<PackInstallerTest&>(t).makePack(
                 kGood, withSounds({{"sub\\..\\..\\vd.cfg", "overwritten"}}));
         },
         false,
         kRefusedOne,
         {"the name \"sub\\..\\..\\vd.cfg\" holds"},
         kBase},
        {"a backslash in the weapon file",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             layout.weaponFile = "a\\b.wep";
             static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
         },
         false,
         kRefusedOne,
         {"the name \"a\\b.wep\" holds"},
         kBase},
        {"a newline in a sound",
         [](PackFolderTest& t) {
             // The log is expected to show '?' in place of the newline, which keeps the name on a
             // single log line.
             static_cast<PackInstallerTest&>(t).makePack(kGood,
                                                         withSounds({{"new\nline.wav", "x"}}));
         },
         false,
         kRefusedOne,
         {"the name \"new?line.wav\" holds"},
         kBase},
        {"the weapon file a link to /dev/zero",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             // Keeps makePack from writing "cinderfall.wep", since creating the link would fail on
             // an existing name. Reading /dev/zero never reaches an end, so the installer has to
             // judge the entry before reading it.
             layout.weaponFile.clear();
             const fs::path data = static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
             fs::create_symlink("/dev/zero", data / "cinderfall.wep");
         },
         false,
         kRefusedOne,
         {"\"cinderfall.wep\" is a link or a special file"},
         kBase},
        {"the sub-folder a link to /",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             // Leaves the name "cinderfall" free for the link below. Following that link would
             // walk the whole file system.
             layout.subFolder.clear();
             const fs::path data = static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
             fs::create_directory_symlink("/", data / "cinderfall");
         },
         false,
         kRefusedOne,
         {"\"cinderfall\" is a link or a special file"},
         kBase},
        {"the install folder a link",
         [](PackFolderTest& t)
         {
             auto& test = static_cast<PackInstallerTest&>(t);
             // A complete pack under a name that is not an install folder's. Only the link carries
             // such a name, so the refusal is about the link and not about the contents.
             test.makePack("elsewhere");
             fs::create_directory_symlink(test.folder() / "elsewhere", test.folder() / kGood);
         },
         false,
         kRefusedOne,
         {"is not installed: it is not a folder"},
         kBase},
        {"a FIFO emitter file",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             layout.emitterFile.clear();
             const fs::path data = static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
             // Opening a FIFO for reading normally blocks until a writer appears, and none ever
             // does here. An installer that opened it before checking its type would hang the
             // test.
             ASSERT_EQ(mkfifo((data / "a.emi").c_str(), 0644), 0);
         },
         false,
         kRefusedOne,
         {"\"a.emi\" is a link or a special file"},
         kBase},
        {"a sparse 17 MiB sound",
         [](PackFolderTest& t)
         {
             const fs::path data = static_cast<PackInstallerTest&>(t).makePack(kGood);
             // Growing the file by its size alone keeps the row quick: 17 << 20 is 17825792 bytes,
             // over the limit of 16777216.
             fs::resize_file(data / "cinderfall" / "boom.wav", 17 << 20);
         },
         false,
         kRefusedOne,
         {"\"boom.wav\" is larger than 16 MiB"},
         kBase},
        {"1025 files",
         [](PackFolderTest& t)
         {
             std::vector<std::pair<std::string, std::string>> sounds;
             // 1023 sounds plus the weapon file and the emitter file make 1025, one more than
             // allowed.
             for (int i = 0; i < 1023; ++i)
                 sounds.emplace_back("s" + std::to_string(i) + ".wav", "");
             static_cast<PackInstallerTest&>(t).makePack(kGood, withSounds(sounds));
         },
         false,
         kRefusedOne,
         {"it holds more than 1024 files"},
         kBase},
        {"a collision with our base file",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             // "ash" sorts before "Base.wep" when case is ignored, so the sub-folder still comes
             // first. "cinderfall" would sort after it, as in the row where the weapon file is
             // listed first.
             layout.subFolder = "ash";
             layout.emitterFile = "ash.emi";
             // Differs from our "base.wep" only in case, and holds the default Cinderfall text, so
             // the contents differ too.
             layout.weaponFile = "Base.wep";
             static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
         },
         false,
         kRefusedOne,
         {"\"Base.wep\" would replace \"base.wep\" in weapdata"},
         kBase},
        {"an equal base file",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             layout.subFolder = "ash";
             layout.emitterFile = "ash.emi";
             layout.weaponFile = "BASE.wep";
             // The same text that SetUp puts in "base.wep". A name that matches apart from case is
             // accepted when the contents are equal, and the listing keeps our spelling with no
             // second file.
             layout.weaponText = "Base\n1\nWEAPON: Shell\n{\n}\n";
             static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
         },
         true,
         "Base Pack Successfully Installed!",
         {},
         {"ash", "ash.emi", "ash/boom.wav", "ash/hiss.wav", "base.wep"}},
        {"a truncated weapon file",
         [](PackFolderTest& t)
         {
             PackLayout layout;
             // The text stops in the middle of a key, and the second of the two declared weapons
             // never comes. The name line is whole, so the pack installs, and the loader at the
             // end of the loop has to get through the file.
             layout.weaponText = "Cinderfall\n2\nWEAPON: Ember\n{\n  SOUND_EFF";
             static_cast<PackInstallerTest&>(t).makePack(kGood, layout);
         },
         true,
         "Cinderfall Pack Successfully Installed!",
         {},
         kCinderfall},
    };
    return cases;
}

TEST_F(PackInstallerTest, InstallsWholePacksAndRefusesTheRestWithAReason)
{
    for (const InstallCase& row : installCases())
    {
        SCOPED_TRACE(row.label);
        // The framework has already called SetUp once, so each row first undoes that or the row
        // before it. The framework's own TearDown then matches the last SetUp.
        TearDown();
        SetUp();
        row.setup(*this);
        // Taken after the row's setup, so that lines from an install made there don't count for
        // this one.
        const size_t logFrom = logSince().size();
        EXPECT_EQ(installWeaponPacks(), row.installed);
        EXPECT_EQ(packInstallMessage, row.message);
        const std::string log = logSince().substr(logFrom);
        for (const std::string& line : row.logLines)
            EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
        EXPECT_EQ(weapdataNames(), row.names);
        // The installer's own list must be empty again on return, whether the pack was installed
        // or refused.
        EXPECT_EQ(installedPacks.head, nullptr);
        EXPECT_FALSE(fs::exists(root / "vd.cfg"));
        // The parent folder is not ours alone, so a "vd.cfg" there counts only if it holds the
        // text from the backslash row.
        EXPECT_FALSE(fs::exists(root.parent_path() / "vd.cfg") &&
                     readFile(root.parent_path() / "vd.cfg") == "overwritten");
        // Whatever was installed is byte for byte the pack's, and the loader takes it.
        const fs::path source = root / kGood / "weapdata";
        for (const std::string& name : row.names)
        {
            // Skips sub-folders, names that came from another pack, and rows that made no pack
            // under kGood.
            if (fs::is_regular_file(source / name) && name != "base.wep")
            {
                EXPECT_EQ(readFile(root / "weapdata" / name), readFile(source / name)) << name;
            }
        }
        // "base.wep" is in every row's listing, so the loader must always find at least one pack.
        loadWeapons();
        EXPECT_NE(weaponPacks.head, nullptr);
    }
}

TEST_F(PackInstallerTest, ALongPackNameIsCutTo999CharactersAndLogged)
{
    PackLayout layout;
    const std::string name(1200, 'n');
    layout.weaponText = name + "\n1\n";
    makePack(kGood, layout);
    EXPECT_TRUE(installWeaponPacks());
    // 1200 letters go in and 999 come back, followed by the usual ending, so the cut applies to
    // the name and not to the whole message.
    EXPECT_EQ(packInstallMessage, name.substr(0, 999) + " Pack Successfully Installed!");
    EXPECT_NE(logSince().find("cut to 999 characters"), std::string::npos);
}

TEST_F(PackInstallerTest, TwoRefusalsAreCountedInTheResultLine)
{
    PackLayout layout;
    // Both folders get the same layout and are refused for the same reason. The message must still
    // count each and use the plural.
    layout.weaponFile.clear();
    makePack(kGood, layout);
    makePack("Other Pack Install Folder", layout);
    EXPECT_FALSE(installWeaponPacks());
    EXPECT_EQ(packInstallMessage, "2 Expansion Packs Not Installed (see log.txt)");
}

TEST_F(PackInstallerTest, AGameFolderThatCannotTakeThePackLogsThatItsFolderCannotBeMade)
{
    // A file where "weapdata" should be: nothing can be made in it, even by root.
    makePack(kGood);
    fs::remove_all(root / "weapdata");
    std::ofstream(root / "weapdata") << "not a folder";
    EXPECT_FALSE(installWeaponPacks());
    EXPECT_EQ(packInstallMessage, kRefusedOne);
    // This line gives the pack's name from the weapon file, where the refusals in the table give
    // the install folder's name.
    EXPECT_NE(logSince().find("Expansion Cinderfall is not installed, but we can't make "
                              "weapdata/cinderfall \n"),
              std::string::npos);
    EXPECT_EQ(readFile(root / "weapdata"), "not a folder");
}

TEST_F(PackInstallerTest, ACopyFailingMidwayLeavesWeapdataAsItWasAndALaterRunInstalls)
{
    makePack(kGood, withSounds({{"boom.wav", std::string(300000, 'b')}}));
    // The file size limit below can't be raised again by an ordinary process, so it is set in a
    // child. The parent stays unlimited for the second install and sees the child's work on disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // By default this signal ends the process. Ignored, it lets the write past the limit fail
        // with an error that the installer can handle.
        signal(SIGXFSZ, SIG_IGN);
        // The sound has 300000 bytes, so its copy fails after about a third, while the small
        // weapon and emitter files fit.
        const rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Status 0 means the install returned false, as it should. _exit leaves without running
        // the test framework's exit code or flushing the parent's buffered output a second time.
        _exit(installWeaponPacks() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(weapdataNames(), kBase);
    EXPECT_TRUE(installWeaponPacks());
    EXPECT_EQ(weapdataNames(), (std::vector<std::string>{"base.wep", "cinderfall", "cinderfall.emi",
                                                         "cinderfall.wep", "cinderfall/boom.wav"}));
}

TEST_F(PackInstallerTest, WhatAnInterruptedInstallLeftIsRemovedAndOnlyThat)
{
    // The leftovers are one loose file and one folder with a file in it, told apart from others by
    // the start of their names. ".mine" also begins with a dot but must stay.
    std::ofstream(root / "weapdata" / ".packfile-abc123") << "half";
    fs::create_directories(root / "weapdata" / ".packstaging-0");
    std::ofstream(root / "weapdata" / ".packstaging-0" / "boom.wav") << "half";
    std::ofstream(root / "weapdata" / ".mine") << "kept";
    makePack(kGood);
    EXPECT_TRUE(installWeaponPacks());
    std::vector<std::string> expected = kCinderfall;
    // '.' sorts before 'b', so the front is the place that keeps the list in order.
    expected.insert(expected.begin(), ".mine");
    EXPECT_EQ(weapdataNames(), expected);
}

TEST_F(PackInstallerTest, CopyPackFileMakesAnIdenticalNewFileOrNone)
{
    std::string bytes(200000, '\0');
    // 7 is odd, so the low byte runs through all 256 values before repeating. A copy that stopped
    // at a zero byte or changed line ends would differ.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    std::ofstream(root / "source", std::ios::binary) << bytes;
    std::ofstream(root / "taken") << "mine";
    // Points at a good file, so the copy through it can fail only because it is a link.
    fs::create_symlink(root / "source", root / "link");
    // The names are relative while the checks below look under the root, so the test relies on the
    // root being the current folder. The 200000 byte source exceeds the limit of 1000 in its row,
    // and "taken" exists beforehand.
    const struct
    {
        const char* source;
        const char* destination;
        int64_t maxBytes;
        int result;
    } cases[] = {
        {"source", "copy", kMaxPackFileBytes, 0},   {"missing", "none1", kMaxPackFileBytes, -1},
        {"link", "none2", kMaxPackFileBytes, -1},   {"source", "none3", 1000, -1},
        {"source", "taken", kMaxPackFileBytes, -1},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.destination);
        EXPECT_EQ(copyPackFile(row.source, row.destination, row.maxBytes), row.result);
    }
    EXPECT_EQ(readFile(root / "copy"), bytes);
    EXPECT_EQ(readFile(root / "taken"), "mine");
    for (const char* none : {"none1", "none2", "none3"})
        EXPECT_FALSE(fs::exists(root / none)) << none;
}

} // namespace
