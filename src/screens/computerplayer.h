// The computer player: a turn starts 2 s after it begins, then a search of trial shots over
// the settled field picks the angle and power (or a move), and the shot is fired.
#pragma once
#include <cstdint>

struct WeaponInfo;

constexpr int32_t kComputerTrials = 400;
constexpr double kComputerThinkMs = 2;

// The search's state; tests read it, only this module writes it.
struct ComputerPlayer
{
    double trialAngle; // in the barrel's convention (relative to the body in that orientation)
    int32_t dirtCrossingsLeft;
    int32_t moved; // 1 once the tank has driven this turn
    int32_t inDirt;
    const WeaponInfo* weapon; // none when the selected slot holds no weapon
    int32_t target;           // the other tank's index
    int32_t trials;
    double trialX, trialY;
    double trialVx, trialVy; // pixels per 1/50 s
    double trialPower;
    double bestDistance;
    int32_t bestAngle, bestPower;
    int32_t trialsDone;
    int32_t countedTrials; // only the first ones may be chosen
    int32_t chosenAngle, chosenPower;
    int32_t thinking;
    int32_t trialPending; // after a drive: the next trial starts from where the tank stopped
};
extern ComputerPlayer computerPlayer;

extern double computerWaitClock;
extern int computerTurnStarted;

// A player's counted trials: 30 at level 0 to 237 at level 9.
inline int32_t computerCountedTrials(int32_t difficulty)
{
    return difficulty * 23 + 30;
}

void resetComputerPlayer();
// Starts the search of the current tank's turn with that many counted trials.
void startComputerTurn(int32_t countedTrials);
// Runs the search for up to 2 ms of the clock, once a step; returns at once while a tank moves.
void thinkComputerPlayer();
void startComputerTrial();
// One 4 ms step of the running trial, and the decision once every trial is done. False while
// a tank still moves: the search waits for a settled field.
bool stepComputerTrial();
// The same step on a field known to be settled.
void advanceComputerSearch();
// The end of a turn: the wait starts again, and a computer player whose turn comes takes a
// random one of its weapons.
void prepareComputerTurn();
// Once a step: a computer player's turn starts 2 s after it began.
void updateComputerWait();
