// The rules of a match the players may change before it: seven game options and, for every
// weapon, whether it is removed from play; the settings files ("local.cfg", "network.cfg" and
// the presets in the user folder's "settings") that keep them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kGameOptionCount = 7;
constexpr size_t kMaxPresetNameBytes = 64;

struct GameOptionRow
{
    const char* fileKey;
    const char* caption; // right-aligned to 20 characters, ending in " :"
    const char* const* valueNames;
    int32_t valueCount;
    int32_t value; // an index into valueNames
};

// Terrain type, explosion size and kick, turret orientation, wind speed, variability and
// change, in the order of the file, the settings panel and the network set-up.
extern GameOptionRow gameOptionRows[kGameOptionCount];
// Its value 1 turns the barrel with the tank's body.
constexpr int32_t kTurretOrientationRow = 3;

// One weapon as the settings see it: its name and its removed flag, which lives in the
// weapon's catalogue record. The file stores the flag's integer as read; any value but 0
// means removed.
struct SettingsWeapon
{
    const char* name;
    int32_t* removed;
};
using SettingsWeaponList = std::vector<SettingsWeapon>; // in catalogue order

// Every option 0 and every weapon available.
void resetGameSettings(const SettingsWeaponList& weapons);
// Reads a settings file (a full path, either separator) into the options and the flags of
// the weapons it names by their exact names. A file that is missing or cannot be read
// changes nothing; an empty one sets every option to 0. When no weapon is left available,
// the first one is.
void loadGameSettings(const char* path, const SettingsWeaponList& weapons);
// Writes the options and every weapon's flag to the path, replacing the file. False (logged)
// when it could not be written; the old file then stays as it was.
bool saveGameSettings(const char* path, const SettingsWeaponList& weapons);

// The file's text, and the reading of such a text (the file's bytes and a terminating 0).
std::string formatGameSettings(const SettingsWeaponList& weapons);
void readGameSettingsText(const char* text, const SettingsWeaponList& weapons);

// The path of preset `name` in the user folder's "settings", which is created. A name must be
// one plain file name: no '/' or '\\', not "." or "..", no leading '.', no control
// characters, 1 to 64 bytes. Any other name is refused with a log line: false, `path` empty.
bool presetFilePath(const char* name, std::string& path);
