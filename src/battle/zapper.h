// Zappers: an instant beam from the spawn point towards the nearest other tank, stopped by dirt,
// scoring at once when it ends near its target, then shown flashing for its active time.
#pragma once
#include "src/battle/blockreader.h"

#include <cstdint>
#include <list>

struct SpawnRequest;

constexpr double kZapperHitRadius = 14;

struct ZapperDef
{
    char name[50];
    Colour colour;
    int32_t lowAlpha;
    int32_t highAlpha;
    double flashRate; // full swings per second
    char emitterName[52];
    double emitterTime;
    int32_t activeTime; // milliseconds
    int32_t damage;
    int32_t soundOn;
    int32_t sound;
};

struct Zapper
{
    int32_t state; // 1 shown, 0 ended
    double startX, startY;
    double endX, endY;
    int32_t owner;
    ZapperDef definition;
    int32_t alpha;
    int32_t alphaStep;
    double alphaPeriod; // not positive and finite: the alpha stays low
    double alphaClock;
    double elapsed;
    double activeSeconds;
};

extern std::list<ZapperDef> zapperDefs;
extern std::list<Zapper> zappers;

void* parseZapperDef(BlockReader& block, const char* name);
void freeZapperDefs();

void spawnZapper(int32_t owner, double x, double y, const ZapperDef& definition);
void spawnZapperPart(const void* definition, const SpawnRequest& request);
// Aims, traces the beam and scores.
void fireZapper(double x, double y, int32_t owner, const ZapperDef& definition, Zapper& zapper);
void updateZapper(Zapper& zapper, double dt);
void updateAllZappers();
bool anyZapperActive();
void drawZapper(const Zapper& zapper, uint8_t* target, int32_t pitch);
void drawAllZappers(uint8_t* target, int32_t pitch);
void clearAllZappers();
