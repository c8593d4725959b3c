// Superballs: bouncing balls that never detonate. They fall, bounce off the dirt and the bottom
// edge, may splat rubber or glue dirt where they touch, burn tanks near them and end at a side,
// stuck in dirt or when their time is up. Drawn on the frame or stamped into a plasma layer.
#pragma once
#include "src/battle/partshared.h"

#include <cstdint>
#include <list>

class BlockReader;
struct Image;
struct PlasmaLayer;
struct SpawnRequest;

constexpr int32_t kMaxSplatSize = 1000;

enum SuperBallBlitMode : int32_t
{
    kBallScreen = 0,
    kBallFire = 1,
    kBallGas = 2,
    kBallFog = 3,
};

struct SuperBallDef
{
    char name[52];
    int32_t blitMode;
    int32_t frameCount;
    Image* frames[kPartFrameSlots];
    double animationSpeed;
    int32_t activeTime; // milliseconds
    double bounceImpulse;
    double damagePerSecond;
    double damageRadius;
    int32_t splatMode; // 1 rubber, 2 glue
    int32_t splatSize;
    int32_t splatThickness;
    int32_t xOffset;
    int32_t yOffset;
};

struct SuperBall
{
    int32_t state; // 1 moving, 2 touching dirt (inside a step), 0 ended
    double x, y;
    double vx, vy; // pixels per 1/20 s
    SuperBallDef definition;
    double animationClock;
    double framePeriod;
    int32_t frame;
    double elapsed;
    double activeSeconds;
    double damagePerStep;
};

extern std::list<SuperBallDef> superBallDefs;
extern std::list<SuperBall> superBalls;

void* parseSuperBallDef(BlockReader& block, const char* name);
void freeSuperBallDefs();

void spawnSuperBall(double x, double y, double angle, double power, const SuperBallDef& definition);
void spawnSuperBallPart(const void* definition, const SpawnRequest& request);
void launchSuperBall(double x, double y, double vx, double vy, const SuperBallDef& definition,
                     SuperBall& ball);
void updateSuperBall(SuperBall& ball, double dt);
void updateAllSuperBalls();
bool anySuperBallActive();
void drawSuperBall(const SuperBall& ball, uint8_t* target, int32_t pitch);
void drawAllSuperBalls(uint8_t* target, int32_t pitch);
void stampSuperBallsIntoFireLayer();
void stampSuperBallsIntoGasLayer();
void stampSuperBallsIntoFogLayer();
void clearAllSuperBalls();
