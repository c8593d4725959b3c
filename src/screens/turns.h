// Shots, turns and volleys: firing the current tank's weapon, the end of a turn, the volley
// count and the end of the game, the sync log's state capture, the quit box and play again.
#pragma once
#include <cstdint>

extern const char* const volleyTitles[11];
extern int celebrationHue;
extern double playAgainClock;

void fireShot();
void endTurn();
void checkVolley();
void captureGameState();
void resetCelebration();
void updateCelebration();
void layoutPlayAgain();
void updatePlayAgain();
void layoutEndGameBox();
// Escape in the match: opens or closes the quit box.
void toggleEndGameBox();
void confirmQuitMatch();
void cancelQuitMatch();
void leaveMatch();
// The degrees of letter `letter` of "Winner!" in the wave that starts at `hue`.
int32_t winnerLetterAngle(int32_t hue, int32_t letter);
// Into the locked back buffer, rectangles reported.
void drawGameOverText(uint8_t* pixels, int32_t pitch);
void drawPlayAgain(uint8_t* pixels, int32_t pitch);

struct WeaponInfo;

// Who plays the turn of the current tank: the keys, wheel and panel of this computer, or the
// computer player (the player record's flag).
enum TurnSource
{
    TURN_LOCAL_CONTROLS,
    TURN_COMPUTER,
};
TurnSource turnSource();
// The weapon of the current tank's selected slot; null for a slot outside the choices.
const WeaponInfo* selectedWeapon();
