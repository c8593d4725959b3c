// Tracers: floating text labels a trigger shows at its point for a while. They only draw, but
// while one shows the shot is not over.
#pragma once
#include "src/battle/blockreader.h"

#include <cstdint>
#include <vector>

struct SpawnRequest;

struct TracerDef
{
    char name[50] = {};
    char text[54] = {};
    double displayTime = 0; // seconds
    SoundRef sound;
};

struct Tracer
{
    int32_t active = 0;
    double x = 0, y = 0; // the label's centre
    double timeLeft = 0; // seconds
    TracerDef definition;
};

extern std::vector<Tracer> tracers;

void* parseTracerDef(BlockReader& block, const char* name);
void freeTracerDefs();
void spawnTracer(const TracerDef& definition, double x, double y);
// One 4 ms step: time runs out, and tracers whose time has run out go in the same step.
void updateAllTracers();
bool anyTracerActive();
// Every label, followed by the tracer mark, into the frame's locked buffer (frameImage's
// format), cut at the play field and reported so that the next flush erases it.
void drawAllTracers(uint8_t* target, int32_t targetPitch);
void clearAllTracers();

// The kind table's spawn.
void spawnTracerPart(const void* definition, const SpawnRequest& request);
