// The weapon files of "weapdata": which are read and in what order, the pack list, the action
// registry that joins trigger commands to the sections they name, and loading and unloading
// everything the files define.
#pragma once
#include "platform/linkedlist.h"
#include "src/battle/partkinds.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

constexpr int kPackNameSize = 52;   // 51 characters and the terminator
constexpr int kActionNameSize = 52; // the name field of every section but "WEAPON:"
constexpr int kMaxWeaponFiles = 1024;
constexpr long kMaxWeaponFileBytes = 4L << 20; // a larger file is no weapon file of ours

struct WeaponPack
{
    char name[kPackNameSize];
    int32_t firstWeaponIndex;
    int32_t weaponCount;
};

// One pack per weapon file read, in reading order.
extern LinkedList<WeaponPack> weaponPacks;

// The packs the game knows by name and the weapon index their first weapon takes; a file that
// carries "WEAPON_INDEX:" needs no row.
struct PackIndexRow
{
    const char* packName;
    int32_t firstWeaponIndex;
};
// The first row whose name is exactly `packName`, or null.
const PackIndexRow* findPackIndexRow(const char* packName);

struct ActionRecord
{
    char name[kActionNameSize];
    void* definition; // the kind's own record (for "TRIGGER:" the trigger)
    PartKind kind;
};

// Names in byte order; a name entered twice keeps the later record. It holds anything only
// while loadWeapons runs.
using ActionRegistry = std::map<std::string, ActionRecord, std::less<>>;
extern ActionRegistry actionRegistry;

void registerAction(const char* name, void* definition, PartKind kind);
// The definition registered under `name`, with its kind written to `kind`; none (with `kind`
// untouched and a log line, except for the name "NONE") when no section has that name.
void* findAction(const char* name, PartKind& kind);

// A weapon file's name: from its first dot exactly ".wep" or ".weap", case included.
bool isWeaponFileName(std::string_view name);
// The regular files of "weapdata" that are weapon files: at most 1024 in listing order, then
// in byte order without repeats. Both computers of a network game choose the same files in the
// same order, whatever their file systems list.
std::vector<std::string> listWeaponFiles();

// Everything a previous load built is freed, then every weapon file is read and every trigger
// command joined to its action; the registry is empty again afterwards.
void loadWeapons();
// Frees the pack list, the catalogue, the registry and every kind's definitions.
void unloadWeapons();
// Reads one (scrambled) weapon file, "weapdata\name": its pack and its sections. A file that
// cannot be opened, is empty or is larger than a weapon file can be is skipped.
void parseWeaponFile(const char* path);
// The pack name of a weapon file's unscrambled text: the rest of its first line, read as the
// loader reads it, before it is cut to the pack list's field. `file` names it in log lines.
std::string readPackNameLine(const char* text, const char* file);
// The same for text already unscrambled (zero-terminated); `file` names it in log lines.
void parseWeaponText(const char* text, const char* file);
