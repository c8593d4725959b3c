/*
 * Checks how the game options and the weapons' removed flags are reset, saved, loaded and clamped,
 * and which names are accepted for preset files. The options sit in the global gameOptionRows,
 * shared by the tests, while the flags are reached through pointers into records that each test
 * owns. The fixture gives four weapons and resets both before each test. A test then sets values,
 * saves them or writes a file by hand, loads it and compares the options and flags as whole
 * arrays.
 */
#include "src/settings/gamesettings.h"

#include "platform/paths.h"
#include "tests/src/settings/user_folder_fixture.h"

#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <string>

namespace {

// Weapons with their removed flags, standing in for the catalogue's records.
struct Weapons
{
    // A deque does not move its elements when one is added at the end, so names and flags already
    // handed out by list() stay where they are. A vector could move them.
    std::deque<std::pair<std::string, int32_t>> records;

    void add(const std::string& name, int32_t removed = 0) { records.emplace_back(name, removed); }
    // The entries point into the records, so the list must not outlive them. A weapon added later
    // is not in an earlier list, which is why the tests ask for a new one at each call.
    SettingsWeaponList list()
    {
        SettingsWeaponList list;
        // Bound by reference: with a copy, the pointers would refer to the loop's own variable.
        for (auto& [name, removed] : records)
            list.push_back({name.c_str(), &removed});
        return list;
    }
    std::vector<int32_t> flags() const
    {
        std::vector<int32_t> flags;
        for (const auto& record : records)
            flags.push_back(record.second);
        return flags;
    }
};

std::array<int32_t, kGameOptionCount> optionValues()
{
    std::array<int32_t, kGameOptionCount> values;
    for (int i = 0; i < kGameOptionCount; ++i)
        values[i] = gameOptionRows[i].value;
    return values;
}

// Writes the values as given, without clamping, in the order of the rows: terrain type first, wind
// change last.
void setOptions(const std::array<int32_t, kGameOptionCount>& values)
{
    for (int i = 0; i < kGameOptionCount; ++i)
        gameOptionRows[i].value = values[i];
}

class GameSettingsTest : public UserFolderTest
{
protected:
    void SetUp() override
    {
        UserFolderTest::SetUp();
        for (const char* name : {"Missile", "Big Shot", "Dirt Ball", "Roller"})
            weapons.add(name);
        // Clears the options too, which are global and may hold values from the test before.
        resetGameSettings(weapons.list());
    }
    // As the game names its files: the user folder exists once its path is asked for.
    std::string path(const char* name) { return userFilePath(name); }

    Weapons weapons;
};

TEST(GameOptionRows, CaptionsAndValueNamesInTheirOrder)
{
    // Pins the order that the arrays of seven values in the tests below depend on. The captions
    // are padded on the left to twenty characters, so their colons line up.
    const struct
    {
        const char* key;
        const char* caption;
        std::vector<std::string> names;
    } rows[] = {
        {"terrainType", "      Terrain Type :", {"Hill", "Valley", "Cliff", "Flats", "Random"}},
        {"explosionSize", "    Explosion Size :", {"Small", "Medium", "Large"}},
        {"explosionKick", "    Explosion Kick :", {"Small", "Medium", "Large"}},
        {"turretOrientation", "Turret Orientation :", {"Absolute", "Relative to Tank"}},
        {"windSpeed", "        Wind Speed :", {"None", "Low", "Medium", "High"}},
        {"windVariability", " Wind Variablility :", {"None", "Low", "Medium", "High"}},
        {"windChange", "       Wind Change :", {"Never", "Per Shot", "Per Volley", "Random"}},
    };
    for (int i = 0; i < kGameOptionCount; ++i)
    {
        const GameOptionRow& row = gameOptionRows[i];
        EXPECT_STREQ(row.fileKey, rows[i].key);
        EXPECT_STREQ(row.caption, rows[i].caption);
        // Asserted before the names are indexed. The count also sets the highest value a file can
        // give: five terrain names allow 0 to 4.
        ASSERT_EQ(row.valueCount, int32_t(rows[i].names.size())) << rows[i].key;
        for (int v = 0; v < row.valueCount; ++v)
            EXPECT_EQ(row.valueNames[v], rows[i].names[v]) << rows[i].key;
    }
}

TEST_F(GameSettingsTest, NoFileLeavesTheResetSettings)
{
    // The highest value of each row, so a reset that misses one shows.
    setOptions({4, 2, 2, 1, 3, 3, 3});
    weapons.records[1].second = 1;
    resetGameSettings(weapons.list());
    loadGameSettings(path("local.cfg").c_str(), weapons.list());
    EXPECT_EQ(optionValues(), (std::array<int32_t, kGameOptionCount>{}));
    EXPECT_EQ(weapons.flags(), (std::vector<int32_t>{0, 0, 0, 0}));
    // Loading creates no file here, unlike vd.cfg, which is written with the defaults when it is
    // missing.
    EXPECT_FALSE(std::filesystem::exists(user / "local.cfg"));
}

TEST_F(GameSettingsTest, OptionsAreClampedToTheirRows)
{
    // A value is brought into the range of its own row: terrainType 9 becomes 4, explosionKick 7
    // becomes 2, turretOrientation 2 becomes 1, and negative values become 0.
    const struct
    {
        const char* text;
        std::array<int32_t, kGameOptionCount> values;
    } cases[] = {
        {"<SETTINGS terrainType=\"9\" windChange=\"-1\"/>", {4, 0, 0, 0, 0, 0, 0}},
        {"<SETTINGS terrainType=\"3\" explosionSize=\"2\" explosionKick=\"7\" "
         "turretOrientation=\"2\" windSpeed=\"3\" windVariability=\"-8\" windChange=\"2\"/>",
         {3, 2, 2, 1, 3, 0, 2}},
        {"<SETTINGS\r\n  explosionSize=\"1\"\r\n  windSpeed=\"2\"\r\n/>\r\n",
         {0, 1, 0, 0, 2, 0, 0}},
        {"<SETTINGS/>", {0, 0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        // Every option starts at 1, so a 0 afterwards shows that a key missing from the text sets
        // its option to zero.
        setOptions({1, 1, 1, 1, 1, 1, 1});
        readGameSettingsText(c.text, weapons.list());
        EXPECT_EQ(optionValues(), c.values) << c.text;
    }
}

TEST_F(GameSettingsTest, WeaponsMatchByTheirExactNamesOnly)
{
    weapons.add("Missile"); // a second record of the same name: the first one is meant
    // The first three lines match nothing: one differs in case, one has a space at the end and one
    // names no weapon. They are passed over and reading goes on. The 3 is stored as read, not
    // turned into 1.
    writeUserFile("preset", "<SETTINGS/>\n<WEAPON_LIST>\n"
                            "  <WEAPON name=\"missile\" removed=\"1\"/>\n"
                            "  <WEAPON name=\"Big Shot \" removed=\"1\"/>\n"
                            "  <WEAPON name=\"Nowhere\" removed=\"1\"/>\n"
                            "  <WEAPON name=\"Missile\" removed=\"3\"/>\n"
                            "  <WEAPON name=\"Roller\"/>\n"
                            "</WEAPON_LIST>\n");
    // Roller starts out removed, so the 0 expected for it shows that a line without a removed
    // value clears the flag.
    weapons.records[3].second = 1;
    loadGameSettings(path("preset").c_str(), weapons.list());
    EXPECT_EQ(weapons.flags(), (std::vector<int32_t>{3, 0, 0, 0, 0}));
}

TEST_F(GameSettingsTest, AListEndsAtTheFirstElementOfAnotherName)
{
    // The name of the list element does not matter, but OTHER ends the list, so the Roller behind
    // it is not read and keeps its 0.
    writeUserFile("preset", "<SETTINGS/><ANY_LIST><WEAPON name=\"Missile\" removed=\"1\"/>"
                            "<OTHER/><WEAPON name=\"Roller\" removed=\"1\"/>");
    loadGameSettings(path("preset").c_str(), weapons.list());
    EXPECT_EQ(weapons.flags(), (std::vector<int32_t>{1, 0, 0, 0}));
}

TEST_F(GameSettingsTest, AFileThatRemovesEveryWeaponKeepsTheFirstAvailable)
{
    writeUserFile("preset", "<SETTINGS/>\n<WEAPON_LIST>\n"
                            "  <WEAPON name=\"Missile\" removed=\"1\"/>\n"
                            "  <WEAPON name=\"Big Shot\" removed=\"1\"/>\n"
                            "  <WEAPON name=\"Dirt Ball\" removed=\"1\"/>\n"
                            "  <WEAPON name=\"Roller\" removed=\"1\"/>\n"
                            "</WEAPON_LIST>\n");
    // The file sets all four flags and the first is then cleared, so at least one weapon is left
    // to play with.
    loadGameSettings(path("preset").c_str(), weapons.list());
    EXPECT_EQ(weapons.flags(), (std::vector<int32_t>{0, 1, 1, 1}));

    // The same file with no weapons at all: the call just has to return.
    Weapons none;
    loadGameSettings(path("preset").c_str(), none.list()); // no catalogue: nothing to keep
}

TEST_F(GameSettingsTest, APresetOfFortyWeaponsLeavesTheTenAddedSinceAsTheyWere)
{
    Weapons pack;
    // Weapons 0, 3, 6 and so on up to 39 are saved as removed.
    for (int i = 0; i < 40; ++i)
        pack.add("Weapon " + std::to_string(i), i % 3 == 0);
    ASSERT_TRUE(saveGameSettings(path("preset").c_str(), pack.list()));

    // A value the file does not hold, so a flag that loading misses would still be 7.
    for (auto& record : pack.records)
        record.second = 7;
    // These ten join after the save, so the preset does not name them.
    for (int i = 40; i < 50; ++i)
        pack.add("Weapon " + std::to_string(i), i % 2);
    loadGameSettings(path("preset").c_str(), pack.list());
    // Weapon 39 reads back as 1 from the file. Weapon 42 keeps its own 0, though the rule for the
    // saved ones would give it 1.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(pack.records[i].second, i < 40 ? int32_t(i % 3 == 0) : int32_t(i % 2)) << i;
}

TEST_F(GameSettingsTest, AnEmptyFileSetsEveryOptionToZeroAndKeepsTheFlags)
{
    writeUserFile("local.cfg", "");
    setOptions({2, 1, 1, 1, 1, 1, 1});
    // No weapon is named in an empty file, so this flag has to stay.
    weapons.records[2].second = 1;
    loadGameSettings(path("local.cfg").c_str(), weapons.list());
    EXPECT_EQ(optionValues(), (std::array<int32_t, kGameOptionCount>{}));
    EXPECT_EQ(weapons.flags(), (std::vector<int32_t>{0, 0, 1, 0}));
}

TEST_F(GameSettingsTest, SavedSettingsReadBackInTheFileForm)
{
    setOptions({4, 1, 2, 1, 3, 2, 3});
    weapons.records[1].second = 1;
    weapons.records[3].second = 5; // the integer read is kept as it was
    ASSERT_TRUE(saveGameSettings(path("local.cfg").c_str(), weapons.list()));
    // The whole text is compared: the options in row order, then the weapons in the order of the
    // list.
    EXPECT_EQ(readFile(user / "local.cfg"), "<SETTINGS\n"
                                            "  terrainType=\"4\"\n"
                                            "  explosionSize=\"1\"\n"
                                            "  explosionKick=\"2\"\n"
                                            "  turretOrientation=\"1\"\n"
                                            "  windSpeed=\"3\"\n"
                                            "  windVariability=\"2\"\n"
                                            "  windChange=\"3\"\n"
                                            "/>\n"
                                            "<WEAPON_LIST>\n"
                                            "  <WEAPON name=\"Missile\" removed=\"0\"/>\n"
                                            "  <WEAPON name=\"Big Shot\" removed=\"1\"/>\n"
                                            "  <WEAPON name=\"Dirt Ball\" removed=\"0\"/>\n"
                                            "  <WEAPON name=\"Roller\" removed=\"5\"/>\n"
                                            "</WEAPON_LIST>\n");

    resetGameSettings(weapons.list());
    // Either separator names the file.
    std::string windowsPath = path("local.cfg");
    // Replaces the last separator alone, the one before the file name.
    windowsPath.replace(windowsPath.rfind('/'), 1, "\\");
    loadGameSettings(windowsPath.c_str(), weapons.list());
    EXPECT_EQ(optionValues(), (std::array<int32_t, kGameOptionCount>{4, 1, 2, 1, 3, 2, 3}));
    EXPECT_EQ(weapons.flags(), (std::vector<int32_t>{0, 1, 0, 5}));
}

// A quote in a weapon's name would end its value early and put the rest of the file out of
// step; that weapon is left out and keeps its flag, like any the file does not name.
TEST_F(GameSettingsTest, AWeaponNamedWithAQuoteIsLeftOutAndTheFileStillReads)
{
    Weapons quoted;
    quoted.add("Alpha", 1);
    quoted.add("The \"Big\" One", 1);
    quoted.add("Gamma", 1);
    quoted.add("Delta", 0);
    // Leaving a weapon out does not make the save fail; the log tells of it.
    ASSERT_TRUE(saveGameSettings(path("preset").c_str(), quoted.list()));
    EXPECT_EQ(readFile(user / "preset").find("Big"), std::string::npos);
    EXPECT_NE(log().find("weapon \"The \"Big\" One\" is left out"), std::string::npos) << log();

    // With all four flags at 0, a 1 after loading must come from the file. The weapon with the
    // quotes was saved while at 1 and stays 0, and Gamma, which follows it, still gets its 1.
    quoted.records[0].second = 0;
    quoted.records[1].second = 0;
    quoted.records[2].second = 0;
    loadGameSettings(path("preset").c_str(), quoted.list());
    EXPECT_EQ(quoted.flags(), (std::vector<int32_t>{1, 0, 1, 0}));
}

TEST_F(GameSettingsTest, AWriteThatCannotHappenKeepsWhatIsThere)
{
    // A folder in the file's place makes the write fail, and it must still be there afterwards.
    blockWithFolder("network.cfg");
    EXPECT_FALSE(saveGameSettings(path("network.cfg").c_str(), weapons.list()));
    EXPECT_TRUE(blockedFolderIntact("network.cfg"));
    EXPECT_NE(log().find("network.cfg could not be written"), std::string::npos) << log();
}

TEST_F(GameSettingsTest, APresetNameIsOnePlainFileName)
{
    // A name may have up to 64 characters. Separators, a leading dot and control characters are
    // refused, which also rules out "." and "..".
    const struct
    {
        std::string name;
        bool accepted;
    } cases[] = {
        {"std", true},
        {"My settings 2", true},
        {std::string(64, 'a'), true},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {".hidden", false},
        {".", false},
        {"..", false},
        {"", false},
        {std::string(65, 'a'), false},
        {"x\ny", false},
        {"tab\there", false},
    };
    for (const auto& c : cases)
    {
        // Starts with some text, so the test can tell that a refusal empties the path and does not
        // just leave it alone.
        std::string path = "untouched";
        EXPECT_EQ(presetFilePath(c.name.c_str(), path), c.accepted) << c.name;
        if (c.accepted)
            EXPECT_EQ(path, (user / "settings" / c.name).string());
        else
            EXPECT_EQ(path, "") << c.name;
    }
    // No step of the test makes this folder; it comes from asking for an accepted name.
    EXPECT_TRUE(std::filesystem::is_directory(user / "settings"));
    // The newline is logged as a question mark, which keeps the entry on one line.
    EXPECT_NE(log().find("settings name \"x?y\" refused"), std::string::npos) << log();
    std::string none;
    EXPECT_FALSE(presetFilePath(nullptr, none));
}

TEST_F(GameSettingsTest, PresetsAreSavedAndLoadedInTheSettingsFolderOnly)
{
    std::string preset;
    ASSERT_TRUE(presetFilePath("std", preset));
    setOptions({1, 2, 0, 0, 0, 0, 0});
    ASSERT_TRUE(saveGameSettings(preset.c_str(), weapons.list()));
    EXPECT_TRUE(std::filesystem::is_regular_file(user / "settings" / "std"));

    std::string refused = "x";
    // Seen from the settings folder this name would lead to vd.cfg in the user folder; the listing
    // below shows that no such file appears.
    EXPECT_FALSE(presetFilePath("../vd.cfg", refused));
    std::vector<std::string> files;
    // Walks from the root above the user folder, so a file written beside that folder would be
    // found too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        files.push_back(std::filesystem::relative(entry.path(), root).string());
    // A directory is listed in no fixed order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{"Vardune Plenar", "Vardune Plenar/log.txt",
                                        "Vardune Plenar/settings", "Vardune Plenar/settings/std"}));
}

TEST_F(GameSettingsTest, NoPresetPathWhenTheSettingsFolderCannotBeMade)
{
    // A plain file under the folder's name keeps the folder from being made. It belongs to the
    // player, so it must come through unchanged.
    writeUserFile("settings", "a file of the player's");
    std::string path;
    EXPECT_FALSE(presetFilePath("std", path));
    EXPECT_EQ(path, "");
    EXPECT_EQ(readFile(user / "settings"), "a file of the player's");
}

} // namespace
