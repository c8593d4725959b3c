// Dirt slingers: after a delay, a wedge or a wall of dirt laid strip by strip every 1/60 s,
// each strip one pixel further out along the throw direction and square across it, fading from
// a low to a high colour; then the area is left to fall.
#pragma once
#include "src/battle/blockreader.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct SpawnRequest;

constexpr double kSlingerStepSeconds = 1.0 / 60;
// Strips far beyond the field lay nothing; more would only hold the turn open.
constexpr double kMaxSlingerStrips = 10000;
constexpr double kMaxSlingerDelay = 600; // seconds

struct DirtSlingerDef
{
    char name[52] = {};
    int32_t width = 0;
    int32_t height = 0;
    Colour lowColour;
    Colour highColour;
    int32_t dirtIndex = 0;
    SoundRef sound;
    int32_t forceAngle = 0;
    int32_t noDirtFall = 0;
    int32_t wall = 0;
    int32_t heightFromAx = 0;
    double jitter = 0;
    double delay = 0;
};

struct DirtSlinger
{
    int32_t active = 1;
    double x = 0, y = 0;
    int32_t tank = 0;
    DirtSlingerDef def;
    double ax = 0, bx = 0;
    double angle = 0;
    double stripWidth = 0;
    double strips = 0;
    double stepsDone = 0;
    double stepTimer = 0;
    int32_t startX = 0, startY = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double red = 0, green = 0, blue = 0;
    double redStep = 0, greenStep = 0, blueStep = 0;
    double delayTimer = 0;
    int32_t started = 0;
};

extern std::deque<DirtSlingerDef> dirtSlingerDefs; // stable addresses: the registry keeps them
extern std::vector<std::unique_ptr<DirtSlinger>> dirtSlingers;

void* parseDirtSlingerDef(BlockReader& block, const char* name);
void freeDirtSlingerDefs();
DirtSlinger& spawnDirtSlinger(int32_t tank, const DirtSlingerDef& definition, double x, double y,
                              double angle, double power, double ax, double bx);
// The kind table's spawn: the command's point, direction, power and values.
void spawnDirtSlingerPart(const void* definition, const SpawnRequest& request);
// The direction of the dirt surface at a point in degrees, 0..360: 1 on level ground.
double terrainSlopeAngle(double x, double y);
void updateDirtSlinger(DirtSlinger& slinger, double dt);
void updateAllDirtSlingers();
void clearAllDirtSlingers();
bool anyDirtSlingerActive();
