/*
 * Reads zapper definitions and runs the beams fired from them. Firing settles the outcome at once:
 * it picks a target, traces the beam, starts the emitter at its end and awards the damage. What
 * stays in the list is a picture whose opacity each update swings until the active time is over,
 * and which drawing only reads. Each beam carries its own copy of the definition, and a list that
 * is not empty counts as activity.
 */
#include "src/battle/zapper.h"

#include "engine/emitters.h"
#include "engine/frame.h"
#include "engine/particles.h"
#include "engine/rasterkernels.h"
#include "platform/dirtygrid.h"
#include "platform/mathutil.h"
#include "src/battle/common.h"
#include "src/battle/partshared.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::list<ZapperDef> zapperDefs;
std::list<Zapper> zappers;

namespace {

// Handles one key already read by parsePartDef's loop; a key that matches none of these leaves the
// definition as it was.
void readZapperKey(BlockReader& block, ZapperDef& def)
{
    if (block.keyIs("COLOR:"))
        def.colour = block.colour();
    else if (block.keyIs("LOW_ALPHA:"))
        def.lowAlpha = block.integer();
    else if (block.keyIs("HIGH_ALPHA:"))
        def.highAlpha = block.integer();
    else if (block.keyIs("FLASH_PER_SECOND:"))
        def.flashRate = block.real();
    else if (block.keyIs("EMITTER_NAME:"))
        block.name(def.emitterName);
    else if (block.keyIs("EMITTER_TIME:"))
        def.emitterTime = block.real();
    else if (block.keyIs("ACTIVE_TIME:"))
        def.activeTime = boundedInteger(block, 0, INT32_MAX);
    else if (block.keyIs("DAMAGE:"))
        def.damage = block.integer();
    else if (block.keyIs("SOUND_EFFECT:"))
        readSound(block, def.soundOn, def.sound);
}

} // namespace

void* parseZapperDef(BlockReader& block, const char* name)
{
    return parsePartDef(zapperDefs, block, name, readZapperKey);
}

void freeZapperDefs()
{
    // Live beams are not affected, since they hold copies and not pointers into this list.
    zapperDefs.clear();
}

void fireZapper(double x, double y, int32_t owner, const ZapperDef& definition, Zapper& zapper)
{
    zapper.startX = zapper.endX = x;
    zapper.startY = zapper.endY = y;
    zapper.owner = owner;
    zapper.state = 1;
    zapper.definition = definition;
    zapper.elapsed = 0;
    zapper.alpha = definition.lowAlpha;
    zapper.alphaStep = 1;
    zapper.activeSeconds = definition.activeTime / 1000.0;
    // Also the limit of the search: a tank 9999 or more away is not chosen, and with no other
    // candidate the beam ends unfired.
    int32_t best = 9999;
    int32_t targetIndex = -1;
    for (int32_t index = 0; index < tankCount(); ++index)
    {
        const Tank* tank = tankByIndex(index);
        if (!tank || index == owner)
            continue;
        const double d = std::hypot(tank->m_centreX - x, tank->m_centreY - y);
        if (best > d)
        {
            // The distance is kept without its fraction, so a later tank must beat the whole
            // number: after 120.9 is stored as 120, a tank at 120.3 does not take over.
            best = truncateToInt32(d);
            targetIndex = index;
        }
    }
    if (targetIndex < 0)
    {
        // Such a beam is not drawn or updated, and the next updateAllZappers removes it from the
        // list.
        zapper.state = 0;
        return;
    }
    const Tank& target = *tankByIndex(targetIndex);
    const double degrees = std::atan2(target.m_centreY - y, target.m_centreX - x) * 180 / 3.1415927;
    const double radians = degrees * 3.14159 / 180;
    // Steps of 0.3 cover the distance, about 400 of them for a target 120 away. The mask is tested
    // before each step, so a beam that starts in dirt has no length, and one that meets dirt ends
    // on the first solid point found.
    for (double g = best; g > 0; g -= 0.3)
    {
        if (terrain.ClampedMask(truncateToInt32(zapper.endX), truncateToInt32(zapper.endY)) != 0)
            break;
        zapper.endX += std::cos(radians) * 0.3;
        zapper.endY += std::sin(radians) * 0.3;
    }
    // Equal alphas, a rate of 0, a negative or a non-finite one: the opacity stays low.
    const double swing =
        std::abs(double(definition.highAlpha) - definition.lowAlpha) * 2 * definition.flashRate;
    // Seconds per alpha step. A full swing goes up and down: alphas 100 and 200 at 2 swings per
    // second make 100 * 2 * 2 = 400 steps a second, a period of 0.0025.
    zapper.alphaPeriod = swing > 0 && std::isfinite(swing) ? (1000 / swing) / 1000 : 0;
    zapper.alphaClock = 0;
    if (definition.emitterName[0] != '\0')
        createEmitter(noGravMaskParticles, zapper.endX, zapper.endY, definition.emitterTime,
                      definition.emitterName);
    // Only the chosen target can be hit, and only by the beam's end: dirt that stops it more than
    // 14 from the tank's centre saves the tank, and other tanks along the line take nothing.
    if (std::hypot(target.m_centreX - zapper.endX, target.m_centreY - zapper.endY) <=
        kZapperHitRadius)
        awardHitPoints(definition.damage, targetIndex);
}

void spawnZapper(int32_t owner, double x, double y, const ZapperDef& definition)
{
    // A zapper uses just the position; the zeros stand in for the other values the shared check
    // takes.
    double angle = 0, power = 0, ax = 0, bx = 0;
    sanitizeSpawnValues(definition.name, x, y, angle, power, ax, bx);
    Zapper& zapper = zappers.emplace_back();
    fireZapper(x, y, owner, definition, zapper);
    // Played even when no target was found and the beam has already ended.
    if (definition.soundOn)
        playSample(definition.sound);
}

// The definition must be a ZapperDef, as the cast is unchecked; of the request only the tank and
// the position are used.
void spawnZapperPart(const void* definition, const SpawnRequest& request)
{
    spawnZapper(request.tank, request.x, request.y, *static_cast<const ZapperDef*>(definition));
}

void updateZapper(Zapper& zapper, double dt)
{
    if (zapper.state != 1)
        return;
    const ZapperDef& def = zapper.definition;
    zapper.alphaClock += dt;
    if (zapper.alphaPeriod > 0 && zapper.alphaClock > zapper.alphaPeriod)
    {
        // The alpha only draws: a flash faster than a whole swing (or 1,000 steps) per update
        // keeps the low alpha rather than stepping through swings no one sees.
        const int64_t swingSteps = 2 * std::llabs(int64_t(def.highAlpha) - def.lowAlpha);
        // With alphas 100 and 200 a whole swing is 200 steps; at a period of 0.0025 an update that
        // leaves more than half a second on the clock resets the flash. This also bounds the loop
        // below.
        if (zapper.alphaClock / zapper.alphaPeriod > double(std::min<int64_t>(swingSteps, 1000)))
        {
            zapper.alpha = def.lowAlpha;
            zapper.alphaStep = 1;
            zapper.alphaClock = 0;
        }
        while (zapper.alphaClock > zapper.alphaPeriod)
        {
            zapper.alpha += zapper.alphaStep;
            // The remainder stays on the clock for the next update, so the flash rate does not
            // depend on the length of the updates.
            zapper.alphaClock -= zapper.alphaPeriod;
            if (zapper.alpha > def.highAlpha)
            {
                // Turns back one below the limit, so the highest value is not shown twice: with
                // 200 as the limit the alpha runs 199, 200, 199. The lower end mirrors this.
                zapper.alpha = def.highAlpha - 1;
                zapper.alphaStep = -1;
            }
            else if (zapper.alpha < def.lowAlpha)
            {
                zapper.alpha = def.lowAlpha + 1;
                zapper.alphaStep = 1;
            }
        }
    }
    zapper.elapsed += dt;
    if (zapper.elapsed > zapper.activeSeconds)
        zapper.state = 0;
}

void updateAllZappers()
{
    for (Zapper& zapper : zappers)
        updateZapper(zapper, stepSeconds);
    // Ended beams have to leave the list, because anyZapperActive looks only at whether it is
    // empty and would otherwise report the shot as still running.
    zappers.remove_if([](const Zapper& zapper) { return zapper.state == 0; });
}

bool anyZapperActive()
{
    return !zappers.empty();
}

void drawZapper(const Zapper& zapper, uint8_t* target, int32_t pitch)
{
    if (zapper.state != 1)
        return;
    const ZapperDef& def = zapper.definition;
    const int32_t x1 = truncateToInt32(zapper.startX), y1 = truncateToInt32(zapper.startY);
    const int32_t x2 = truncateToInt32(zapper.endX), y2 = truncateToInt32(zapper.endY);
    // Only the low byte of the alpha is used, so a value of 256 from a definition draws as 0.
    blendThickLine(target, pitch, x1, y1, x2, y2, def.colour.red, def.colour.green, def.colour.blue,
                   uint8_t(zapper.alpha & 0xFF));
    reportBox(PlayfieldRect, screenGrid, double(x1) - 2, double(y1) - 2, double(x2) - 2,
              double(y2) - 2, 5);
}

void drawAllZappers(uint8_t* target, int32_t pitch)
{
    for (const Zapper& zapper : zappers)
        drawZapper(zapper, target, pitch);
}

void clearAllZappers()
{
    // Drops the picture only; damage was awarded when the beams were fired.
    zappers.clear();
}
