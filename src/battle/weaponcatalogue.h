// The weapon catalogue: one record per "WEAPON:" section of the loaded files, in weapon-index
// order, with the lookups the screens, the shop and the computer player use, and the test that
// tells whether anything of a shot is still running.
#pragma once
#include "platform/linkedlist.h"
#include "src/settings/gamesettings.h"

#include <cstdint>
#include <span>

class BlockReader;
struct Image;

constexpr int kWeaponNameSize = 50; // 49 characters and the terminator
constexpr int kWeaponDescriptionSize = 258;
constexpr int kWeaponTriggerSize = 64;

struct WeaponInfo
{
    int32_t index; // the sort key
    char name[kWeaponNameSize];
    char description[kWeaponDescriptionSize];
    Image* icon; // the image cache's; none without "ICON:"
    int32_t cost;
    char trigger[kWeaponTriggerSize]; // launched when the weapon is fired
    int32_t weight;                   // the computer's shop pick takes the heaviest offer
    double dirtRemovalRating;         // a buried computer picks the lowest
    int32_t lineOfSight;              // 1: aimed straight at the other tank, no gravity or wind
    int32_t airDirtCount;
    int32_t disabled; // 0 enabled; set by the game settings
    int32_t oneSided; // 1: on only one of the two computers of a network game
};

// Ordered by index; equal indices keep their reading order. Records are placed by
// parseWeaponSection and removed by clearWeaponCatalogue only: this module keeps an index of
// their places.
extern LinkedList<WeaponInfo> weaponCatalogue;

// Weapons the game knows by name, with the aiming presets their sections may leave out.
struct WeaponPreset
{
    const char* name;
    int32_t lineOfSight;
    int32_t airDirtCount;
};

// Reads one "WEAPON:" section (its name line read, `block` before the opening word) into a new
// record placed by `index`; returns the record, which is also current.
WeaponInfo* parseWeaponSection(int32_t index, const char* name, BlockReader& block);
void clearWeaponCatalogue();

// Every lookup leaves the cursor on the record it returns, at the head when it returns none.
WeaponInfo* enabledWeaponAt(int n); // the n-th enabled weapon from 0
WeaponInfo* findWeaponByName(const char* name);
int weaponCount();
int enabledWeaponCount();
// The preset row of exactly `name` into the current record; no row, no change.
void presetWeaponFromTable(const char* name);
// Every row of the preset table.
std::span<const WeaponPreset> weaponPresetTable();

// Things a shot may leave running that are no section kind; each module installs its test.
extern bool (*terrainFallingTest)(); // a dirt column still falling
extern bool (*tanksMovingTest)();    // a tank moved within the grace time

// 1 while anything of a shot still runs: the kinds' activity tests, falling dirt, then moving
// tanks; 0 when nothing does.
int isAnythingActive();

// The catalogue as the settings files see it: every weapon's name and disabled flag, in order.
SettingsWeaponList catalogueSettingsWeapons();
