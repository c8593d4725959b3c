// Dirt balls: dirt added from a centre outward, a ring of evenly spaced spike points every
// 1/30 s in a colour fading from low to high, then the square is left to fall.
#pragma once
#include "src/battle/blockreader.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct SpawnRequest;

constexpr int32_t kMaxSpikeCount = 10000;
constexpr int32_t kMaxDirtBallRadius = 1000; // past every corner of the field
constexpr double kDirtBallInterval = 1.0 / 30;

struct DirtBallDef
{
    char name[52] = {};
    int32_t radius = 0;
    int32_t spikeCount = 0;
    Colour lowColour;
    Colour highColour;
    int32_t dirtIndex = 0;
    SoundRef sound;
    int32_t noDirtFall = 0;
};

struct DirtBall
{
    int32_t finished = 1;
    double x = 0, y = 0;
    DirtBallDef def;
    double currentRadius = 0;
    double interval = kDirtBallInterval;
    double timer = 0;
};

extern std::deque<DirtBallDef> dirtBallDefs; // stable addresses: the registry keeps them
extern std::vector<std::unique_ptr<DirtBall>> dirtBalls;

// The keys dirt balls and dirt slingers share: colours, the mask value, the sound and the
// falling-dirt switch (on unless its word is other than "TRUE"). False for any other key.
bool readAddedDirtKey(BlockReader& block, Colour& low, Colour& high, int32_t& dirtIndex,
                      SoundRef& sound, int32_t& noDirtFall);

void* parseDirtBallDef(BlockReader& block, const char* name);
void freeDirtBallDefs();
DirtBall& spawnDirtBall(double x, double y, const DirtBallDef& definition);
// The kind table's spawn: at the command's point.
void spawnDirtBallPart(const void* definition, const SpawnRequest& request);
void updateDirtBall(DirtBall& ball, double dt);
void updateAllDirtBalls();
void clearAllDirtBalls();
bool anyDirtBallActive();
