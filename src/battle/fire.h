// Fire: flame sprites thrown from their spawn point, drifting with the wind, settling on the
// first dirt they touch and falling again when it goes, burning tanks near them and glowing
// through a plasma layer until their burn time is over.
#pragma once
#include <cstdint>
#include <list>

class BlockReader;
struct Image;
struct PlasmaLayer;
struct SpawnRequest;

constexpr int32_t kFireFrameSlots = 60;

enum FireBlitMode : int32_t
{
    kFireTrans = 0,
    kFireBlit = 1,
    kFireSolid = 2,
};

struct FireDef
{
    char name[52];
    int32_t frameCount;
    Image* frames[kFireFrameSlots];
    double animationSpeed;
    int32_t gravityOn;
    int32_t burnTime; // milliseconds
    int32_t flickerOn;
    int32_t blitMode;
    int32_t solidIntensity;
    int32_t plasmaType; // 0 fire, 1 gas, 2 fog
    double damagePerSecond;
    double damageRadius;
};

struct Fire
{
    int32_t state; // 1 moving, 2 resting, 0 out
    double x, y;
    double vx, vy; // pixels per 1/50 s
    FireDef definition;
    double animationClock;
    int32_t frame;
    int32_t visible;
    double burnLeft;
    double damagePerStep;
};

extern std::list<FireDef> fireDefs;
extern std::list<Fire> fires;

// A frame list that starts with "NONE" refuses the section (logged): null, nothing registered.
void* parseFireDef(BlockReader& block, const char* name);
void freeFireDefs();

void spawnFire(int32_t owner, const FireDef& definition, double x, double y, double angle,
               double power);
void spawnFirePart(const void* definition, const SpawnRequest& request);
void launchFire(double x, double y, double vx, double vy, const FireDef& definition, Fire& fire);
void updateFire(Fire& fire, double dt);
void updateAllFires();
bool anyFireActive();
void drawFire(const Fire& fire, PlasmaLayer& layer);
void stampFiresIntoFireLayer();
void stampFiresIntoGasLayer();
void stampFiresIntoFogLayer();
void clearAllFires();
