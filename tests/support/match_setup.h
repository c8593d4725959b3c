// What a driven match starts from: the kind of game, the generator's seed and the two player
// records, applied as the match scene is entered, so that the core's own start (which seeds
// from the clock and resets the players) cannot undo it. Layer-neutral: the null-layer driver
// and the real program's runner both use it.
#pragma once
#include "src/battle/netrandom.h"
#include "src/core/scenes.h"
#include "src/screens/match.h"
#include "src/settings/players.h"

#include <cstdint>

struct MatchSetup
{
    int mode = MODE_TWO_PLAYERS;
    uint32_t seed = 1;
    PlayerRecord players[2];
};

// Two human players named "LEFT" and "RIGHT" in colours 2 and 3, each dealt `weapons` (the
// positions among the enabled weapons, at most ten).
inline MatchSetup hotSeatSetup(uint32_t seed, const int32_t* weapons = nullptr, int count = 0)
{
    MatchSetup setup;
    setup.mode = MODE_TWO_PLAYERS;
    setup.seed = seed;
    const char* names[2] = {"LEFT", "RIGHT"};
    for (int n = 0; n < 2; ++n)
    {
        PlayerRecord& player = setup.players[n];
        for (int i = 0; names[n][i]; ++i)
            player.name[i] = names[n][i];
        player.colour = 2 + n;
        player.slotKind = SLOT_TAKEN;
        player.weaponCount = count < kWeaponSlotCount ? count : kWeaponSlotCount;
        for (int i = 0; i < player.weaponCount; ++i)
            player.weaponSlots[i] = weapons[i];
    }
    return setup;
}

inline MatchSetup pendingMatchSetup;

// The records, mode and seed in place, then the scene's own set-up.
inline void initializeSetUpMatch()
{
    gameMode = pendingMatchSetup.mode;
    netRandomState = pendingMatchSetup.seed;
    playerRecords[0] = pendingMatchSetup.players[0];
    playerRecords[1] = pendingMatchSetup.players[1];
    gameInitialize();
}

// The next entry into the match starts from `setup`; the scene is requested.
inline void requestSetUpMatch(const MatchSetup& setup)
{
    pendingMatchSetup = setup;
    sceneTable[SCENE_GAME].initialize = initializeSetUpMatch;
    requestedScene = SCENE_GAME;
}

// The scene row as the game has it.
inline void restoreMatchScene()
{
    sceneTable[SCENE_GAME].initialize = gameInitialize;
}
