// Lightning: a jagged, glowing, flashing bolt between two points that scores its damage once
// against every tank near the straight line between them. The jagged shape is decoration from
// the effects generator; the score comes from the straight segment alone.
#pragma once
#include "engine/image.h"
#include "engine/lightning.h"
#include "src/battle/blockreader.h"

#include <cstdint>
#include <list>

struct SpawnRequest;

struct LightningDef
{
    char name[52] = {};
    SoundRef sound; // stored only
    Colour startColour{200, 200, 255};
    Colour endColour{0, 0, 255};
    int32_t runLengthMin = 1, runLengthMax = 3;
    int32_t jumpLengthMin = 10, jumpLengthMax = 50;
    int32_t jumpMaxYDelta = 150;
    int32_t vPositionTop = -5, vPositionCenter = 0, vPositionBottom = 5, vPositionStart = 0;
    int32_t renderFrameWidth = 30;
    int32_t duration = 150; // 4 ms steps
    int32_t damage = 50;
};

// The bolt's surface never grows past this, however far apart the points are.
constexpr int32_t kMaxBoltSurface = 1600;

struct Lightning
{
    int32_t tank = 0;
    // The true end points, for the score.
    int32_t x = 0, y = 0, x2 = 0, y2 = 0;
    // The drawn piece: the segment cut to the field grown by a margin, and its differences.
    int32_t drawX = 0, drawY = 0, drawX2 = 0, drawY2 = 0;
    int32_t dx = 0, dy = 0;
    bool drawn = false; // false when no piece of the segment comes near the field
    int32_t width = 0, height = 0;
    LightningBolt bolt;
    Image image;
    double redrawCountdown = 0, resetCountdown = 0, flashCountdown = 0;
    int32_t visible = 0;
    double durationLeft = 0;
    int32_t finished = 0;
    int32_t damageDone = 0;
    LightningDef definition;

    Lightning() = default;
    ~Lightning() { image.Destroy(); }
    Lightning(const Lightning&) = delete;
    Lightning& operator=(const Lightning&) = delete;
};

extern std::list<Lightning> lightnings;

void* parseLightningDef(BlockReader& block, const char* name);
void freeLightningDefs();
void spawnLightning(const LightningDef& definition, int32_t tank, double x, double y, double x2,
                    double y2);
void launchLightning(Lightning& lightning, const LightningDef& definition, int32_t tank, double x,
                     double y, double x2, double y2);
void updateLightning(Lightning& lightning);
// One 4 ms step of each; a finished one goes in the same step.
void updateAllLightning();
bool anyLightningActive();
// Every visible bolt into the frame's locked buffer (frameImage's format), cut at the play
// field and reported so that the next flush erases it.
void drawAllLightning(uint8_t* target, int32_t targetPitch);
void clearAllLightning();

// The kind table's spawn.
void spawnLightningPart(const void* definition, const SpawnRequest& request);
