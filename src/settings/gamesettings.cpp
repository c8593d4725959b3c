/*
 * Turns the match options and the weapons' removed flags into a small tagged text and back, and
 * turns a typed preset name into a path for that text. The options live in the global
 * gameOptionRows and the flags behind the pointers of the caller's weapon list, so a reset or a
 * load writes straight into both. Saving formats the whole text first and then replaces the file;
 * loading reads the whole file first and then parses it, so a failed read touches no setting.
 * presetFilePath only checks the name and builds the path; the caller passes the result on to load
 * or save.
 */
#include "src/settings/gamesettings.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/os/files.h"
#include "platform/paths.h"
#include "platform/tagrecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A line per weapon of some tens of bytes; a few thousand weapons stay far below this, and a
// larger file is not a settings file.
constexpr long kMaxSettingsBytes = 4 * 1024 * 1024;

// A setting is stored as an index into its list, so the order here is part of the file format:
// moving a name changes what existing files mean.
constexpr const char* kTerrainNames[] = {"Hill", "Valley", "Cliff", "Flats", "Random"};
constexpr const char* kSizeNames[] = {"Small", "Medium", "Large"};
constexpr const char* kTurretNames[] = {"Absolute", "Relative to Tank"};
constexpr const char* kStrengthNames[] = {"None", "Low", "Medium", "High"};
constexpr const char* kChangeNames[] = {"Never", "Per Shot", "Per Volley", "Random"};

// Takes the array by reference so that N comes from the list itself; adding a name widens the
// accepted range without a second number to change.
template <size_t N> constexpr int32_t countOf(const char* const (&)[N])
{
    return int32_t(N);
}

// The flag of the first weapon of exactly that name (letter case counts), or null.
int32_t* removedFlagOf(const SettingsWeaponList& weapons, const char* name)
{
    for (const SettingsWeapon& weapon : weapons)
        if (strcmp(weapon.name, name) == 0)
            return weapon.removed;
    return nullptr;
}

bool isControl(char c)
{
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // pass for a control character.
    return (unsigned char)c < 0x20 || c == 0x7F;
}

// A typed name as the log may show it: a line end in it would forge a log line.
std::string printable(const char* name)
{
    std::string shown(name, strnlen(name, 80));
    std::replace_if(shown.begin(), shown.end(), isControl, '?');
    return shown;
}

// The file has no escape for a double quote: such a name would end its value early.
bool writableName(const char* name)
{
    return strchr(name, '"') == nullptr;
}

// A copy of the normalised path: the normaliser's buffer is overwritten by the next call.
std::string normalisedCopy(const char* path)
{
    return normalisePath(path);
}

} // namespace

// The position of a row counts as well as its key: kTurretOrientationRow indexes the fourth one
// directly.
GameOptionRow gameOptionRows[kGameOptionCount] = {
    {"terrainType", "      Terrain Type :", kTerrainNames, countOf(kTerrainNames), 0},
    {"explosionSize", "    Explosion Size :", kSizeNames, countOf(kSizeNames), 0},
    {"explosionKick", "    Explosion Kick :", kSizeNames, countOf(kSizeNames), 0},
    {"turretOrientation", "Turret Orientation :", kTurretNames, countOf(kTurretNames), 0},
    {"windSpeed", "        Wind Speed :", kStrengthNames, countOf(kStrengthNames), 0},
    {"windVariability", " Wind Variablility :", kStrengthNames, countOf(kStrengthNames), 0},
    {"windChange", "       Wind Change :", kChangeNames, countOf(kChangeNames), 0},
};

void resetGameSettings(const SettingsWeaponList& weapons)
{
    for (GameOptionRow& row : gameOptionRows)
        row.value = 0;
    for (const SettingsWeapon& weapon : weapons)
        *weapon.removed = 0;
}

std::string formatGameSettings(const SettingsWeaponList& weapons)
{
    std::string text = "<SETTINGS\n";
    for (const GameOptionRow& row : gameOptionRows)
        text += "  " + std::string(row.fileKey) + "=\"" + std::to_string(row.value) + "\"\n";
    text += "/>\n<WEAPON_LIST>\n";
    for (const SettingsWeapon& weapon : weapons)
    {
        // A weapon left out here has no record to be read back, so a later load leaves its flag as
        // it is.
        if (!writableName(weapon.name))
        {
            logMessage("weapon \"%s\" is left out of the settings file: its name holds a '\"'\n",
                       weapon.name);
            continue;
        }
        text += "  <WEAPON name=\"" + std::string(weapon.name) + "\" removed=\"" +
                std::to_string(*weapon.removed) + "\"/>\n";
    }
    text += "</WEAPON_LIST>\n";
    return text;
}

void readGameSettingsText(const char* text, const SettingsWeaponList& weapons)
{
    TagRecord record;
    const char* next = TagRecord::Parse(text, record);
    // Clamping keeps the value a usable index into valueNames: turretOrientation has two names, so
    // 7 becomes 1 and -3 becomes 0.
    for (GameOptionRow& row : gameOptionRows)
        row.value = std::clamp(TagRecord::GetInt(record, row.fileKey), 0, row.valueCount - 1);

    next = TagRecord::Parse(next, record); // the weapon list's opening element, whatever its name
    // The first record with another tag ends the list, normally the closing element. Names not in
    // the catalogue are skipped, and weapons the text does not name keep their flags.
    for (next = TagRecord::Parse(next, record); strcmp(record.tagName, "WEAPON") == 0;
         next = TagRecord::Parse(next, record))
        if (int32_t* removed = removedFlagOf(weapons, TagRecord::GetString(record, "name")))
            *removed = TagRecord::GetInt(record, "removed");

    // A match needs at least one weapon. The test for an empty list is separate because any_of is
    // false for it too, and front() needs an element.
    const bool anyAvailable = std::any_of(weapons.begin(), weapons.end(),
                                          [](const SettingsWeapon& w) { return *w.removed == 0; });
    if (!anyAvailable && !weapons.empty())
        *weapons.front().removed = 0;
}

void loadGameSettings(const char* path, const SettingsWeaponList& weapons)
{
    const std::string file = normalisedCopy(path);
    std::vector<char> text;
    switch (readWholeFile(file.c_str(), text, kMaxSettingsBytes, true))
    {
    case FileText::Missing:
        return;
    case FileText::Unreadable:
        logMessage("%s cannot be read; the game settings stay as they were\n", file.c_str());
        return;
    case FileText::Read:
        break;
    }
    readGameSettingsText(text.data(), weapons);
}

bool saveGameSettings(const char* path, const SettingsWeaponList& weapons)
{
    const std::string file = normalisedCopy(path);
    if (replaceFileContents(file.c_str(), formatGameSettings(weapons)))
        return true;
    logMessage("%s could not be written; the file stays as it was\n", file.c_str());
    return false;
}

bool presetFilePath(const char* name, std::string& path)
{
    // Cleared before any check so that each refusal leaves it empty. The name must therefore not
    // point into this string's own buffer.
    path.clear();
    const size_t length = name ? strlen(name) : 0;
    // The length is tested first, so name[0] is not read when the name is null. Refusing a leading
    // dot covers "." and ".." as well.
    const bool plain = length > 0 && length <= kMaxPresetNameBytes && name[0] != '.' &&
                       std::none_of(name, name + length,
                                    [](char c) { return c == '/' || c == '\\' || isControl(c); });
    if (!plain)
    {
        logMessage("settings name \"%s\" refused: it must be one plain file name\n",
                   printable(name ? name : "").c_str());
        return false;
    }
    std::string folder = userFilePath("settings");
    if (folder.empty() || !os::makeDirectory(folder))
    {
        logMessage("the settings folder cannot be made; \"%s\" refused\n", name);
        return false;
    }
    std::string full = folder + "/" + name;
    // The buffer size includes the terminating zero, so the longest path accepted is
    // kPathBufferSize - 1 bytes.
    if (full.size() >= size_t(kPathBufferSize))
    {
        logMessage("settings name \"%s\" refused: its path is too long\n", name);
        return false;
    }
    path = std::move(full);
    return true;
}
