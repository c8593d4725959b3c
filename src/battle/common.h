// Small pieces of the battlefield that many parts share: the wind, the scoring of a hit, the
// repainting of a piece of the play field and playing a sample by index.
#pragma once
#include <cstdint>

// Repaints the rectangle (x, y, width x height) of the play field in frameImage: the saved
// background, then the terrain's dirt over it. Callers report the rectangle themselves.
void restorePlayfieldRect(int32_t x, int32_t width, int32_t y, int32_t height);

// Plays a loaded sample when sound and the sound effects are on; other indices play nothing.
void playSample(int32_t index);

// The wind: a whole number whose sign is its direction (positive pushes towards growing x),
// set per match and changed at turn ends from the synchronised generator only.
struct Wind
{
    double wind;
    double maximum;
    int32_t turnsUntilChange;
};
extern Wind battleWind;

// The index of the tank and player whose turn it is; the match keeps it.
extern int32_t currentTankIndex;

// The start of a match: the wind from the wind speed, the first change from the wind change.
void initWind();
// The end of a turn.
void changeWind();
// "Wind <n>" into the frame's locked buffer (frameImage's format), reported so that the next
// flush erases it; nothing without wind.
void drawWind(uint8_t* target, int32_t targetPitch);

// A hit of `points` on tank `hitTank` scores for the player whose turn it is; hitting one's own
// tank costs the points. Scores stay within 0..INT32_MAX.
void awardHitPoints(int32_t points, int32_t hitTank);
