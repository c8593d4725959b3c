#include "engine/emitters.h"

#include "engine/frame.h"
#include "engine/particles.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "platform/scramble.h"
#include "platform/tagrecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

LinkedList<EmitterDef> emitterDefs;
LinkedList<EmitterInstance> emitterInstances;
ImageBank* emitterImageBank = nullptr;

namespace {

// Angles and spreads of the file turn into radians with one value of pi, the two rotation
// speeds with another; both are kept so that files look as their authors tuned them.
constexpr double kAnglePi = 3.1415927;
constexpr double kRotationPi = 3.14159;

// A phase loop that has not ended after this many turns is on a length too small to use up
// the step by subtraction.
constexpr int kPhaseTurnLimit = 64;

double radiansOfAngle(double degrees)
{
    return degrees / 180.0 * kAnglePi;
}

double radiansPerSecond(double degreesPerSecond)
{
    return degreesPerSecond * kRotationPi / 180.0;
}

// The values one text may have logged as bad; a file full of them must not flood the log.
constexpr int kLoggedBadValues = 16;
int badValuesLogged = 0;

// True while this text's bad values are still logged; the first one past the limit says so.
bool logBadValue()
{
    if (badValuesLogged > kLoggedBadValues)
        return false;
    if (++badValuesLogged <= kLoggedBadValues)
        return true;
    logMessage("Emitter text: further bad values are read the same way without a log line\n");
    return false;
}

// A missing key is 0; so is a number that is not finite, which the text's author is told of.
double readNumber(const TagRecord& tag, const char* key)
{
    const char* text = TagRecord::FindValue(tag, key);
    if (!text)
        return 0.0;
    if (!std::isfinite(std::strtod(text, nullptr)))
    {
        if (logBadValue())
            logMessage("Emitter NODE %s=\"%s\" is not a finite number; it reads as 0\n", key, text);
        return 0.0;
    }
    return TagRecord::GetFloat(tag, key);
}

// Colours and alphas are bytes; a value beyond them is held to the nearest end.
int32_t readByte(const TagRecord& tag, const char* key)
{
    const int value = TagRecord::GetInt(tag, key);
    if (value >= 0 && value <= 255)
        return value;
    const int32_t held = value < 0 ? 0 : 255;
    if (logBadValue())
        logMessage("Emitter NODE %s=\"%s\" is not 0 to 255; it reads as %d\n", key,
                   TagRecord::GetString(tag, key), held);
    return held;
}

EmitterNode readNode(const TagRecord& tag)
{
    EmitterNode node;
    node.pivitParent = TagRecord::GetInt(tag, "pivitParent");
    node.pivitAngle = readNumber(tag, "pivitAngle");
    node.pivitRotationSpeed_DPS = readNumber(tag, "pivitRotationSpeed_DPS");
    node.pivitDistance = readNumber(tag, "pivitDistance");
    node.pivitDistanceMin = readNumber(tag, "pivitDistanceMin");
    node.pivitDistanceMax = readNumber(tag, "pivitDistanceMax");
    node.pivitDistanceSpeed_PPS = readNumber(tag, "pivitDistanceSpeed_PPS");
    node.particlesPerSecond = readNumber(tag, "particlesPerSecond");
    node.particleLowSpeed_PPS = readNumber(tag, "particleLowSpeed_PPS");
    node.particleHighSpeed_PPS = readNumber(tag, "particleHighSpeed_PPS");
    node.r = readByte(tag, "r");
    node.g = readByte(tag, "g");
    node.b = readByte(tag, "b");
    node.a = readByte(tag, "a");
    // The image bank is cleared before every text is read, so an "image" name never finds a
    // picture and the node's particles stay single pixels.
    node.sprayAngle = readNumber(tag, "sprayAngle");
    node.sprayRotationSpeed_DPS = readNumber(tag, "sprayRotationSpeed_DPS");
    node.spraySpread = readNumber(tag, "spraySpread");
    node.emitLength = std::max(readNumber(tag, "emitLength"), 0.0);
    node.pauseLength = std::max(readNumber(tag, "pauseLength"), 0.0);
    const char* flag = TagRecord::GetString(tag, "matchSpeedFlag");
    node.matchSpeedFlag = std::strcmp(flag, "TRUE") == 0 || std::strcmp(flag, "true") == 0;
    return node;
}

bool isTag(const TagRecord& tag, const char* name)
{
    return std::strcmp(tag.tagName, name) == 0;
}

// Emit and pause phases: the timer runs on, and each phase that it outlasts gives way to the
// next. Without any length the node emits all the time.
void stepPhase(EmitterRuntimeNode& node, double dt)
{
    if (node.emitLength <= 0 && node.pauseLength <= 0)
        return;
    node.phaseTimer += dt;
    double length = node.paused ? node.pauseLength : node.emitLength;
    for (int turn = 0; length < node.phaseTimer; ++turn)
    {
        if (turn == kPhaseTurnLimit)
        {
            // Whole cycles lead back to the same phase: drop them at once.
            const double cycle =
                node.pauseLength > 0 ? node.emitLength + node.pauseLength : node.emitLength;
            node.phaseTimer = std::fmod(node.phaseTimer, cycle);
            continue;
        }
        if (turn > 2 * kPhaseTurnLimit)
        {
            node.phaseTimer = 0;
            break;
        }
        node.phaseTimer -= length;
        if (node.pauseLength > 0)
        {
            node.paused = !node.paused;
            length = node.paused ? node.pauseLength : node.emitLength;
        }
    }
}

void emitParticle(ParticleSystem& system, const EmitterRuntimeNode& node, double x, double y,
                  double nodeVx, double nodeVy)
{
    // From the low bound towards (low - high) beyond it: the order the files are written for.
    const double speed =
        node.lowSpeed + randomInt(1000) * (node.lowSpeed - node.highSpeed) / 1000.0;
    const double direction =
        node.sprayAngle - node.spread * 0.5 + randomInt(1000) * node.spread / 1000.0;
    system.AddParticle(x, y, std::cos(direction) * speed + nodeVx,
                       std::sin(direction) * speed + nodeVy, node.r, node.g, node.b, node.a,
                       node.image);
}

void emitParticles(ParticleSystem& system, EmitterRuntimeNode& node, double x, double y,
                   double nodeVx, double nodeVy, double dt)
{
    if (!(node.particleInterval > 0))
        return; // a rate of 0 or less emits nothing
    node.particleTimer += dt;
    int emitted = 0;
    while (node.particleInterval < node.particleTimer)
    {
        if (emitted == kMaxParticlesPerNodeUpdate)
        {
            // The rest of this step's particles are dropped, not owed to the next step.
            node.particleTimer = std::fmod(node.particleTimer, node.particleInterval);
            break;
        }
        node.particleTimer -= node.particleInterval;
        emitParticle(system, node, x, y, nodeVx, nodeVy);
        ++emitted;
    }
}

} // namespace

int loadEmitterFile(const char* path)
{
    if (!path)
        return 0;
    const std::string file = resolveDataPath(path);
    if (file.empty())
        return 0;
    std::vector<char> text;
    if (readWholeFile(file.c_str(), text, kMaxEmitterFileBytes, true, "an emitter file",
                      "nothing of it is loaded") != FileText::Read)
        return 0;
    // The reader ends the text with a zero byte after the file's bytes.
    descrambleFile(reinterpret_cast<uint8_t*>(text.data()), int32_t(text.size() - 1));
    parseEmitterText(text.data());
    return 1;
}

void parseEmitterText(const char* text)
{
    emitterImageBank = nullptr;
    if (!text)
        return;
    badValuesLogged = 0;
    TagRecord tag;
    const char* at = TagRecord::Parse(text, tag); // the first tag is the file's header
    at = TagRecord::Parse(at, tag);
    while (isTag(tag, "EMITTER"))
    {
        emitterDefs.current = emitterDefs.tail;
        emitterDefs.Append();
        EmitterDef& def = emitterDefs.current->element;
        std::snprintf(def.name, sizeof def.name, "%s", TagRecord::GetString(tag, "name"));
        at = TagRecord::Parse(at, tag);
        while (isTag(tag, "NODE"))
        {
            def.nodes.current = def.nodes.tail;
            def.nodes.Append();
            def.nodes.current->element = readNode(tag);
            at = TagRecord::Parse(at, tag);
        }
        if (isTag(tag, "/EMITTER"))
            at = TagRecord::Parse(at, tag);
    }
    emitterDefs.current = emitterDefs.head;
}

void EmitterInstance::AddNode(EmitterInstance& instance, const EmitterNode& node)
{
    instance.nodes.current = instance.nodes.tail;
    instance.nodes.Append();
    EmitterRuntimeNode& runtime = instance.nodes.current->element;
    instance.nodesByPosition.push_back(&runtime);
    if (node.pivitParent != -1)
    {
        // Counted from the first node among those added so far, this one included, wrapping
        // past the last; a count below -1 stays on the first.
        const auto count = int64_t(instance.nodesByPosition.size());
        const int64_t position = node.pivitParent < -1 ? 0 : node.pivitParent % count;
        runtime.parent = instance.nodesByPosition[size_t(position)];
    }
    runtime.angle = radiansOfAngle(node.pivitAngle);
    runtime.rotationSpeed = radiansPerSecond(node.pivitRotationSpeed_DPS);
    runtime.distance = node.pivitDistance;
    runtime.minDistance = node.pivitDistanceMin;
    runtime.maxDistance = node.pivitDistanceMax;
    runtime.distanceSpeed = node.pivitDistanceSpeed_PPS;
    // No particles per second is an endless interval: such a node never emits.
    runtime.particleInterval = node.particlesPerSecond != 0
                                   ? (1000.0 / node.particlesPerSecond) / 1000.0
                                   : std::numeric_limits<double>::infinity();
    runtime.lowSpeed = node.particleLowSpeed_PPS;
    runtime.highSpeed = node.particleHighSpeed_PPS;
    runtime.r = node.r;
    runtime.g = node.g;
    runtime.b = node.b;
    runtime.a = node.a;
    runtime.image = node.image;
    runtime.sprayAngle = radiansOfAngle(node.sprayAngle);
    runtime.sprayRotationSpeed = radiansPerSecond(node.sprayRotationSpeed_DPS);
    runtime.spread = radiansOfAngle(node.spraySpread);
    runtime.emitLength = node.emitLength > 0 ? node.emitLength : 0;
    runtime.pauseLength = node.pauseLength > 0 ? node.pauseLength : 0;
    runtime.matchSpeedFlag = node.matchSpeedFlag;
}

void EmitterInstance::Update(double dt, EmitterInstance& instance)
{
    for (auto* link = instance.nodes.head; link; link = link->next)
    {
        EmitterRuntimeNode& node = link->element;
        node.angle += dt * node.rotationSpeed;
        node.distance += dt * node.distanceSpeed;
        if (node.minDistance > node.distance)
        {
            node.distance = 2 * node.minDistance - node.distance;
            node.distanceSpeed = -node.distanceSpeed;
        }
        if (node.distance > node.maxDistance)
        {
            node.distance = 2 * node.maxDistance - node.distance;
            node.distanceSpeed = -node.distanceSpeed;
        }
        double ox = std::cos(node.angle) * node.distance;
        double oy = std::sin(node.angle) * node.distance;
        if (node.parent)
        {
            // A node that is its own parent adds its offset of the last update.
            ox += node.parent->offsetX;
            oy += node.parent->offsetY;
        }
        node.previousOffsetX = node.offsetX;
        node.previousOffsetY = node.offsetY;
        node.offsetX = ox;
        node.offsetY = oy;
        const double x = instance.x + ox;
        const double y = instance.y + oy;
        node.sprayAngle += dt * node.sprayRotationSpeed;

        stepPhase(node, dt);
        if (node.paused)
            continue;

        double nodeVx = 0;
        double nodeVy = 0;
        if (node.firstFlag)
        {
            node.firstFlag = 0;
        }
        else if (node.matchSpeedFlag == 1)
        {
            nodeVx = (node.offsetX - node.previousOffsetX) / dt;
            nodeVy = (node.offsetY - node.previousOffsetY) / dt;
        }
        emitParticles(*instance.system, node, x, y, nodeVx, nodeVy, dt);
    }
}

EmitterInstance* createEmitter(ParticleSystem& system, double x, double y, double lifetime,
                               const char* name)
{
    if (!name)
        return nullptr;
    const EmitterDef* def = nullptr;
    for (auto* link = emitterDefs.head; link && !def; link = link->next)
        if (std::strcmp(link->element.name, name) == 0)
            def = &link->element;
    if (!def)
        return nullptr;

    emitterInstances.current = emitterInstances.tail;
    emitterInstances.Append();
    EmitterInstance& instance = emitterInstances.current->element;
    instance.lifetime = lifetime;
    instance.x = x;
    instance.y = y;
    instance.system = &system;
    for (auto* link = def->nodes.head; link; link = link->next)
        EmitterInstance::AddNode(instance, link->element);
    emitterInstances.current = emitterInstances.head;
    return &instance;
}

void destroyEmitter(EmitterInstance* handle)
{
    if (!handle)
        return;
    for (emitterInstances.current = emitterInstances.head; emitterInstances.current;
         emitterInstances.current = emitterInstances.current->next)
        if (&emitterInstances.current->element == handle)
        {
            removeCurrentEmitter();
            break;
        }
    emitterInstances.current = emitterInstances.head;
}

void updateEmitters()
{
    const double dt = stepSeconds;
    emitterInstances.current = emitterInstances.head;
    while (emitterInstances.current)
    {
        EmitterInstance& instance = emitterInstances.current->element;
        EmitterInstance::Update(dt, instance);
        if (instance.lifetime > 0)
        {
            instance.age += dt;
            if (instance.age > instance.lifetime)
            {
                if (!removeCurrentEmitterAndStep())
                    break;
                continue;
            }
        }
        emitterInstances.current = emitterInstances.current->next;
    }
    emitterInstances.current = emitterInstances.head;
}

void removeCurrentEmitter()
{
    emitterInstances.RemoveCurrent();
}

int removeCurrentEmitterAndStep()
{
    return emitterInstances.RemoveCurrent() ? 1 : 0;
}

// From the head, wherever an owner's search left the cursor.
void freeEmitterDefs()
{
    emitterDefs.current = emitterDefs.head;
    emitterDefs.Clear();
}

void clearEmitterInstances()
{
    emitterInstances.current = emitterInstances.head;
    emitterInstances.Clear();
}

void freeEmitters()
{
    freeEmitterDefs();
    clearEmitterInstances();
    emitterImageBank = nullptr;
}
