/*
 * Loads weapon packs written on the spot and checks the catalogue that results: its order, lookups
 * by name and by position, key parsing, and icons shared through the image cache. The catalogue is
 * a linked list with a cursor that lookups move, so several checks look at the cursor as well as
 * at the result. The last test leaves weapons aside: it plugs recording functions into the part
 * table to see whom isAnythingActive asks, and in what order.
 */
#include "engine/image.h"
#include "tests/src/battle/weaponfixture.h"
#include "tests/support/imagefiles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace weaponfixture;

using WeaponCatalogueTest = WeaponFolderTest;

// Builds the text of one weapon section. The closing brace follows the keys directly, so a key
// line passed in must end with a newline.
std::string weaponSection(const char* name, const std::string& keys = "")
{
    return std::string("WEAPON: ") + name + "\n{\n" + keys + "}\n";
}

TEST_F(WeaponCatalogueTest, EqualIndicesKeepTheirReadingOrder)
{
    // The second line gives the number of weapons, and a WEAPON_INDEX line applies to the section
    // after it.
    writeWeaponFile("a.wep", "Pack\n4\nWEAPON_INDEX: 5\n" + weaponSection("Five first") +
                                 "WEAPON_INDEX: 2\n" + weaponSection("Two") + "WEAPON_INDEX: 5\n" +
                                 weaponSection("Five second") + "WEAPON_INDEX: 1\n" +
                                 weaponSection("One"));
    loadWeapons();
    EXPECT_EQ(catalogueNames(),
              (std::vector<std::string>{"One", "Two", "Five first", "Five second"}));
    EXPECT_EQ(weaponCount(), 4);

    // Any order of indices comes out sorted, equal ones in reading order.
    std::string text = "Pack\n9\n";
    for (int index : {3, 1, 3, 2, 1, 3, 0, 2, 1})
    {
        // The text grows with each section, so its length is a number that rises in reading order.
        // The first name is 3_7, as the header is 7 characters long.
        const std::string name = std::to_string(index) + "_" + std::to_string(text.size());
        text += "WEAPON_INDEX: " + std::to_string(index) + "\n" + weaponSection(name.c_str());
    }
    writeWeaponFile("a.wep", text);
    loadWeapons();
    std::vector<std::pair<int, size_t>> keys;
    // Dropping two characters removes the one-digit index and the underscore, which leaves the
    // reading-order number.
    for (auto* node = weaponCatalogue.head; node; node = node->next)
        keys.emplace_back(node->element.index,
                          std::stoul(std::string(node->element.name).substr(2)));
    ASSERT_EQ(keys.size(), 9u);
    // Pairs compare by index first and then by that number, so one check covers both the sorting
    // and the order among equal indices.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(WeaponCatalogueTest, EnabledLookupsSkipDisabledWeapons)
{
    writeWeaponFile("a.wep", "Pack\n4\n" + weaponSection("W0") + weaponSection("W1") +
                                 weaponSection("W2") + weaponSection("W3"));
    loadWeapons();
    findWeaponByName("W0")->disabled = 1;
    // Any value other than 0 disables, not just 1.
    findWeaponByName("W2")->disabled = 7;
    const struct
    {
        int n;
        const char* name; // null: none
    } cases[] = {{0, "W1"}, {1, "W3"}, {2, nullptr}, {-1, nullptr}};
    // Positions count enabled weapons from 0: with W0 and W2 off, 0 is W1 and 1 is W3. A position
    // past the end or below 0 finds nothing and leaves the cursor at the head.
    for (const auto& c : cases)
    {
        const WeaponInfo* weapon = enabledWeaponAt(c.n);
        if (!c.name)
        {
            EXPECT_EQ(weapon, nullptr) << c.n;
            EXPECT_EQ(weaponCatalogue.current, weaponCatalogue.head) << c.n;
            continue;
        }
        ASSERT_NE(weapon, nullptr) << c.n;
        EXPECT_STREQ(weapon->name, c.name);
        EXPECT_EQ(&weaponCatalogue.current->element, weapon); // the cursor rests on it
    }
    EXPECT_EQ(enabledWeaponCount(), 2);
    // W begins all four names, so this shows that a name has to match whole.
    EXPECT_EQ(findWeaponByName("W"), nullptr);
    EXPECT_EQ(weaponCatalogue.current, weaponCatalogue.head);
}

TEST_F(WeaponCatalogueTest, KeysOverrideThePresetAndTheLastOneWins)
{
    // Zap Beam has no keys and so shows its preset alone, while Dirt Clod gives one key twice.
    // Plain holds the awkward input: a number with a letter behind it, a comment after a value,
    // and an unknown key.
    writeWeaponFile("a.wep",
                    "Pack\n3\n" + weaponSection("Zap Beam") +
                        weaponSection("Dirt Clod", " LINE_OF_SIGHT: 1\n AIR_DIRT_COUNT: 2\n"
                                                   " AIR_DIRT_COUNT: 3\n") +
                        weaponSection("Plain", " COST: 250\n WEIGHT: -4\n"
                                               " DIRT_REMOVAL_RATING: 2.5x\n"
                                               " LINE_OF_SIGHT: 1\n"
                                               " TRIGGER: Plain Fire  // aim\n"
                                               " NOT_A_KEY: 9\n"));
    loadWeapons();
    const WeaponInfo* zap = findWeaponByName("Zap Beam");
    const WeaponInfo* clod = findWeaponByName("Dirt Clod");
    const WeaponInfo* plain = findWeaponByName("Plain");
    ASSERT_TRUE(zap && clod && plain);
    EXPECT_EQ(zap->lineOfSight, 1); // from the table
    EXPECT_EQ(clod->lineOfSight, 1);
    EXPECT_EQ(clod->airDirtCount, 3);
    EXPECT_EQ(plain->cost, 250);
    EXPECT_EQ(plain->weight, -4);
    // The number is read up to the x, and the rest is dropped.
    EXPECT_DOUBLE_EQ(plain->dirtRemovalRating, 2.5);
    EXPECT_EQ(plain->lineOfSight, 1);
    EXPECT_STREQ(plain->trigger, "Plain Fire");
    EXPECT_EQ(plain->icon, nullptr);
}

TEST_F(WeaponCatalogueTest, OneIconFileServesEveryWeaponThatNamesIt)
{
    testfiles::BmpLayout layout;
    layout.width = 2;
    layout.height = 2;
    layout.bitCount = 24;
    // BMP rows are padded to a multiple of 4 bytes: two pixels of 3 bytes take 6 and 2 more fill
    // the row, so two rows make 16.
    layout.rows = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    const testfiles::Bytes bmp = testfiles::makeBmp(layout);
    std::filesystem::create_directories(root / "weapdata/base");
    std::ofstream(root / "weapdata/base/icon.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    // An 8-bit icon comes through the palette its file holds: entry 1 is pure red.
    testfiles::BmpLayout indexed;
    indexed.width = 1;
    indexed.height = 1;
    indexed.bitCount = 8;
    indexed.colourCount = 2;
    // Palette entries are 4 bytes in the order blue, green, red, reserved, so 0, 0, 255, 0 is red.
    indexed.palette = {0, 0, 0, 0, 0, 0, 255, 0};
    indexed.rows = {1, 0, 0, 0};
    const testfiles::Bytes bmp8 = testfiles::makeBmp(indexed);
    std::ofstream(root / "weapdata/base/icon8.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp8.data()), std::streamsize(bmp8.size()));
    writeWeaponFile("a.wep", "Pack\n4\n" + weaponSection("A", " ICON: base/icon.bmp\n") +
                                 weaponSection("B", " ICON: base/icon.bmp\n") +
                                 weaponSection("C", " ICON: ../icon.bmp\n") +
                                 weaponSection("D", " ICON: base/icon8.bmp\n"));
    loadWeapons();
    const WeaponInfo* a = findWeaponByName("A");
    const WeaponInfo* b = findWeaponByName("B");
    const WeaponInfo* c = findWeaponByName("C");
    ASSERT_TRUE(a && b && c && a->icon && c->icon);
    EXPECT_EQ(a->icon->width, 2);
    EXPECT_EQ(a->icon->format.bitsPerPixel, 32); // converted to the screen's format
    EXPECT_EQ(b->icon, a->icon);                 // one path, one picture
    // Four weapons name three different paths, and the refused one keeps an entry of its own.
    EXPECT_EQ(imageCache.entries.Count(), 3);
    const Image* red = findWeaponByName("D")->icon;
    ASSERT_NE(red, nullptr);
    ASSERT_EQ(red->format.bitsPerPixel, 32);
    // Read as one 32-bit value, the pixel must be exactly red, with the top byte 0.
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(red->pixels), 0xFF0000u);
    for (auto* node = imageCache.entries.head; node; node = node->next)
        EXPECT_EQ(node->element.reformat, 1) << node->element.fileName;
    EXPECT_EQ(c->icon->pixels, nullptr); // outside the game folder: refused, an empty picture
    EXPECT_NE(logSince().find("leaves the game folder"), std::string::npos);
}

// The activity tests take no arguments and capture nothing, so they report and get their answers
// through these globals.
std::vector<PartKind> asked;
PartKind activeKind = PartKind::Unknown;
bool terrainFalling = false;

// A function without parameters cannot be told which row it serves, so the row is a template
// argument and each row gets its own function. It notes that it was asked and says yes only for
// the kind in activeKind.
template <int Row> bool noteActivityTest()
{
    asked.push_back(partKindTable[Row].kind);
    return activeKind == partKindTable[Row].kind;
}

// Expands to one assignment per row of the index sequence.
template <size_t... Rows> void plugActivityTests(std::index_sequence<Rows...>)
{
    ((partKindTable[Rows].anyActive = noteActivityTest<int(Rows)>), ...);
}

TEST_F(WeaponCatalogueTest, IsAnythingActiveAsksEveryTestInItsOrder)
{
    bool (*const tanksTest)() = tanksMovingTest; // the tank list's, kept for later tests
    EXPECT_EQ(isAnythingActive(), 0);            // no part plugged in, no tank

    asked.clear();
    // No row has the kind Unknown, so with this value every row's test answers no.
    activeKind = PartKind::Unknown;
    terrainFalling = false;
    plugActivityTests(std::make_index_sequence<kPartKindRowCount>());
    kindRow(PartKind::JumpJets)->anyActive = nullptr; // jump jets never hold a turn
    terrainFallingTest = []
    {
        // Unknown marks the terrain's place in the recorded order.
        asked.push_back(PartKind::Unknown);
        return terrainFalling;
    };

    EXPECT_EQ(isAnythingActive(), 0);
    // With nothing active the whole chain is asked, which shows the full order: terrain comes
    // after the tracers and before fog and lightning.
    EXPECT_EQ(asked,
              (std::vector<PartKind>{
                  PartKind::Bullet, PartKind::Cruiser, PartKind::DirtBall, PartKind::DirtSlinger,
                  PartKind::Explosion, PartKind::Fire, PartKind::MagicWall, PartKind::DirtMover,
                  PartKind::Shrapnel, PartKind::SuperBall, PartKind::Trigger, PartKind::Zapper,
                  PartKind::Tracer, PartKind::Unknown, PartKind::Fog, PartKind::Lightning}));

    asked.clear();
    terrainFalling = true; // only a falling dirt column is left
    EXPECT_EQ(isAnythingActive(), 1);
    // Asking stops at the first yes, so fog and lightning, which come after the terrain, are not
    // reached.
    EXPECT_EQ(asked.back(), PartKind::Unknown);

    terrainFalling = false;
    // Lightning is asked last of the kinds, so a yes from it counts only if the chain runs to its
    // end.
    activeKind = PartKind::Lightning;
    EXPECT_EQ(isAnythingActive(), 1);

    activeKind = PartKind::Unknown;
    tanksMovingTest = [] { return true; };
    EXPECT_EQ(isAnythingActive(), 1);
    tanksMovingTest = tanksTest;
}

} // namespace
