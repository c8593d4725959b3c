// Cruisers: parts that crawl along the dirt surface pixel by pixel in one direction, fall where
// nothing holds them, and detonate on glue, at a tank, when buried, stuck or bumped, or when
// their active time runs out.
#pragma once
#include "src/battle/partshared.h"

#include <cstdint>
#include <list>

class BlockReader;
struct Image;
struct EmitterInstance;
struct SpawnRequest;

constexpr int32_t kMaxCruiserMoveSize = 1000;

enum CruiserDirectionMode : int32_t
{
    kCruiseForward = 0,
    kCruiseReverse = 1,
    kCruiseDownhill = 2,
};

struct CruiserDef
{
    char name[52];
    int32_t drawColour;
    int32_t drawMethod; // 0 none, 1 square, 2 trail
    int32_t drawSize;
    int32_t trailLength;
    int32_t animationOn;
    int32_t frameCount;
    Image* frames[kPartFrameSlots];
    int32_t animationXOffset;
    int32_t animationYOffset;
    double animationSpeed;
    int32_t animationDirection; // 0 face the crawl, 1 always forward
    int32_t bypassShields;
    char explosionTrigger[50];
    char timeoutTrigger[50];
    int32_t proximityOn;
    double proximityDistance;
    char proximityTrigger[52];
    int32_t directionMode;
    double activeTime; // milliseconds
    int32_t bumpDelta;
    int32_t soundOn;
    int32_t sound;
    char emitterName[52];
    int32_t emitterType;
    double moveRate;
    int32_t moveSize;
    int32_t fallOn;
    int32_t ignoreGlue;
    int32_t repeatOn;
    double repeatTime;
    char repeatTrigger[52];
    int32_t bypassTanks;
};

struct Cruiser
{
    double moveClock;
    int32_t state; // 1 crawling, 2 detonating, 3 timed out, 0 ended
    int32_t walkerX, walkerY;
    double x, y;
    int32_t heading;
    int32_t direction; // 0 clockwise walker, 1 anticlockwise
    int32_t owner;
    CruiserDef definition;
    double ax, bx;
    PartTrail trail;
    double animationClock;
    int32_t animationFrame;
    int32_t frameStep;
    double surfaceAngle;
    double recentX[6], recentY[6];
    double elapsed;
    double activeSeconds;
    EmitterInstance* emitter;
    double repeatClock;
};

extern std::list<CruiserDef> cruiserDefs;
extern std::list<Cruiser> cruisers;

void* parseCruiserDef(BlockReader& block, const char* name);
void freeCruiserDefs();

void spawnCruiser(int32_t owner, double x, double y, double angle, double power, double ax,
                  double bx, const CruiserDef& definition);
void spawnCruiserPart(const void* definition, const SpawnRequest& request);
void launchCruiser(int32_t owner, const CruiserDef& definition, double x, double y, double vx,
                   double vy, double ax, double bx, Cruiser& cruiser);
// The direction of the surface under the cruiser in degrees (0 right, 90 down), walking further
// along the edge while it comes out a whole multiple of 90, at most `tries` rounds.
double cruiserSurfaceAngle(const Cruiser& cruiser, int32_t tries);

void updateCruiser(Cruiser& cruiser, double dt);
void updateAllCruisers();
bool anyCruiserActive();
void drawCruiser(const Cruiser& cruiser, uint8_t* target, int32_t pitch);
void drawAllCruisers(uint8_t* target, int32_t pitch);
void clearAllCruisers();
// Before every shot: no cruisers, a fresh trail blend memory.
void resetCruisers();
