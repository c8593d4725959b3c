/*
 * Holds the two shared player records, refills them from gameConfig, which must be loaded
 * beforehand for the configured names to appear, and closes the gap when a weapon slot is used up.
 */
#include "src/settings/players.h"

#include "src/settings/gameconfig.h"

#include <algorithm>
#include <cstdio>

PlayerRecord playerRecords[2];

void resetPlayer(int n)
{
    if (n < 0 || n > 1)
        return;
    PlayerRecord& record = playerRecords[n];
    // Saved because the assignment below overwrites the whole record.
    const int32_t slotKind = record.slotKind;
    record = PlayerRecord{};
    record.slotKind = slotKind;
    snprintf(record.name, sizeof record.name, "%.11s",
             n == 0 ? gameConfig.player1Name : gameConfig.player2Name);
    record.colour = n == 0 ? gameConfig.player1Color : gameConfig.player2Color;
}

void resetPlayers()
{
    resetPlayer(0);
    resetPlayer(1);
}

bool removeWeaponSlot(PlayerRecord& record, int slot)
{
    const int count = std::clamp(record.weaponCount, 0, kWeaponSlotCount);
    if (slot < 0 || slot >= count)
        return false;
    // With four weapons, removing slot 1 moves slots 2 and 3 down; the old slot 3 keeps its value
    // beyond the new count.
    std::copy(record.weaponSlots + slot + 1, record.weaponSlots + count, record.weaponSlots + slot);
    record.weaponCount = count - 1;
    return true;
}
