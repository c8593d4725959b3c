// Our weapon packs in the built game folder, with the art, fonts and palette the game loads:
// every file they name is there in the form its part reads, every colour and emitter they name
// exists, and their names keep the rules the settings files and the shop rely on.
#include "engine/emitters.h"
#include "engine/image.h"
#include "engine/imagecache.h"
#include "engine/soundcache.h"
#include "src/battle/weaponcatalogue.h"
#include "src/battle/weaponfiles.h"
#include "src/settings/gamesettings.h"
#include "tests/src/screens/screen_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

// One key line of a section of our plain sources: the section keyword, its name, the key and the
// words after it.
struct KeyLine
{
    // The keyword and the key keep their closing colon, so they are compared as "ICON:" or
    // "FIRE:". The section is the rest of its heading line, spaces included, because a name may be
    // several words.
    std::string keyword, section, key;
    std::vector<std::string> words;
};

// Reads the sources themselves and not the loaded catalogue, so a test can compare the two. Lines
// whose first word does not end in a colon, such as the LOOP and IF lines of a trigger, are
// dropped here; the trigger test reads the packs again for that reason.
std::vector<KeyLine> ourKeyLines()
{
    std::vector<KeyLine> lines;
    for (const char* pack : {"base.wep", "earth.wep", "shots.wep"})
    {
        std::istringstream text(readFile(std::string(VARDUNE_SOURCE_DIR "/data/weapons/") + pack));
        std::string keyword, section;
        for (std::string line; std::getline(text, line);)
        {
            std::istringstream words(line);
            std::string first;
            if (!(words >> first) || first.back() != ':')
                continue;
            // Indentation alone tells a key from a section heading. The line holds at least one
            // word by now, so its first character exists.
            if (line[0] != ' ')
            {
                keyword = first;
                std::getline(words >> std::ws, section);
                continue;
            }
            KeyLine key{keyword, section, first, {}};
            // DONE closes a list and is not a value: "DRAW_ANIM: a.png b.png DONE" gives two
            // words.
            for (std::string word; words >> word && word != "DONE";)
                key.words.push_back(word);
            lines.push_back(key);
        }
    }
    return lines;
}

bool oneOf(const std::string& key, std::initializer_list<const char*> keys)
{
    for (const char* k : keys)
        if (key == k)
            return true;
    return false;
}

std::string weapdataFile(const std::string& name)
{
    return (gameFolder() / "weapdata" / name).string();
}

// The PNG header fields and the size of its PLTE chunk, read straight from the file.
struct PngHeader
{
    // No PNG has colour type -1, so a file without an IHDR chunk cannot pass for grey, which is
    // type 0.
    int bitDepth = 0, colourType = -1;
    // A palette entry takes three bytes, so a PLTE chunk of 768 bytes counts as 256 entries. It
    // stays 0 when the file has no such chunk.
    long paletteEntries = 0;
};

// PNG stores its numbers with the highest byte first: 00 00 01 00 is 256. Each byte goes through
// uint8_t because a plain char above 0x7F may be negative and would fill the upper bits. The
// caller makes sure that four bytes are there.
uint32_t bigEndian(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

PngHeader pngHeader(const std::string& path)
{
    const std::string bytes = readFile(path);
    PngHeader header;
    // The chunks start after the eight-byte signature. Each has a length, a type, its data and a
    // checksum, and the loop goes on while a length and a type still fit.
    for (size_t at = 8; at + 8 <= bytes.size();)
    {
        const uint32_t length = bigEndian(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        // The IHDR data begins 8 bytes into the chunk with width and height, four bytes each,
        // which puts the bit depth at 16 and the colour type at 17.
        if (type == "IHDR" && at + 18 <= bytes.size())
        {
            header.bitDepth = uint8_t(bytes[at + 16]);
            header.colourType = uint8_t(bytes[at + 17]);
        }
        else if (type == "PLTE")
            header.paletteEntries = long(length / 3);
        // The length covers the data alone; the 12 are the length, type and checksum fields. An
        // IHDR with 13 bytes of data takes the walk from 8 to 33.
        at += 12 + size_t(length);
    }
    return header;
}

// Each test gets the palette and the weapon catalogue loaded as the game has them, next to the key
// lines of the sources they were built from.
class WeaponContentTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // A failed assertion here leaves SetUp before the weapons load and keeps the test body
        // from running, but TearDown still runs.
        ASSERT_EQ(loadScreenPalette(), 1);
        loadWeapons();
    }
    void TearDown() override
    {
        // Goes back through SetUp in reverse: weapons and emitters first, then the caches, and the
        // base fixture last.
        unloadWeapons();
        freeEmitters();
        imageCache.Destroy();
        soundCache.Destroy();
        ScreenFixture::TearDown();
    }

    const std::vector<KeyLine> lines = ourKeyLines();
};

TEST_F(WeaponContentTest, EveryFileNamedIsThereInTheFormItsPartReads)
{
    // Filled in a pass of its own, since BLIT_MODE: may stand below the image line it governs. The
    // keyword is part of the map's key so that two kinds of section with the same name do not
    // share a mode.
    std::map<std::string, std::string> blitModes; // section -> BLIT_MODE:
    for (const KeyLine& line : lines)
        if (line.key == "BLIT_MODE:" && !line.words.empty())
            blitModes[line.keyword + line.section] = line.words[0];
    // These counts guard against an empty pass: if the parser found no lines, the loop would check
    // nothing and still succeed.
    int icons = 0, stamped = 0, palettes = 0, sounds = 0;
    for (const KeyLine& line : lines)
    {
        SCOPED_TRACE(line.keyword + " " + line.section + " " + line.key);
        if (line.key == "ICON:")
        {
            ++icons;
            const std::string bytes = readFile(weapdataFile(line.words.at(0)));
            // The last field read below is two bytes at offset 28, so 30 bytes must be there
            // before any of them is looked at.
            ASSERT_GE(bytes.size(), 30u) << line.words[0];
            EXPECT_EQ(bytes.substr(0, 2), "BM");
            // BMP stores its numbers with the lowest byte first, the opposite of PNG: 14 00 00 00
            // in hex is 20.
            const auto field = [&](size_t at, size_t size)
            {
                uint32_t value = 0;
                for (size_t i = 0; i < size; ++i)
                    value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
                return value;
            };
            EXPECT_EQ(field(18, 4), 20u); // width
            // A bitmap stored from the top down has a negative height, which reads here as a huge
            // unsigned number and fails.
            EXPECT_EQ(field(22, 4), 20u); // height
            EXPECT_EQ(field(28, 2), 24u); // bits
        }
        else if (oneOf(line.key,
                       {"SOUND_EFFECT:", "BOUNCE_SOUND_EFFECT:", "DROPRISE_SOUND_EFFECT:"}))
        {
            // NONE stands for no sound and names no file, so it is passed over before the count.
            if (line.words.at(0) == "NONE")
                continue;
            ++sounds;
            EXPECT_EQ(readFile(weapdataFile(line.words[0])).substr(0, 4), "RIFF") << line.words[0];
        }
        else if (oneOf(line.key, {"DRAW_ANIM:", "BULLET_PLASMA_ANIM:", "PALETTE_IMAGE:",
                                  "PALETTE_MASK_IMAGE:"}))
        {
            const auto mode = blitModes.find(line.keyword + line.section);
            // Picks the images that are read as intensities and not as colours: plasma frames in
            // any section, those of FIRE: and FOG: sections, and those of a superball whose blit
            // mode is given and is not SCREEN. A superball without a mode is held to the RGBA
            // form.
            const bool stamps = line.key == "BULLET_PLASMA_ANIM:" || line.keyword == "FIRE:" ||
                                line.keyword == "FOG:" ||
                                (line.keyword == "SUPERBALL:" && mode != blitModes.end() &&
                                 mode->second != "SCREEN");
            // True when the key starts with PALETTE. It is tested before stamps below, so a
            // palette image in a FIRE: section is held to the palette form.
            const bool palette = line.key.rfind("PALETTE", 0) == 0;
            // With an empty list the loop below would check nothing and pass.
            ASSERT_FALSE(line.words.empty());
            for (const std::string& name : line.words)
            {
                SCOPED_TRACE(name);
                const PngHeader header = pngHeader(weapdataFile(name));
                EXPECT_EQ(header.bitDepth, 8);
                if (palette)
                {
                    ++palettes;
                    EXPECT_EQ(header.colourType, 3);
                    // PNG allows a shorter palette, so the colour type alone does not prove that
                    // there are 256 entries.
                    EXPECT_EQ(header.paletteEntries, 256);
                }
                else if (stamps)
                {
                    ++stamped;
                    ASSERT_EQ(header.colourType, 0); // grey: one intensity a pixel
                    Image frame;
                    uint8_t ignored[1024];
                    ASSERT_EQ(frame.LoadPNG(weapdataFile(name).c_str(), ignored), 1);
                    // One byte has to be one pixel for the scan below, which steps by the pitch
                    // because a row in memory may be longer than the picture is wide.
                    ASSERT_EQ(frame.format.bitsPerPixel, 8);
                    int brightest = 0;
                    for (int32_t y = 0; y < frame.height; ++y)
                        for (int32_t x = 0; x < frame.width; ++x)
                            brightest = std::max<int>(brightest, frame.pixels[y * frame.pitch + x]);
                    // The brightest pixel of each frame must lie from 17 to 32. A frame at 16
                    // keeps to the upper limit but fails the next check.
                    EXPECT_LE(brightest, 32);
                    EXPECT_GT(brightest, 16); // a frame that shows
                    frame.Destroy();
                }
                else
                    EXPECT_EQ(header.colourType, 6); // RGBA: its alpha becomes the mask
            }
        }
    }
    // Ties the sources to the loaded catalogue: one weapon without an icon line, or one that did
    // not load, makes the numbers differ.
    EXPECT_EQ(icons, weaponCount());
    EXPECT_GT(stamped, 0);
    EXPECT_GT(palettes, 0);
    EXPECT_GT(sounds, 0);
}

TEST_F(WeaponContentTest, EveryColourAndEmitterNamedExists)
{
    ASSERT_EQ(loadEmitterFile("default.emi"), 1);
    // Copies the names out of the loaded list, so each key line needs just one lookup.
    std::set<std::string> emitters;
    for (auto* node = emitterDefs.head; node; node = node->next)
        emitters.insert(node->element.name);
    for (const KeyLine& line : lines)
    {
        SCOPED_TRACE(line.keyword + " " + line.section + " " + line.key);
        if (line.key == "DRAW_COLOR:" || line.key == "ERASE_COLOR:")
        {
            const int entry = std::atoi(line.words.at(0).c_str());
            // The range is asserted because the entry indexes the palette on the next lines.
            ASSERT_GE(entry, 0);
            ASSERT_LT(entry, 256);
            // An entry takes four bytes, so entry 10 starts at byte 40. The first three decide
            // whether it is black; a black entry counts as a colour that is not there.
            const uint8_t* rgb = &currentPalette[4 * entry];
            EXPECT_TRUE(rgb[0] || rgb[1] || rgb[2]) << "entry " << entry << " is black";
        }
        else if (line.key.find("EMITTER_NAME:") != std::string::npos)
        {
            // Bullets and cruisers read NONE as no emitter; a zapper looks it up as it stands.
            if (line.words.at(0) == "NONE" && line.keyword != "ZAPPER:")
                continue;
            // A zapper that names NONE comes this far, so it passes only if an emitter of that
            // very name is loaded.
            EXPECT_TRUE(emitters.count(line.words[0])) << line.words[0];
        }
    }
}

// Across the set the whole trigger language is used, so that every word of it is played.
TEST_F(WeaponContentTest, TheTriggersUseTheWholeLanguage)
{
    // Every word inside a trigger goes into the first set, keys with their colon. The other two
    // hold the names of the triggers and the names the commands give, which are compared at the
    // end.
    std::set<std::string> words, triggers, commands;
    bool delayed = false, accumulator = false;
    for (const char* pack : {"base.wep", "earth.wep", "shots.wep"})
    {
        std::istringstream text(readFile(std::string(VARDUNE_SOURCE_DIR "/data/weapons/") + pack));
        bool inTrigger = false;
        for (std::string line; std::getline(text, line);)
        {
            std::istringstream lineWords(line);
            std::vector<std::string> all;
            for (std::string word; lineWords >> word;)
                all.push_back(word);
            if (all.empty())
                continue;
            // Any unindented heading ends the trigger before it, and only TRIGGER: opens a new
            // one.
            if (line[0] != ' ' && all[0].back() == ':')
            {
                inTrigger = all[0] == "TRIGGER:";
                if (inTrigger && all.size() > 1)
                    triggers.insert(all[1]);
                continue;
            }
            if (!inTrigger)
                continue;
            words.insert(all.begin(), all.end());
            // A delay of 0 does not count as using the key.
            if (all[0] == "TIMEDELAY:" && all.size() > 1 && std::atoi(all[1].c_str()) > 0)
                delayed = true;
            if (all[0] == "COMMAND:" && all.size() > 1)
                commands.insert(all[1]);
            // An expression key whose value is neither infix nor postfix.
            if (all.size() > 1 && all[0].back() == ':' && all[0] != "COMMAND:" &&
                all[0] != "TYPE:" && all[0] != "SOUND_EFFECT:" && all[0] != "TIMEDELAY:" &&
                all[1] != "INFIX" && all[1] != "RPN")
                accumulator = true;
        }
    }
    // The set holds whole words, so LOOP_COUNT does not stand in for LOOP.
    for (const char* word :
         {"LOOP",       "ENDLOOP",       "LOOP_COUNT", "IF",      "ELSE",        "ENDIF",
          "INFIX",      "RPN",           "RND",        "SET",     "RESET",       "MATCH",
          "CTANK_X",    "CTANK_Y",       "STANK_X",    "STANK_Y", "CTANK_HORIZ", "COS",
          "PILEDRIVER", "SOUND_EFFECT:", "FOG:",       "AX:"})
        EXPECT_TRUE(words.count(word)) << word;
    EXPECT_TRUE(delayed);
    EXPECT_TRUE(accumulator);
    // Compared after all three packs are read, since a command may name a trigger that comes later
    // or in another pack.
    bool nested = false;
    for (const std::string& command : commands)
        nested = nested || triggers.count(command);
    EXPECT_TRUE(nested) << "no command starts a trigger of its own";
}

TEST_F(WeaponContentTest, NamesAreUniquePlainAndFitTheShop)
{
    std::set<std::string> names;
    for (auto* node = weaponCatalogue.head; node; node = node->next)
    {
        const std::string name = node->element.name;
        SCOPED_TRACE(name);
        // The insertion reports false for a name already in the set, which is how a duplicate
        // shows.
        EXPECT_TRUE(names.insert(name).second);
        EXPECT_LE(name.size(), 49u);
        // A quote fails here, among others: the settings files put the name between quotes, and a
        // weapon with one in its name is left out of them.
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789 -"),
                  std::string::npos);
        // This limits the drawn width, so a name of wide letters can fail well below 49
        // characters.
        EXPECT_LE(treb11Font.TextWidth(name.c_str()), 105);
        // An empty name gets through the checks above; this one asks for a name that takes up
        // room.
        EXPECT_GT(treb11Font.TextWidth(name.c_str()), 0);
    }
}

TEST_F(WeaponContentTest, EveryPresetRowNamesOneOfOursAndTheCatalogueShowsIt)
{
    ASSERT_FALSE(weaponPresetTable().empty());
    for (const WeaponPreset& preset : weaponPresetTable())
    {
        SCOPED_TRACE(preset.name);
        EXPECT_TRUE(preset.lineOfSight != 0 || preset.airDirtCount != 0); // else no row
        const WeaponInfo* weapon = findWeaponByName(preset.name);
        // Asserted because the pointer is read next; the first name without a weapon ends the
        // test.
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->lineOfSight, preset.lineOfSight);
        EXPECT_EQ(weapon->airDirtCount, preset.airDirtCount);
    }
    // Our files leave both keys out: the table alone sets them.
    for (const KeyLine& line : lines)
        EXPECT_FALSE(line.key == "LINE_OF_SIGHT:" || line.key == "AIR_DIRT_COUNT:") << line.section;
}

TEST_F(WeaponContentTest, ALocalSettingsFileKeepsEverySecondWeaponRemoved)
{
    // The list points at the catalogue's own flags, so what is written through it is what saving,
    // resetting and loading work on.
    const SettingsWeaponList weapons = catalogueSettingsWeapons();
    ASSERT_GE(weapons.size(), 30u);
    // Gives 0, 1, 0, 1 and so on. The first weapon stays available, so the rule that keeps one
    // weapon when a file removes them all does not come into play.
    for (size_t i = 0; i < weapons.size(); ++i)
        *weapons[i].removed = int32_t(i % 2);
    const std::string path = userFilePath("local.cfg");
    ASSERT_TRUE(saveGameSettings(path.c_str(), weapons));
    const std::string text = readFile(path);
    // Clears the flags, so the ones found after loading can only come from the file.
    resetGameSettings(weapons);
    for (const auto& weapon : weapons)
    {
        EXPECT_EQ(*weapon.removed, 0);
        EXPECT_NE(text.find(weapon.name), std::string::npos) << weapon.name;
    }
    loadGameSettings(path.c_str(), weapons);
    for (size_t i = 0; i < weapons.size(); ++i)
        EXPECT_EQ(*weapons[i].removed, int32_t(i % 2)) << weapons[i].name;
}

} // namespace
