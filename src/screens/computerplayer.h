// The computer player: a turn starts 2 s after it begins, then a search of trial shots over
// the settled field picks the angle and power (or a move), and the shot is fired.
#pragma once
#include <cstdint>

extern double computerWaitClock;
extern int computerTurnStarted;

void resetComputerPlayer();
// Starts the search of the current tank's turn with that many counted trials.
void startComputerTurn(int32_t countedTrials);
// Runs the search for up to 2 ms of the clock, once a step.
void thinkComputerPlayer();
// Once a step: a computer player's turn starts 2 s after it began.
void updateComputerWait();
