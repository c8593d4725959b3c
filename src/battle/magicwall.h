// Magic walls grow a block of new dirt upwards from their point, a row every 0.02 s on a colour
// gradient, filling only air; when done, the dirt around them is left to settle. They draw
// nothing of their own: each row is painted into the terrain and repainted on the screen.
#pragma once
#include "src/battle/blockreader.h"

#include <cstdint>
#include <vector>

struct EmitterInstance;
struct SpawnRequest;

struct MagicWallDef
{
    char name[52] = {};
    int32_t width = 0;
    int32_t height = 0; // rows to build; one is always built
    Colour lowColour;
    Colour highColour;
    uint8_t dirtIndex = 0; // the dirt mask value of the new dirt
    char emitterName[52] = {};
    int32_t emitterType = 0;
    SoundRef sound;
};

struct MagicWall
{
    int32_t active = 0;
    double x = 0, y = 0; // the bottom centre
    int32_t tank = 0;
    MagicWallDef definition;
    double left = 0, right = 0, width = 0;
    double rowsBuilt = 0;
    double rowTimer = 0;
    double red = 0, green = 0, blue = 0;
    double redStep = 0, greenStep = 0, blueStep = 0;
    EmitterInstance* emitter = nullptr;
};

extern std::vector<MagicWall> magicWalls;

void* parseMagicWallDef(BlockReader& block, const char* name);
void freeMagicWallDefs();
void spawnMagicWall(const MagicWallDef& definition, int32_t tank, double x, double y);
void launchMagicWall(MagicWall& wall, const MagicWallDef& definition, int32_t tank, double x,
                     double y);
// One 4 ms step of every wall; finished walls go in the same step.
void updateAllMagicWalls();
bool anyMagicWallActive();
// Frees the walls only: the emitters they rode are cleared with every emitter before this.
void clearAllMagicWalls();

// The kind table's spawn.
void spawnMagicWallPart(const void* definition, const SpawnRequest& request);
