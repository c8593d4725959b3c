// Fog: a lingering cloud that flies from its point, falls when asked to, rests on the dirt and
// for its burn time stamps animated puffs into one of the plasma layers while it hurts the
// tanks within reach. The damage comes from the cloud's position alone; the puffs' scatter and
// flicker are decoration from the effects generator.
#pragma once
#include "src/battle/blockreader.h"

#include <cstdint>
#include <vector>

struct Image;
struct PlasmaLayer;
struct SpawnRequest;

constexpr int32_t kFogImageCapacity = 60;
// A plasma step stamps at most this many puffs of one fog: puffs only draw.
constexpr int32_t kMaxPuffsPerStep = 1000;

enum FogState : int32_t
{
    FOG_FINISHED = 0,
    FOG_FLYING = 1,
    FOG_RESTING = 2,
};

struct FogDef
{
    char name[52] = {};
    Image* images[kFogImageCapacity] = {};
    int32_t imageCount = 0;
    double animSpeed = 0; // frames per second
    int32_t gravity = 0;
    int32_t flicker = 0;
    int32_t burnTime = 0; // milliseconds
    int32_t blitMode = 0; // 0 transparent, 1 copy, 2 solid
    int32_t solidColour = 0;
    int32_t plasmaType = 0; // 0 fire, 1 gas, 2 fog
    double damagePerSecond = 0;
    double damageRadius = 0;
    int32_t shape = 0; // 0 circle, 1 square
    double size = 0;
    double density = 0; // puffs per plasma step
    int32_t outline = 0;
    double yOffset = 0;
};

struct Fog
{
    int32_t state = FOG_FLYING;
    double x = 0, y = 0, vx = 0, vy = 0;
    int32_t tank = 0;
    FogDef definition;
    double animTimer = 0;
    int32_t frame = 0;
    int32_t visible = 1;
    double burnLeft = 0;      // seconds
    double damagePerStep = 0; // points
};

extern std::vector<Fog> fogs;

// Refuses (null, logged) a definition whose puff list is "NONE".
void* parseFogDef(BlockReader& block, const char* name);
void freeFogDefs();
void spawnFog(const FogDef& definition, int32_t tank, double x, double y, double angle,
              double power);
void updateFog(Fog& fog);
// One 4 ms step of every fog; finished fogs go in the same step.
void updateAllFogs();
bool anyFogActive();
void drawFog(const Fog& fog, PlasmaLayer& layer);
// The plasma layers' step callbacks: the fogs of each layer's type.
void stampFogsIntoFireLayer();
void stampFogsIntoGasLayer();
void stampFogsIntoFogLayer();
void clearAllFogs();

// The kind table's spawn.
void spawnFogPart(const void* definition, const SpawnRequest& request);
