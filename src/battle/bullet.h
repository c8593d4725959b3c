// Bullets: the main projectile. A trigger command spawns one of a named definition; it flies
// under its gravity, the wind and its drag, may home on targets, passes or hits tanks, stops in
// dirt or bounces off it, and launches triggers on its events.
#pragma once
#include "engine/rasterkernels.h"
#include "src/battle/partshared.h"

#include <cstdint>
#include <list>
#include <vector>

class BlockReader;
struct Image;
struct EmitterInstance;
struct PlasmaLayer;
struct SpawnRequest;

constexpr int32_t kBulletFrameSlots = kPartFrameSlots;
constexpr int32_t kBulletTrailPoints = kPartTrailPoints;

enum BulletDrawMethod : int32_t
{
    kBulletNone = 0,
    kBulletPixel = 1,
    kBulletTrail = 2,
};

enum BulletCollision : int32_t
{
    kHitTerrain = 0,
    kHitAir = 1,
    kHitNothing = 2,
};

enum BulletGravity : int32_t
{
    kGravityNone = 0,
    kGravityDown = 1,
    kGravityUp = 2,
};

enum HomingTarget : int32_t
{
    kHomeEnemyTank = 0,
    kHomeSourceTank = 1,
    kHomeAllTanks = 2,
    kHomeBulletObject = 3,
};

enum PlasmaMode : int32_t
{
    kPlasmaFire = 0,
    kPlasmaFog = 1,
    kPlasmaGas = 2,
};

// The optional groups of a bullet step, taken from its definition at launch, so that a plain
// shell's step tests one word for them.
enum BulletStage : uint32_t
{
    kBulletDragStage = 1,  // DRAG
    kBulletSteerStage = 2, // drop-rise, proximity, homing, vertical trigger
    kBulletLookStage = 4,  // dim trail, animation, plasma animation
    kBulletClockStage = 8, // timed detonation, repeat trigger
};

// The keys every flight step reads come first, those of a plain shell's step in the first 24
// bytes, so that its step touches one cache line of the definition rather than one of every
// key group.
struct BulletDef
{
    int32_t gravityMode;
    int32_t windResistance;
    int32_t collisionMethod;
    int32_t ceiling;
    int32_t bypassTanks;
    int32_t trailLength;
    double drag;
    int32_t dropRiseOn;
    int32_t dropRiseDetonationOn;
    int32_t proximityOn;
    int32_t homingOn;
    int32_t verticalTriggerOn;
    int32_t dimTrailLevel;
    int32_t animationOn;
    int32_t plasmaAnimationOn;
    int32_t timedDetonationOn;
    int32_t repeatOn;
    int32_t collisionLocation; // 0 inside, 1 outside
    int32_t bypassSides;
    int32_t bypassBottom;
    int32_t offscreenOverride;
    int32_t bypassBouncyDirt;
    int32_t bounceCount;
    char name[52];
    int32_t drawColour;
    int32_t drawMethod;
    int32_t drawSize;
    int32_t rotateAnimation;
    int32_t blendAnimation;
    int32_t frameCount;
    Image* frames[kBulletFrameSlots];
    double animationSpeed;
    int32_t animationXOffset;
    int32_t animationYOffset;
    char emitterName[52];
    int32_t emitterType;
    int32_t bypassShields;
    int32_t dropRiseSoundOn;
    int32_t dropRiseSound;
    char explosionTrigger[52];
    double proximityDistance;
    char proximityTrigger[52];
    int32_t proximityAllTanks;
    double homingDistance;
    double homingMagnitude;
    int32_t homingTargetMode;
    int32_t homingSelection; // 0 closest, 1 all
    char homingObjectName[52];
    double homingMagnitudeVelocity;
    double homingMagnitudeAcceleration;
    int32_t homingMinimumOn;
    double homingMinimum;
    int32_t homingMaximumOn;
    double homingMaximum;
    double verticalMagnitude;
    char verticalTrigger[52];
    double bounceImpulse;
    char bounceEmitterName[52];
    int32_t bounceEmitterType;
    double bounceEmitterTime;
    int32_t bounceSoundOn;
    int32_t bounceSound;
    char bounceTrigger[52];
    int32_t soundOn;
    int32_t sound;
    double timedDetonationTime;
    char timedDetonationTrigger[52];
    char dropRiseDetonationTrigger[52];
    double repeatTime;
    char repeatTrigger[52];
    int32_t drawLayer;
    int32_t plasmaOn;
    int32_t plasmaMode;
    int32_t plasmaFrameCount;
    Image* plasmaFrames[kBulletFrameSlots];
    double plasmaAnimationSpeed;
    double plasmaTrailMultiplier;
};

// What a flight step reads sits together, the trail's head among it; the trail points follow
// (a step writes one or two of them), then the definition with its step keys first.
struct Bullet
{
    int32_t state; // 1 flying, 2 detonating, 0 ended
    int32_t firstStep;
    uint32_t stages; // kBulletStage bits: the optional stages its definition switches on
    double x, y;
    double vx, vy;
    double life;
    double trailClock;
    EmitterInstance* emitter;
    PartTrail trail;
    BulletDef definition;
    int32_t owner;
    double ax, bx;
    double detonationClock;
    double repeatClock;
    double animationClock;
    int32_t animationFrame;
    double plasmaClock;
    int32_t plasmaFrame;
    int32_t bouncesLeft;
    int32_t dropRiseSoundPending;
    int32_t rubberBounces;
    double homingMagnitude;
    double homingMagnitudeVelocity;
    int32_t plasmaFaultLogged; // "no image" is told once per bullet
    RecentPixelRing dimTrail;
    std::vector<uint32_t> dimTrailKeys;
};

extern std::list<BulletDef> bulletDefs;
extern std::list<Bullet> bullets;
// The bullet being updated, for the walks inside a step.
extern std::list<Bullet>::iterator currentBullet;

void* parseBulletDef(BlockReader& block, const char* name);
void freeBulletDefs();

// Converts the command's angle and power into a velocity and starts a bullet.
void spawnBullet(int32_t owner, double x, double y, double angle, double power, double ax,
                 double bx, const BulletDef& definition);
void spawnBulletPart(const void* definition, const SpawnRequest& request);
void launchBullet(double x, double y, double vx, double vy, double ax, double bx, int32_t owner,
                  const BulletDef& definition, Bullet& bullet);
// The power a trigger launched at this velocity is handed.
double bulletPowerFromSpeed(double vx, double vy);

void updateBullet(Bullet& bullet, double dt);
void updateAllBullets();
bool anyBulletActive();

// The bullets of one draw layer (0, 1, 2) into the locked back buffer, in the screen's format.
void drawAllBullets(int32_t layer, uint8_t* target, int32_t pitch);
void drawBullet(Bullet& bullet, uint8_t* target, int32_t pitch);
// The whole degrees a rotated frame is turned by for a flight along (vx, vy): 270 moving right.
int32_t bulletFrameTurn(double vx, double vy);
void drawBulletPlasma(Bullet& bullet, PlasmaLayer& layer);
void stampBulletsIntoFireLayer();
void stampBulletsIntoGasLayer();
void stampBulletsIntoFogLayer();

void clearAllBullets();
void resetBullets();
void freeBulletResources();
