// The running parts of a shot as the match walks them: one fixed step of every kind in the
// match's order and the reset before each shot.
// The kinds plug in through their rows of the kind table, so a kind that fills its row joins.
#pragma once
#include <cstdint>

// The part kinds' share of a 4 ms step, falling dirt and the triggers among them.
void updateShotParts();
// Before every shot and at the start of a match: every part ends, tank motion and the rock
// sounds start again. The emitters go before the magic walls that ride them.
void resetShotParts();
