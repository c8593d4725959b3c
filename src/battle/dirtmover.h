// Dirt movers: a channel cut through the dirt one pixel further every 1/120 s, strips square to
// the path widening from a minimum to a maximum width; the newest strips are drawn each frame
// as a blade fading from a high to a low colour.
#pragma once
#include "src/battle/blockreader.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct SpawnRequest;

constexpr double kMoverStepSeconds = 1.0 / 120;
constexpr int32_t kMaxMoverThickness = 1000; // it only shapes the blade
constexpr int32_t kMaxMoverWidth = 4096;     // a line is stepped whole before it is clipped
constexpr int32_t kMaxMoverHeight = 10000;   // steps far beyond the field cut nothing

struct DirtMoverDef
{
    char name[52] = {};
    int32_t minWidth = 0;
    int32_t maxWidth = 0;
    int32_t height = 0;
    int32_t thickness = 0;
    int32_t backupDistance = 0;
    int32_t dirtFall = 0;
    Colour highColour;
    Colour lowColour;
    SoundRef sound;
};

struct MoverStrip
{
    int32_t used = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct DirtMover
{
    int32_t active = 1;
    double x = 0, y = 0;
    int32_t tank = 0;
    DirtMoverDef def;
    double angle = 0;
    double stripWidth = 0;
    double stepsDone = 0;
    double stepTimer = 0;
    int32_t startX = 0, startY = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double redStep = 0, greenStep = 0, blueStep = 0;
    // thickness strips as a ring: the newest at newest, older ones before it.
    std::vector<MoverStrip> history;
    int32_t newest = 0;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;

    // Record i of the history, 0 the newest.
    const MoverStrip& strip(int32_t i) const;
};

extern std::deque<DirtMoverDef> dirtMoverDefs; // stable addresses: the registry keeps them
extern std::vector<std::unique_ptr<DirtMover>> dirtMovers;

void* parseDirtMoverDef(BlockReader& block, const char* name);
void freeDirtMoverDefs();
DirtMover& spawnDirtMover(const DirtMoverDef& definition, int32_t tank, double x, double y,
                          double angle, double power);
// The kind table's spawn: the command's point, direction and power.
void spawnDirtMoverPart(const void* definition, const SpawnRequest& request);
void launchDirtMover(DirtMover& mover, double x, double y, double vx, double vy, int32_t tank,
                     const DirtMoverDef& definition);
void updateDirtMover(DirtMover& mover, double dt);
void updateAllDirtMovers();
// Into the back buffer locked for this frame: 800 x 450 pixels in the screen's format.
void drawDirtMover(const DirtMover& mover, uint8_t* target, int32_t pitch);
void drawAllDirtMovers(uint8_t* target, int32_t pitch);
void clearAllDirtMovers();
bool anyDirtMoverActive();
