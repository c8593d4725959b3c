// The start of the effects: the four particle pools, then the emitter definitions of
// "default.emi" and of the emitter files in "weapdata".
#pragma once
#include <cstdint>

struct Image;

// `dirtMask` is the terrain's mask, which the two masked pools hide their particles behind;
// `logTxt` is the game configuration's log switch: the pools' log flag, and 1 writes the
// start-up's "SG" lines.
void setUpParticleEffects(const Image* dirtMask, int32_t logTxt);
// Every ".emi" and ".emit" file directly in "weapdata", in listing order, appended to the
// definitions; with `logLines` each is logged, read or not.
void loadWeapdataEmitterFiles(bool logLines);
