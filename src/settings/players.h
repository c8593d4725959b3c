// The two players of a game, whoever plays them: names, colours, the computer flag and level,
// the score and the weapons dealt to them.
#pragma once
#include <cstdint>

constexpr int kPlayerNameSize = 12; // 11 characters and the zero
constexpr int kWeaponSlotCount = 10;

enum SlotKind : int32_t
{
    SLOT_CLOSED = 0,
    SLOT_OPEN = 1,
    SLOT_TAKEN = 3,
};

struct PlayerRecord
{
    int32_t slotKind = SLOT_CLOSED; // the pre-game room's; the resets leave it
    char name[kPlayerNameSize] = {};
    int32_t colour = 0; // a colour-code digit, 0 to 9
    int32_t computer = 0;
    int32_t difficulty = 0; // 0 to 9, shown as 1 to 10
    int32_t score = 0;
    // Positions among the enabled weapons of the catalogue, in the order taken.
    int32_t weaponSlots[kWeaponSlotCount] = {};
    int32_t weaponCount = 0;
    int32_t packCount = 0; // weapon packs loaded on that player's computer
};

// Index 0 is the first player (the host of a network game), 1 the second.
extern PlayerRecord playerRecords[2];

// Record n from the configured name (cut to 11 characters) and colour of local player n + 1,
// everything else 0 but the slot kind. Any other n changes nothing.
void resetPlayer(int n);
void resetPlayers();

// Takes weapon slot `slot` out of the record, the later ones moving down one place. A slot
// outside the used ones changes nothing; a weapon count outside 0 to 10 counts as the nearest
// of them. True when a slot was removed.
bool removeWeaponSlot(PlayerRecord& record, int slot);
