// Shrapnel: an instant hit on every tank within reach, a particle emitter for the look, and a
// fixed lifetime that keeps the shot open while the particles fly.
#pragma once
#include "src/battle/blockreader.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct SpawnRequest;

struct ShrapnelDef
{
    char name[52] = {};
    int32_t radius = 0;
    int32_t damage = 0;
    int32_t throwTank = 0;
    int32_t throwStyle = 0;
    double throwMagnitude = 0;
    int32_t throwAngleFlag = 0;
    double throwAngle = 0;
    char emitterName[56] = {};
    double emitterTime = 0;
    int32_t emitterType = 0;
    double totalTime = 0;
    SoundRef sound;
};

struct Shrapnel
{
    int32_t finished = 1;
    double x = 0, y = 0;
    double timer = 0;
    int32_t hitDone = 0;
    ShrapnelDef def;
};

extern std::deque<ShrapnelDef> shrapnelDefs; // stable addresses: the registry keeps them
extern std::vector<std::unique_ptr<Shrapnel>> shrapnelBursts;

void* parseShrapnelDef(BlockReader& block, const char* name);
void freeShrapnelDefs();
Shrapnel& spawnShrapnel(double x, double y, const ShrapnelDef& definition);
// The kind table's spawn: at the command's point.
void spawnShrapnelPart(const void* definition, const SpawnRequest& request);
void updateShrapnel(Shrapnel& burst, double dt);
void updateAllShrapnel();
void clearAllShrapnel();
bool anyShrapnelActive();
