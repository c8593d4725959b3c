/*
 * Builds the sorted list of weapon records as the loader hands over one section at a time, and
 * answers lookups by walking that list from its head. A side map from index to first node finds
 * the place of a new record, so list and map must change together. The list's cursor is shared
 * state: placing a record leaves it on the new one, which the preset step and the section reader
 * then fill. Separately, the part kinds, falling dirt and moving tanks are polled to tell whether
 * a shot is over.
 */
#include "src/battle/weaponcatalogue.h"

#include "engine/image.h"
#include "engine/imagecache.h"
#include "platform/files.h"
#include "platform/pixelformat.h"
#include "src/battle/blockreader.h"
#include "src/battle/partkinds.h"

#include <cstring>
#include <iterator>
#include <map>

LinkedList<WeaponInfo> weaponCatalogue;
bool (*terrainFallingTest)() = nullptr;
bool (*tanksMovingTest)() = nullptr;

namespace {

// Our weapons whose sections may leave the computer player's aiming keys out.
constexpr WeaponPreset kWeaponPresetTable[] = {
    {"Zap Beam", 1, 0},
    {"Dirt Clod", 0, 1},
    {"Plasma Lance", 1, 0},
    {"Zap Gun", 1, 0},
};

// The kinds whose parts are asked before falling dirt, and those asked after it.
constexpr PartKind kActiveBeforeFallingDirt[] = {
    PartKind::Bullet,    PartKind::Cruiser,   PartKind::DirtBall,  PartKind::DirtSlinger,
    PartKind::Explosion, PartKind::Fire,      PartKind::MagicWall, PartKind::DirtMover,
    PartKind::Shrapnel,  PartKind::SuperBall, PartKind::Trigger,   PartKind::Zapper,
    PartKind::Tracer,
};
constexpr PartKind kActiveAfterFallingDirt[] = {PartKind::Fog, PartKind::Lightning};

bool anyActive(const PartKind* kinds, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // A kind without a row, or whose row has no activity test, counts as idle.
        const PartKindRow* row = kindRow(kinds[i]);
        if (row && row->anyActive && row->anyActive())
            return true;
    }
    return false;
}

// The first record of each index in the catalogue, so that placing a record costs a look-up
// rather than a walk: a hostile pack of many sections in falling index order would otherwise
// take hours to read.
std::map<int32_t, LinkedList<WeaponInfo>::Node*> firstOfIndex;

// The new record goes just before the first one with a greater index, or at the end when there is
// none. With 0, 5, 5, 9 in the list, another 5 finds the 9 and lands behind both earlier 5s, so
// equal indices stay in reading order.
void placeRecord(int32_t index)
{
    const auto greater = firstOfIndex.upper_bound(index);
    if (greater == firstOfIndex.end())
        weaponCatalogue.Append();
    else
    {
        weaponCatalogue.current = greater->second;
        weaponCatalogue.InsertBeforeCurrent();
    }
    firstOfIndex.emplace(index, weaponCatalogue.current); // kept when the index has one
}

// Icons are read once per path and follow the screen's format through the cache.
Image* loadIcon(BlockReader& block)
{
    const char* word = block.word();
    if (!word[0])
        return nullptr;
    const std::string path = block.dataPath(word);
    if (path.empty())
        return nullptr;
    if (path.size() >= size_t(kCacheNameSize))
    {
        block.fault("the icon name \"%.64s...\" is too long, not loaded", word);
        return nullptr;
    }
    // No new entry means the path is already cached; the cache's cursor is then on the entry that
    // holds the shared image.
    ImageCacheEntry* entry = imageCache.FindOrCreate(path.c_str());
    if (!entry)
        return imageCache.entries.current->element.image;
    uint8_t palette[1024] = {};
    const std::string file = resolveDataPath(path);
    // A missing or unreadable file still leaves its entry in the cache, so later sections naming
    // the same icon share that image and do not read the file again.
    if (!file.empty() && entry->image->LoadBMP(file.c_str(), palette) && currentPixelFormat)
        entry->image->ConvertTo(*currentPixelFormat, palette);
    entry->reformat = 1;
    return entry->image;
}

} // namespace

WeaponInfo* parseWeaponSection(int32_t index, const char* name, BlockReader& block)
{
    placeRecord(index);
    WeaponInfo& weapon = weaponCatalogue.current->element;
    weapon.index = index;
    block.keep(weapon.name, sizeof weapon.name, name, "WEAPON:");
    // Works on the current record, so it must follow placeRecord; it runs ahead of the keys so
    // that LINE_OF_SIGHT: or AIR_DIRT_COUNT: in the section overrides the preset.
    presetWeaponFromTable(weapon.name);

    // Without an opening word the record stays in the catalogue with just its index, name and
    // presets.
    if (!block.open())
        return &weapon;
    while (block.nextKey())
    {
        if (block.keyIs("ICON:"))
            weapon.icon = loadIcon(block);
        else if (block.keyIs("COST:"))
            weapon.cost = block.integer();
        else if (block.keyIs("WEIGHT:"))
            weapon.weight = block.integer();
        else if (block.keyIs("LINE_OF_SIGHT:"))
            weapon.lineOfSight = block.integer();
        else if (block.keyIs("AIR_DIRT_COUNT:"))
            weapon.airDirtCount = block.integer();
        else if (block.keyIs("DIRT_REMOVAL_RATING:"))
            weapon.dirtRemovalRating = block.real();
        else if (block.keyIs("TRIGGER:"))
            block.text(weapon.trigger);
        else if (block.keyIs("DESCRIPTION:"))
            block.text(weapon.description);
    }
    return &weapon;
}

void clearWeaponCatalogue()
{
    weaponCatalogue.Destroy();
    // The map points at the nodes just destroyed; an entry left behind would send the next
    // placeRecord into freed memory.
    firstOfIndex.clear();
}

WeaponInfo* enabledWeaponAt(int n)
{
    int seen = 0;
    for (auto* node = weaponCatalogue.head; node; node = node->next)
        if (node->element.disabled == 0 && seen++ == n)
        {
            weaponCatalogue.current = node;
            return &node->element;
        }
    weaponCatalogue.current = weaponCatalogue.head;
    return nullptr;
}

WeaponInfo* findWeaponByName(const char* name)
{
    for (auto* node = weaponCatalogue.head; node; node = node->next)
        if (std::strcmp(node->element.name, name) == 0)
        {
            weaponCatalogue.current = node;
            return &node->element;
        }
    weaponCatalogue.current = weaponCatalogue.head;
    return nullptr;
}

int weaponCount()
{
    return weaponCatalogue.Count();
}

int enabledWeaponCount()
{
    int count = 0;
    for (auto* node = weaponCatalogue.head; node; node = node->next)
        count += node->element.disabled == 0;
    // Counting also moves the cursor to the head, so a caller that still needs the current record
    // must look it up again.
    weaponCatalogue.current = weaponCatalogue.head;
    return count;
}

void presetWeaponFromTable(const char* name)
{
    // Writes to the record under the cursor without checking that it bears this name; the caller
    // has to place or look up the record first.
    if (!weaponCatalogue.current)
        return;
    for (const WeaponPreset& preset : kWeaponPresetTable)
        if (std::strcmp(preset.name, name) == 0)
        {
            weaponCatalogue.current->element.lineOfSight = preset.lineOfSight;
            weaponCatalogue.current->element.airDirtCount = preset.airDirtCount;
            return;
        }
}

std::span<const WeaponPreset> weaponPresetTable()
{
    return kWeaponPresetTable;
}

int isAnythingActive()
{
    if (anyActive(kActiveBeforeFallingDirt, std::size(kActiveBeforeFallingDirt)))
        return 1;
    // A test that no module has installed counts as nothing running.
    if (terrainFallingTest && terrainFallingTest())
        return 1;
    if (anyActive(kActiveAfterFallingDirt, std::size(kActiveAfterFallingDirt)))
        return 1;
    return tanksMovingTest && tanksMovingTest() ? 1 : 0;
}

SettingsWeaponList catalogueSettingsWeapons()
{
    SettingsWeaponList weapons;
    // Each row points at the record's own disabled flag, so writing through it switches the weapon
    // in the catalogue. The rows must not be used after clearWeaponCatalogue.
    for (auto* node = weaponCatalogue.head; node; node = node->next)
        weapons.push_back({node->element.name, &node->element.disabled});
    return weapons;
}
