// Named, data-defined particle fountains: definitions read from emitter files, and running
// emitters that the weapon parts and the celebration start by name and move by their x and y.
#pragma once
#include "platform/linkedlist.h"

#include <cstdint>
#include <vector>

struct ImageBank;
class ParticleSystem;
struct Image;

constexpr int kEmitterNameSize = 52;
// Emitter files come with weapon packs; a larger one is refused unread.
constexpr long kMaxEmitterFileBytes = 16L << 20;
// However a node is written, one update emits no more than this from it.
constexpr int kMaxParticlesPerNodeUpdate = 1000;

// One NODE of a definition, as the file gives it (angles in degrees, times in seconds).
struct EmitterNode
{
    int32_t pivitParent = 0; // position of the pivot node; -1: the emitter's origin
    double pivitAngle = 0;
    double pivitRotationSpeed_DPS = 0;
    double pivitDistance = 0;
    double pivitDistanceMin = 0;
    double pivitDistanceMax = 0;
    double pivitDistanceSpeed_PPS = 0;
    double particlesPerSecond = 0;
    double particleLowSpeed_PPS = 0;
    double particleHighSpeed_PPS = 0;
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t a = 0;
    const Image* image = nullptr;
    double sprayAngle = 0;
    double sprayRotationSpeed_DPS = 0;
    double spraySpread = 0;
    double emitLength = 0; // 0 when the file gives 0 or less
    double pauseLength = 0;
    int32_t matchSpeedFlag = 0;
};

struct EmitterDef
{
    char name[kEmitterNameSize] = {};
    LinkedList<EmitterNode> nodes;
};

// The live state of one node of a running emitter (angles in radians).
struct EmitterRuntimeNode
{
    EmitterRuntimeNode* parent = nullptr; // a node of the same emitter, or none
    double angle = 0;
    double rotationSpeed = 0;
    double distance = 0;
    double minDistance = 0;
    double maxDistance = 0;
    double distanceSpeed = 0; // flips its sign at each bound
    double particleInterval = 0;
    double lowSpeed = 0;
    double highSpeed = 0;
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t a = 0;
    const Image* image = nullptr;
    double sprayAngle = 0;
    double sprayRotationSpeed = 0;
    double spread = 0;
    double emitLength = 0;
    double pauseLength = 0;
    int32_t matchSpeedFlag = 0;
    double offsetX = 0; // relative to the emitter's origin, the parent's offset included
    double offsetY = 0;
    int32_t firstFlag = 1; // until the first emitting update
    double previousOffsetX = 0;
    double previousOffsetY = 0;
    double phaseTimer = 0;
    int32_t paused = 0;
    double particleTimer = 0;
};

// A running emitter; its address is the handle its owner keeps. The owner moves it by writing x
// and y.
struct EmitterInstance
{
    double lifetime = 0; // seconds; 0 or less runs until destroyed
    double age = 0;
    double x = 0;
    double y = 0;
    ParticleSystem* system = nullptr;
    LinkedList<EmitterRuntimeNode> nodes;
    // The nodes by position, for finding a pivot without walking the list.
    std::vector<EmitterRuntimeNode*> nodesByPosition;

    // A runtime node for the definition node at the tail, its pivot resolved among the nodes
    // added so far.
    static void AddNode(EmitterInstance& instance, const EmitterNode& node);
    // One step of every node: orbit, spray, phase and the particles it emits.
    static void Update(double dt, EmitterInstance& instance);
};

extern LinkedList<EmitterDef> emitterDefs;
extern LinkedList<EmitterInstance> emitterInstances;
// Where NODE image names would be found; never set, so every particle is a single pixel.
extern ImageBank* emitterImageBank;

// Reads, descrambles and parses one emitter file (a data path, "weapdata\\x.emi"). 1 when it
// was read (even if it held nothing), 0 when it is missing, unreadable or too large.
int loadEmitterFile(const char* path);
// Appends the definitions of one descrambled text, which ends at its first zero byte.
void parseEmitterText(const char* text);

// Starts the first definition of that exact name at (x, y) feeding `system`; null (and nothing
// started) for an unknown name. The handle lives until destroyEmitter, the end of its lifetime
// or clearEmitterInstances.
EmitterInstance* createEmitter(ParticleSystem& system, double x, double y, double lifetime,
                               const char* name);
// Unknown handles, null among them, are ignored.
void destroyEmitter(EmitterInstance* handle);
// One step (stepSeconds) of every running emitter; the expired ones are removed.
void updateEmitters();
// The emitter under the emitterInstances cursor goes. The second form tells whether the cursor
// moved on to a following emitter (1) or the removed one was the last (0).
void removeCurrentEmitter();
int removeCurrentEmitterAndStep();

void freeEmitterDefs();
void clearEmitterInstances();
void freeEmitters();
