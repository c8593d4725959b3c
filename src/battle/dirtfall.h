// Unsupported dirt falls straight down, column by column, one row every 1/30 s, until it lands.
// Parts mark the zone they changed; the match advances the falls every step and reports the
// changed strips every frame. Rock sounds play in turn while anything falls.
#pragma once
#include <cstdint>

constexpr int32_t kRockSoundCount = 6;

// For every shot: the pass clock and the sound cycle start again; the samples load once.
void resetDirtFallSounds();
// When the match ends: the samples are released and load again next time.
void freeDirtFallSounds();
// Columns x1..x2 start (or widen) a fall between the dirt at or below y1 and the lowest air row
// at or below y2. Any values: they are clamped to the field.
void markDirtFallZone(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// One simulation step: the passes that fell due, then the rock sounds.
void updateDirtFall();
// Reports the strips of the columns that moved.
void drawDirtFall();
// True while a column is falling.
bool anyDirtFalling();

// What the module keeps between steps, for the tests and the state capture.
struct DirtFallState
{
    double accumulator;
    double anyFalling;
    int32_t soundIndex; // 6 when idle, else the sound played last
    double soundTimer;
    int32_t samples[kRockSoundCount];
    int32_t samplesLoaded;
};
extern DirtFallState dirtFall;
