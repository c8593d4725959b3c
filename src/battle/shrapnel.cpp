/*
 * Gives each burst one blast against the tanks and one optional emitter, both on its first update,
 * and then only counts time until it ends. A parsed definition is copied into the burst at spawn,
 * so later steps read the burst's own copy. Updating marks a burst finished and the sweep after
 * the loop erases it, so the list being non-empty is what tells callers that shrapnel is still
 * running.
 */
#include "src/battle/shrapnel.h"

#include "engine/emitters.h"
#include "engine/particles.h"
#include "platform/mathutil.h"
#include "src/battle/common.h"
#include "src/battle/explosion.h"
#include "src/battle/partsection.h"
#include "src/battle/tank.h"
#include "src/battle/triggerrun.h"

std::deque<ShrapnelDef> shrapnelDefs;
std::vector<std::unique_ptr<Shrapnel>> shrapnelBursts;

namespace {

void readKey(BlockReader& block, ShrapnelDef& def)
{
    // The shared blast keys get the first try; a true return means the key is used up and the
    // chain below must not see it.
    if (readBlastKey(block, {def.radius, def.damage, def.throwTank, def.throwStyle,
                             def.throwMagnitude, def.throwAngleFlag, def.throwAngle, def.sound}))
        return;
    if (block.keyIs("EMITTER_NAME:"))
        block.name(def.emitterName);
    else if (block.keyIs("EMITTER_TIME:"))
        def.emitterTime = block.real();
    else if (block.keyIs("EMITTER_TYPE:"))
        def.emitterType = block.choice(
            {{"NOGRAV_MASK", 0}, {"NOGRAV", 1}, {"GRAV_MASK", 2}, {"GRAV", 3}}, def.emitterType);
    else if (block.keyIs("TOTAL_TIME:"))
        def.totalTime = block.real();
}

// The particle system of each emitter type: masked systems collide with the dirt.
ParticleSystem* emitterSystem(int32_t type)
{
    // Types 2 and 3 cross over to systems 3 and 2, so the type cannot serve as the index. An
    // unlisted type gives null, which the caller takes as no emitter.
    switch (type)
    {
    case 0:
        return &particleSystems[0];
    case 1:
        return &particleSystems[1];
    case 2:
        return &particleSystems[3];
    case 3:
        return &particleSystems[2];
    default:
        return nullptr;
    }
}

void hit(const Shrapnel& burst)
{
    const ShrapnelDef& def = burst.def;
    const int32_t cx = truncateToInt32(burst.x), cy = truncateToInt32(burst.y);
    // By index: scoring looks tanks up by index inside this walk.
    for (int32_t i = 0; i < tankCount(); ++i)
    {
        Tank* tank = tankByIndex(i);
        if (!tank)
            continue;
        const int64_t d = blastDistance(cx, cy, *tank);
        // The reach is the radius plus 14: with radius 30 a tank at distance 44 is hit (30 < 30
        // fails) and one at 45 is not.
        if (int64_t(def.radius) < d - 14)
            continue;
        // The points serve twice, as the score or damage passed on and as the input to the throw
        // force, so they are worked out once before the throw.
        const int32_t points = blastPoints(def.damage, def.radius, d);
        awardHitPoints(points, i);
        if (def.throwTank == 1)
        {
            const double angle =
                def.throwAngleFlag == 1 ? def.throwAngle : throwAngleAwayFrom(cx, cy, *tank);
            tank->Throw(angle, throwForce(def.throwStyle, def.throwMagnitude, points));
        }
    }
}

} // namespace

void* parseShrapnelDef(BlockReader& block, const char* name)
{
    ShrapnelDef& def = readPartSection(shrapnelDefs, block, name, readKey);
    boundBlastRadius(block, def.radius);
    return &def;
}

void freeShrapnelDefs()
{
    // Running bursts go along with the definitions, so nothing of this kind is left after the
    // call.
    clearAllShrapnel();
    shrapnelDefs.clear();
}

Shrapnel& spawnShrapnel(double x, double y, const ShrapnelDef& definition)
{
    // Each burst has its own heap allocation, so the returned reference stays good when the vector
    // grows, until the burst is erased.
    Shrapnel& burst = *shrapnelBursts.emplace_back(std::make_unique<Shrapnel>());
    burst.x = x;
    burst.y = y;
    burst.def = definition;
    burst.timer = 0;
    burst.hitDone = 0;
    // A new Shrapnel starts out finished; without this the next update would skip the burst and
    // erase it before it hit anything.
    burst.finished = 0;
    if (definition.sound.on)
        playSample(definition.sound.sampleIndex);
    return burst;
}

void spawnShrapnelPart(const void* definition, const SpawnRequest& request)
{
    spawnShrapnel(request.x, request.y, *static_cast<const ShrapnelDef*>(definition));
}

void updateShrapnel(Shrapnel& burst, double dt)
{
    // The blast waits for the first update rather than the spawn, and hitDone keeps it from
    // repeating.
    if (burst.hitDone == 0)
    {
        ParticleSystem* system = emitterSystem(burst.def.emitterType);
        if (burst.def.emitterName[0] != '\0' && system)
            createEmitter(*system, burst.x, burst.y, burst.def.emitterTime, burst.def.emitterName);
        hit(burst);
        burst.hitDone = 1;
    }
    burst.timer += dt;
    // Tested after the hit, so a total time of 0 still gives one full blast; a total time of 1
    // lasts about 250 steps of 0.004.
    if (burst.timer >= burst.def.totalTime)
        burst.finished = 1;
}

void updateAllShrapnel()
{
    for (const auto& burst : shrapnelBursts)
        if (!burst->finished)
            updateShrapnel(*burst, 0.004);
    std::erase_if(shrapnelBursts, [](const auto& burst) { return burst->finished != 0; });
}

void clearAllShrapnel()
{
    shrapnelBursts.clear();
}

bool anyShrapnelActive()
{
    return !shrapnelBursts.empty();
}
