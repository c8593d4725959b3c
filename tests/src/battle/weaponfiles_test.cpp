/*
 * Writes scrambled weapon files into a temporary folder, loads them and compares the pack list,
 * the weapon catalogue, the recorded sections and the log with what each text should give.
 * loadWeapons() reads the folder below the working directory, so the fixture changes into its own
 * folder first; one test hands its text straight to parseWeaponText() instead. The lists are
 * globals that the tests walk through their node links, and a further load replaces the catalogue
 * of the one before, so a test can load several texts in turn. The last test loads the packs that
 * the build produced.
 */
#include "engine/image.h"
#include "tests/src/battle/weaponfixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace weaponfixture;
namespace fs = std::filesystem;

// The names come in list order, which is the order in which the files were loaded, not the order
// of weapon indices.
std::vector<std::string> packNames()
{
    std::vector<std::string> names;
    for (auto* node = weaponPacks.head; node; node = node->next)
        names.push_back(node->element.name);
    return names;
}

// Call it after a load that gave at least one pack, since it reads through the tail node.
const WeaponPack& lastPack()
{
    return weaponPacks.tail->element;
}

// The text from the first dot to the end must be exactly ".wep" or ".weap", in lower case.
// "a.b.wep" fails because its ending is taken as ".b.wep", while ".wep" passes with nothing before
// the dot.
TEST(WeaponFileName, OnlyTheExactEndingFromTheFirstDotCounts)
{
    const struct
    {
        const char* name;
        bool taken;
    } cases[] = {
        {"a.weap", true},   {"b.wep", true},     {"c.wep.bak", false}, {"d.WEP", false},
        {"a.b.wep", false}, {"x.Wep", false},    {"wep", false},       {".wep", true},
        {"e.weap.", false}, {"f.weapon", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWeaponFileName(c.name), c.taken) << c.name;
}

using WeaponFilesTest = WeaponFolderTest;

// Byte order puts capitals before small letters, so "B.wep" comes ahead of "a.weap". The pack
// names repeat the file names, which shows that loading follows the same order as the listing.
TEST_F(WeaponFilesTest, ReadsOnlyRegularWeaponFilesInByteOrder)
{
    for (const char* name : {"b.wep", "a.weap", "c.wep.bak", "d.WEP", "a.b.wep", "B.wep"})
        writeWeaponFile(name, std::string(name) + "\n1\n");
    // A folder whose name has the right ending must still be left out, as it is not a regular
    // file.
    fs::create_directories(root / "weapdata" / "e.wep");
    EXPECT_EQ(listWeaponFiles(), (std::vector<std::string>{"B.wep", "a.weap", "b.wep"}));

    loadWeapons();
    EXPECT_EQ(packNames(), (std::vector<std::string>{"B.wep", "a.weap", "b.wep"}));
}

TEST_F(WeaponFilesTest, AtMost1024FilesAreTakenInListingOrder)
{
    // Six files more than the limit are made, f0000 to f1029. The zero padding makes byte order
    // equal to number order, so the cut must fall after f1023.
    for (int n = 0; n < kMaxWeaponFiles + 6; ++n)
    {
        char name[16];
        std::snprintf(name, sizeof name, "f%04d.wep", n);
        // The files are listed but not loaded here, so their content need not be scrambled.
        std::ofstream(root / "weapdata" / name) << "x";
    }
    const std::vector<std::string> names = listWeaponFiles();
    ASSERT_EQ(names.size(), size_t(kMaxWeaponFiles));
    EXPECT_EQ(names.front(), "f0000.wep");
    EXPECT_EQ(names.back(), "f1023.wep");
}

TEST_F(WeaponFilesTest, AMissingFolderOrAnEmptyFileGivesNoPack)
{
    fs::remove_all(root / "weapdata");
    loadWeapons();
    EXPECT_EQ(weaponPacks.head, nullptr);

    // The folder has to exist again before a file can be written into it; this time the file is
    // found but holds no text to make a pack from.
    fs::create_directories(root / "weapdata");
    writeWeaponFile("empty.wep", "");
    loadWeapons();
    EXPECT_EQ(weaponPacks.head, nullptr);
}

// In the first case the version is too new: the pack stays in the list with a marked name and a
// count of 0, "Before" stays in the catalogue, and "After" is not read. A version that is not a
// number, such as "soon", does not count as newer and the file loads in full.
TEST_F(WeaponFilesTest, ANewerVersionMarksThePackAndStopsTheFile)
{
    const struct
    {
        const char* version;
        const char* packName;
        int count;
        std::vector<std::string> weapons;
    } cases[] = {
        {"1.7", "Sky (v1.7 or higher required)", 0, {"Before"}},
        {"1.6", "Sky", 12, {"Before", "After"}},
        {"soon", "Sky", 12, {"Before", "After"}},
    };
    // The same file is overwritten for each case, and the expected names hold just that case's
    // weapons, so this also checks that nothing is left from the previous load.
    for (const auto& c : cases)
    {
        writeWeaponFile("sky.wep", std::string("Sky\n12\nWEAPON: Before\n{\n}\nVERSION: ") +
                                       c.version + "\nWEAPON: After\n{\n}\n");
        loadWeapons();
        EXPECT_EQ(lastPack().name, std::string(c.packName)) << c.version;
        EXPECT_EQ(lastPack().weaponCount, c.count) << c.version;
        EXPECT_EQ(catalogueNames(), c.weapons) << c.version;
    }
}

// The 45 letters and the 26 characters of the mark make 71, and 51 are kept. The name therefore
// ends in the middle of the mark, after " (v2.0".
TEST_F(WeaponFilesTest, AMarkedPackNameIsCutToItsField)
{
    const std::string name(45, 'p');
    writeWeaponFile("long.wep", name + "\n3\nVERSION: 2.0\n");
    loadWeapons();
    EXPECT_EQ(lastPack().name, (name + " (v2.0 or higher required)").substr(0, 51));
}

// An index line numbers the weapons after it upwards: 200, 201, 202. Without one, a pack name
// known to the table gives the start, here 100, and an unknown name gives 0. A number too large
// for 32 bits becomes INT32_MAX, and the weapon after it keeps that value instead of wrapping to a
// negative one.
TEST_F(WeaponFilesTest, WeaponIndicesRunFromTheIndexLineOrThePackTable)
{
    writeWeaponFile("a.wep", "Mine\n3\nWEAPON_INDEX: 200\nWEAPON: A\n{\n}\nWEAPON: B\n{\n}\n"
                             "WEAPON: C\n{\n}\n");
    writeWeaponFile("b.wep", "Vardune Dirt Pack\n1\nWEAPON: D\n{\n}\n");
    writeWeaponFile("c.wep", "Unknown Pack\n1\nWEAPON: E\n{\n}\n");
    writeWeaponFile("d.wep", "Huge\n1\nWEAPON_INDEX: 99999999999\nWEAPON: F\n{\n}\n"
                             "WEAPON: G\n{\n}\n");
    loadWeapons();
    std::vector<std::pair<std::string, int>> indices;
    for (auto* node = weaponCatalogue.head; node; node = node->next)
        indices.emplace_back(node->element.name, node->element.index);
    // The catalogue is sorted by index and not by file: E from the third file comes first. F and G
    // share an index and keep their order in the file.
    EXPECT_EQ(indices, (std::vector<std::pair<std::string, int>>{{"E", 0},
                                                                 {"D", 100},
                                                                 {"A", 200},
                                                                 {"B", 201},
                                                                 {"C", 202},
                                                                 {"F", INT32_MAX},
                                                                 {"G", INT32_MAX}}));
    weaponPacks.current = weaponPacks.head;
    // The pack list stays in file order, so the head is a.wep although its indices are higher than
    // those of the next two packs.
    EXPECT_EQ(weaponPacks.head->element.firstWeaponIndex, 200);
    EXPECT_EQ(weaponPacks.head->next->element.firstWeaponIndex, 100);
    EXPECT_EQ(weaponPacks.tail->element.firstWeaponIndex, INT32_MAX);
}

// "Boom" is defined below the trigger that names it, so commands can be resolved only after the
// sections have been read. Two sections carry that name and the later one, the fog, wins. The
// stray words between the sections, one line with a brace in it, must not disturb what follows.
TEST_F(WeaponFilesTest, SectionsReachTheirKindsAndCommandsResolveToTheLaterName)
{
    writeWeaponFile("a.wep", "Pack\n1\n"
                             "TRIGGER: Fire\n{\n TIMEDELAY: 0\n COMMAND: Boom\n"
                             " TIMEDELAY: 0\n COMMAND: NONE\n TIMEDELAY: 0\n COMMAND: Nowhere\n}\n"
                             "EXPLOSION: Boom\n{\n RADIUS: 5\n}\n"
                             "PAUSE\nUNKNOWN_WORD: whatever } here\n"
                             "FOG: Boom\n}\n");
    loadWeapons();
    // The pointers lead into the fixture's deque, whose elements stay in place while more are
    // added, so they can be compared with the resolved definitions.
    const RecordedSection* trigger = findRecorded("TRIGGER:", "Fire");
    const RecordedSection* fog = findRecorded("FOG:", "Boom");
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(findRecorded("EXPLOSION:", "Boom"), nullptr);
    ASSERT_NE(fog, nullptr);
    EXPECT_TRUE(fog->keys.empty()); // "}" opened it: an empty section
    ASSERT_EQ(trigger->resolved.size(), 3u);
    EXPECT_EQ(trigger->resolved[0].definition, fog);
    EXPECT_EQ(trigger->resolved[0].kind, PartKind::Fog);
    // "NONE" and an unknown name both resolve to null; the log checks below tell them apart, since
    // just the unknown one is an error.
    EXPECT_EQ(trigger->resolved[1].definition, nullptr);
    EXPECT_EQ(trigger->resolved[2].definition, nullptr);
    EXPECT_EQ(trigger->resolved[2].kind, PartKind::Unknown);
    // The registry serves the resolving step alone and is empty once loading ends; the results
    // already copied into the trigger remain.
    EXPECT_TRUE(actionRegistry.empty());

    const std::string log = logSince();
    EXPECT_NE(log.find("ERROR: Unable to register action Nowhere in triggers:1905\n"),
              std::string::npos);
    EXPECT_EQ(log.find("action NONE"), std::string::npos);
}

// The whole block is skipped, so the "WEAPON: Inside" line within it must not become a weapon.
// BULLET: occurs twice in the file but is named once in the message.
TEST_F(WeaponFilesTest, AKindWithoutAReaderSkipsItsBlockWithOneLinePerFile)
{
    // The fixture has already put its recorders into these rows, so they are cleared here, before
    // loading; its teardown restores the saved table.
    partKindTable[1].parse = nullptr; // BULLET:
    partKindTable[2].parse = nullptr; // EXPLOSION:
    writeWeaponFile("a.wep", "Pack\n1\nBULLET: One\n{\n WEAPON: Inside\n}\n"
                             "EXPLOSION: Two\n{\n}\nBULLET: Three\n{\n}\nWEAPON: After\n{\n}\n");
    loadWeapons();
    EXPECT_EQ(catalogueNames(), (std::vector<std::string>{"After"}));
    EXPECT_TRUE(recorded.empty());
    const std::string log = logSince();
    const std::string line = "weapdata/a.wep: no reader yet for the sections BULLET: EXPLOSION:; "
                             "they register nothing\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // The first and the last match being the same place proves that the line was logged once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

// If the reader looked for the missing value on the next line, it would take the closing brace as
// the description and the block would run on into "WEAPON: Next". The second block shows that
// spaces after a value are dropped.
TEST_F(WeaponFilesTest, AnEmptyValueStaysEmptyAndTheNextSectionSurvives)
{
    writeWeaponFile("a.wep", "Pack\n1\nWEAPON: Quiet\n{\n DESCRIPTION:\n}\n"
                             "WEAPON: Next\n{\n DESCRIPTION: Loud   \n}\n");
    loadWeapons();
    EXPECT_EQ(catalogueNames(), (std::vector<std::string>{"Quiet", "Next"}));
    EXPECT_STREQ(findWeaponByName("Quiet")->description, "");
    EXPECT_STREQ(findWeaponByName("Next")->description, "Loud");
    EXPECT_NE(logSince().find("weapdata/a.wep:5: DESCRIPTION: has no value\n"), std::string::npos)
        << logSince();
}

TEST_F(WeaponFilesTest, AFileLogsItsFirstFaultsOnly)
{
    std::string text = "Pack\n1\nWEAPON: Noisy\n{\n";
    for (int i = 0; i < 1000; ++i)
        text += " DESCRIPTION:\n";
    writeWeaponFile("a.wep", text + "}\n");
    loadWeapons();
    const std::string log = logSince();
    size_t lines = 0;
    // Each logged fault contains the file's path once, so counting the path counts the lines.
    for (size_t at = log.find("weapdata/a.wep"); at != std::string::npos;
         at = log.find("weapdata/a.wep", at + 1))
        ++lines;
    // The extra line is the closing message that the rest are not logged. Reaching the limit stops
    // the logging, not the loading: the weapon is still there.
    EXPECT_EQ(lines, size_t(kMaxLoggedFaults) + 1) << log;
    EXPECT_NE(log.find("weapdata/a.wep: more faults than these; the rest are not logged\n"),
              std::string::npos);
    EXPECT_EQ(catalogueNames(), (std::vector<std::string>{"Noisy"}));
}

// The names have 80 characters and the description 300, longer than their fields. Each field has
// its own limit: 49 for a weapon's name, 63 for its trigger, 257 for its description and 51 for a
// section's name.
TEST_F(WeaponFilesTest, LongNamesAreCutToTheirFields)
{
    const std::string longName(80, 'n');
    writeWeaponFile("a.wep", "Pack\n1\nWEAPON: " + longName + "\n{\n TRIGGER: " + longName +
                                 "\n DESCRIPTION: " + std::string(300, 'd') +
                                 "\n}\nEXPLOSION: " + longName + "\n{\n}\n");
    loadWeapons();
    ASSERT_NE(weaponCatalogue.head, nullptr);
    const WeaponInfo& weapon = weaponCatalogue.head->element;
    EXPECT_EQ(std::string(weapon.name), longName.substr(0, 49));
    EXPECT_EQ(std::string(weapon.trigger), longName.substr(0, 63));
    EXPECT_EQ(std::string(weapon.description), std::string(257, 'd'));
    EXPECT_NE(findRecorded("EXPLOSION:", longName.substr(0, 51)), nullptr);
    EXPECT_NE(logSince().find("is cut to its 49 characters"), std::string::npos);
}

TEST_F(WeaponFilesTest, AFileLargerThanAWeaponFileIsSkipped)
{
    // The six bytes of the two heading lines take the file just over the limit. The small file
    // sorted after it must still load.
    writeWeaponFile("big.wep", "Big\n1\n" + std::string(size_t(kMaxWeaponFileBytes), ' '));
    writeWeaponFile("small.wep", "Small\n1\n");
    loadWeapons();
    EXPECT_EQ(packNames(), (std::vector<std::string>{"Small"}));
    EXPECT_NE(logSince().find("big.wep"), std::string::npos);
}

// The cuts fall inside words, numbers, blocks and the heading, from the empty text up to the whole
// one. The loop has no expectations of its own: it passes when parsing and unloading come through
// each cut.
TEST_F(WeaponFilesTest, ATruncatedFileLoadsAtEveryLength)
{
    const std::string whole =
        "Pack\n2\nVERSION: 1.5\nWEAPON_INDEX: 7\nWEAPON: Shell\n{\n"
        " DESCRIPTION: A shell.\n ICON: none.bmp\n COST: 10\n"
        " DIRT_REMOVAL_RATING: 1.5\n TRIGGER: Go\n}\n"
        "TRIGGER: Go\n{\n TIMEDELAY: 0\n COMMAND: Boom\n"
        " SOUND_EFFECT: boom.wav\n}\nEXPLOSION: Boom\n{\n RADIUS: 3\n}\nDONE\n";
    for (size_t length = 0; length <= whole.size(); ++length)
    {
        parseWeaponText(whole.substr(0, length).c_str(), "cut.wep");
        // parseWeaponText() is called without loadWeapons(), so the test itself clears the lists;
        // otherwise the last check would find a "Shell" for many of the cuts.
        unloadWeapons();
    }
    parseWeaponText(whole.c_str(), "cut.wep");
    EXPECT_EQ(catalogueNames(), (std::vector<std::string>{"Shell"}));
}

TEST_F(WeaponFilesTest, DoneEndsTheStatements)
{
    writeWeaponFile("a.wep", "Pack\n1\nWEAPON: One\n{\n}\nDONE\nWEAPON: Two\n{\n}\n");
    loadWeapons();
    EXPECT_EQ(catalogueNames(), (std::vector<std::string>{"One"}));
}

} // namespace

namespace {

using BuiltPackTest = weaponfixture::WeaponFolderTest;

// The pack the build made from our plain sources: stored scrambled, read back whole.
TEST_F(BuiltPackTest, LoadsFromTheGameFolderInIndexOrderWithIconsAndSound)
{
    const std::string plain =
        readFile(std::filesystem::path(VARDUNE_SOURCE_DIR) / "data/weapons/base.wep");
    std::string stored = readFile(gameFolder() / "weapdata/base.wep");
    ASSERT_FALSE(plain.empty());
    EXPECT_NE(stored, plain);
    // Descrambling works in place and keeps the length, so the buffer can then be compared with
    // the source byte for byte.
    descrambleFile(reinterpret_cast<uint8_t*>(stored.data()), int32_t(stored.size()));
    EXPECT_EQ(stored, plain);

    // Sound has to run before the load, or the sound files named in the packs would not be loaded
    // and the sample index checked at the end would be missing.
    startSound();
    std::filesystem::current_path(gameFolder());
    loadWeapons();

    // Three packs in file-name order, each counting its own weapons, numbered from its index.
    const struct
    {
        const char* name;
        int32_t firstIndex;
    } packs[] = {
        {"Vardune Base Pack", 0}, {"Vardune Earth Pack", 100}, {"Vardune Shots Pack", 200}};
    auto* pack = weaponPacks.head;
    for (const auto& expected : packs)
    {
        ASSERT_NE(pack, nullptr);
        EXPECT_STREQ(pack->element.name, expected.name);
        EXPECT_EQ(pack->element.firstWeaponIndex, expected.firstIndex);
        // Each pack owns the hundred indices from its first one, so the second pack's weapons are
        // those from 100 to 199. Each comparison adds 1 or 0.
        int32_t inPack = 0;
        for (auto* node = weaponCatalogue.head; node; node = node->next)
            inPack += node->element.index >= expected.firstIndex &&
                      node->element.index < expected.firstIndex + 100;
        EXPECT_EQ(pack->element.weaponCount, inPack) << expected.name;
        pack = pack->next;
    }
    EXPECT_EQ(pack, nullptr);
    EXPECT_EQ(weaponfixture::catalogueNames().front(), "Shell");
    // Starting at -1 lets index 0 pass. Demanding a strict rise checks the sorting and rules out
    // duplicate indices at once.
    int32_t previousIndex = -1;
    for (auto* node = weaponCatalogue.head; node; node = node->next)
    {
        const WeaponInfo& weapon = node->element;
        EXPECT_GT(weapon.index, previousIndex) << weapon.name;
        previousIndex = weapon.index;
        ASSERT_NE(weapon.icon, nullptr) << weapon.name;
        EXPECT_EQ(weapon.icon->width, 20) << weapon.name;
        EXPECT_EQ(weapon.icon->format.bitsPerPixel, 32) << weapon.name;
        // A weapon is linked to its trigger by name alone, so a misspelt name in the pack data
        // would show up here.
        EXPECT_NE(weapon.trigger[0], '\0') << weapon.name;
        EXPECT_NE(weaponfixture::findRecorded("TRIGGER:", weapon.trigger), nullptr)
            << weapon.trigger;
    }
    EXPECT_EQ(findWeaponByName("Zap Beam")->lineOfSight, 1);

    const weaponfixture::RecordedSection* fire =
        weaponfixture::findRecorded("TRIGGER:", "ShellFire");
    ASSERT_NE(fire, nullptr);
    ASSERT_EQ(fire->sounds.size(), 1u);
    EXPECT_EQ(fire->sounds[0].on, 1);
    EXPECT_GE(fire->sounds[0].sampleIndex, 0);
    EXPECT_EQ(logSince().find("Unable to register action"), std::string::npos) << logSince();
}

} // namespace
