// Jump jets move a tank instead of firing at it: a small lift along the command's angle, then a
// throw whose speed comes from the command's power. The flight is the tank's own.
#pragma once
#include "src/battle/blockreader.h"

#include <cstdint>

struct SpawnRequest;

struct JumpJetsDef
{
    char name[52] = {};
    SoundRef sound;
};

void* parseJumpJetsDef(BlockReader& block, const char* name);
void freeJumpJetsDefs();
// Lifts and throws tank `tankIndex`; an index without a tank moves nothing.
void spawnJumpJets(const JumpJetsDef& definition, int32_t tankIndex, double angle, double power);

// The kind table's spawn: the trigger's own tank, angle and power.
void spawnJumpJetsPart(const void* definition, const SpawnRequest& request);
