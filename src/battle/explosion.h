// Explosions: rings of palette colours growing one per 0.02 s around a point, digging a crater
// (or building a disc of dirt), charring the land and hitting each tank the rings reach once,
// then shrinking again after a delay. The blast arithmetic that shrapnel shares lives here too.
#pragma once
#include "src/battle/blockreader.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct Image;
struct SpawnRequest;
struct Tank;

constexpr int32_t kMaxExplosionRadius = 1000; // a ring of 1,000 reaches every corner
// 0.02-s frames, ten minutes: a longer delay would hold the turn open for ever.
constexpr int32_t kMaxEraseDelay = 30000;
constexpr double kExplosionFrameSeconds = 0.02;

struct ExplosionDef
{
    char name[52] = {};
    int32_t radius = 0;
    int32_t damage = 0;
    int32_t doubleUp = 0;
    int32_t dirtFall = 0;
    int32_t eraseTerrain = 0;
    int32_t throwTank = 0;
    int32_t throwStyle = 0;
    double throwMagnitude = 0;
    int32_t throwAngleFlag = 0;
    double throwAngle = 0;
    double throwSpread = 0;
    int32_t charStyle = 0;
    int32_t charAmount = 0;
    int32_t drawDirection = 0;
    int32_t drawColour = 0;
    int32_t colourStep = 0;
    int32_t colourLength = 0;
    int32_t eraseDirection = 0;
    int32_t eraseDelay = 0;
    int32_t eraseColour = 0;
    SoundRef sound;
    int32_t randomizeAim = 0;
    int32_t overrideFlag = 0;
    int32_t overrideSize = 0;
    Image* paletteImage = nullptr;     // the image cache's
    Image* paletteMaskImage = nullptr; // the image cache's
};

struct Explosion
{
    double timer = 0;
    int32_t finished = 0;
    int32_t frames = 0;
    double x = 0, y = 0;
    int32_t drawIndex = 0, drawEnd = 0, eraseIndex = 0, eraseEnd = 0;
    ExplosionDef def;
    // Palette indices, 0 for no ring; they cycle in unsigned 32 bits and draw entry v & 255.
    std::vector<uint32_t> rings;
    int32_t charred = 0;
    std::vector<int32_t> hitTanks;
    int32_t count = 0;
    int32_t eraseDelayScaled = 0;
};

extern std::deque<ExplosionDef> explosionDefs; // stable addresses: the registry keeps them
extern std::vector<std::unique_ptr<Explosion>> explosions; // in spawn order

void* parseExplosionDef(BlockReader& block, const char* name);
void freeExplosionDefs();
Explosion& spawnExplosion(double x, double y, const ExplosionDef& definition);
// The kind table's spawn: at the command's point.
void spawnExplosionPart(const void* definition, const SpawnRequest& request);
void updateExplosion(Explosion& explosion, double dt);
void updateAllExplosions();
// Into the back buffer locked for this frame: 800 x 450 pixels in the screen's format, clipped
// to the play field.
void drawExplosion(const Explosion& explosion, uint8_t* target, int32_t pitch);
void drawAllExplosions(uint8_t* target, int32_t pitch);
void clearAllExplosions();
bool anyExplosionActive();

// The keys that explosions and shrapnel share, read into a definition's fields.
struct BlastFields
{
    int32_t& radius;
    int32_t& damage;
    int32_t& throwTank;
    int32_t& throwStyle;
    double& throwMagnitude;
    int32_t& throwAngleFlag;
    double& throwAngle;
    SoundRef& sound;
};
// False for a key of neither.
bool readBlastKey(BlockReader& block, const BlastFields& fields);
// RADIUS below 1 (absent, 0 or negative) divides by zero: 1, logged.
void boundBlastRadius(BlockReader& block, int32_t& radius);

// The blast arithmetic of explosions and shrapnel; centres are whole pixels, saturated.
// The whole pixels from a blast centre to a tank's hit centre.
int64_t blastDistance(int32_t cx, int32_t cy, const Tank& tank);
// damage x (reach - max(d - 15, 0)) / reach, exact; reach is at least 1.
int32_t blastPoints(int32_t damage, int32_t reach, int64_t distance);
// The direction from the blast to a point in degrees, in single precision.
float blastDirectionDegrees(int64_t dy, int64_t dx);
// The throw angle away from a blast: upward, leaning away from the blast's side.
double throwAngleAwayFrom(int32_t cx, int32_t cy, const Tank& tank);
// Style 1 the fixed magnitude; style 0 scaled by the points and the kick setting.
double throwForce(int32_t style, double magnitude, int32_t points);
