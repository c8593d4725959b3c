/*
 * Tests the player records: resetting them from gameConfig, and taking a weapon out of a record's
 * slot list. A reset works on the global playerRecords and a removal on the record it is given,
 * and both leave the data alone when the index is out of range.
 */
#include "src/settings/players.h"

#include "src/settings/gameconfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

TEST(PlayerRecords, ResetTakesTheConfiguredNameAndColourAndKeepsTheSlotKind)
{
    resetGameConfig();
    // A record's name holds eleven characters and a terminator, so the rest of this one must be
    // cut off.
    snprintf(gameConfig.player1Name, kConfigTextSize, "A NAME LONGER THAN ELEVEN");
    gameConfig.player1Color = 4;
    gameConfig.player2Color = 7;
    for (PlayerRecord& record : playerRecords)
    {
        record.slotKind = SLOT_TAKEN;
        record.computer = 1;
        record.difficulty = 6;
        record.score = 300;
        record.weaponSlots[3] = 9;
        record.weaponCount = 4;
        record.packCount = 2;
    }
    // Two different slot kinds show that each record keeps its own.
    playerRecords[0].slotKind = SLOT_OPEN;

    resetPlayers();
    EXPECT_STREQ(playerRecords[0].name, "A NAME LONG");
    EXPECT_EQ(playerRecords[0].colour, 4);
    EXPECT_EQ(playerRecords[0].slotKind, SLOT_OPEN);
    EXPECT_STREQ(playerRecords[1].name, "PLAYER 2");
    EXPECT_EQ(playerRecords[1].colour, 7);
    EXPECT_EQ(playerRecords[1].slotKind, SLOT_TAKEN);
    for (const PlayerRecord& record : playerRecords)
    {
        EXPECT_EQ(record.computer, 0);
        EXPECT_EQ(record.difficulty, 0);
        EXPECT_EQ(record.score, 0);
        EXPECT_EQ(record.weaponSlots[3], 0);
        EXPECT_EQ(record.weaponCount, 0);
        EXPECT_EQ(record.packCount, 0);
    }

    playerRecords[1].score = 50;
    resetPlayer(2); // no such record
    resetPlayer(-1);
    EXPECT_EQ(playerRecords[1].score, 50);
}

// The stored count is brought into 0 to 10 before use: with 11, removing slot 0 leaves nine
// weapons and slot 10 is refused, and -2 counts as empty. A refused removal leaves even an
// out-of-range count as it was.
TEST(PlayerRecords, RemovingAWeaponSlotMovesTheLaterOnesDown)
{
    const struct
    {
        std::vector<int32_t> slots;
        int32_t count; // as stored, which may be out of range
        int slot;
        bool removed;
        std::vector<int32_t> after;
    } cases[] = {
        {{5, 9, 2}, 3, 0, true, {9, 2}},
        {{5, 9, 2}, 3, 2, true, {5, 9}},
        {{5, 9, 2}, 3, 1, true, {5, 2}},
        {{4}, 1, 0, true, {}},
        {{}, 0, 0, false, {}},
        {{5, 9, 2}, -2, 0, false, {}},
        {{5, 9, 2}, 3, -1, false, {5, 9, 2}},
        {{5, 9, 2}, 3, 3, false, {5, 9, 2}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 11, 0, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 11, 10, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases)
    {
        PlayerRecord record;
        std::copy(c.slots.begin(), c.slots.end(), record.weaponSlots);
        record.weaponCount = c.count;
        EXPECT_EQ(removeWeaponSlot(record, c.slot), c.removed) << c.count << " " << c.slot;
        if (c.removed)
            EXPECT_EQ(record.weaponCount, int32_t(c.after.size()));
        else
            EXPECT_EQ(record.weaponCount, c.count);
        // Without the clamp, a count of -2 would put the end of the range before its start.
        const int shown = std::clamp(record.weaponCount, 0, kWeaponSlotCount);
        EXPECT_EQ(std::vector<int32_t>(record.weaponSlots, record.weaponSlots + shown), c.after)
            << c.count << " " << c.slot;
    }
}

} // namespace
