/*
 * Parses fire sections into `fireDefs`, throws fires into `fires` and steps them until they burn
 * out or leave the field. spawnFire appends an entry and launchFire fills it, with its own copy of
 * the definition. updateAllFires moves and animates each fire, adds its damage to the tanks'
 * pending totals and then removes those in state 0. The stamp functions draw the live fires of one
 * plasma type into that type's layer and change no fire. The damage per step is fixed at launch
 * from stepSeconds, so updates must use that same step.
 */
#include "src/battle/fire.h"

#include "engine/frame.h"
#include "engine/image.h"
#include "engine/plasma.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "src/battle/blockreader.h"
#include "src/battle/common.h"
#include "src/battle/netrandom.h"
#include "src/battle/partshared.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"

#include <algorithm>
#include <cmath>

std::list<FireDef> fireDefs;
std::list<Fire> fires;

namespace {

constexpr double kFirePi = 3.1415927;
constexpr int kFlickerRandomLine = 100; // the sync log's tag for the flicker draw

// Carries a refusal from readFireKey to parseFireDef, which clears it before each section.
bool refusedSection = false;
bool deepFrameLogged = false;

void readFireKey(BlockReader& block, FireDef& def)
{
    if (block.keyIs("DRAW_ANIM:"))
    {
        // Slots filled by an earlier DRAW_ANIM: of the same section are emptied first.
        std::fill(def.frames, def.frames + kFireFrameSlots, nullptr);
        bool none = false;
        def.frameCount =
            block.images(def.frames, kFireFrameSlots, ImageTarget::Kept8Bit, true, &none);
        // Never cleared here, so a later good list in the same section does not undo the refusal.
        if (none)
            refusedSection = true;
    }
    else if (block.keyIs("DRAW_ANIM_SPEED:"))
        def.animationSpeed = block.real();
    else if (block.keyIs("GRAVITY_FLAG:"))
        def.gravityOn = block.flag();
    else if (block.keyIs("BURN_TIME:"))
    {
        const double value = block.real();
        // A negative time becomes 0; burnLeft then falls below zero in the fire's first update,
        // after one step of burning.
        def.burnTime = std::clamp(truncateToInt32(value), 0, INT32_MAX);
        if (value < 0)
            block.fault("BURN_TIME: %g is negative: the fire goes out at once", value);
    }
    else if (block.keyIs("FLICKER_FLAG:"))
        def.flickerOn = block.flag();
    else if (block.keyIs("BLIT_MODE:"))
        def.blitMode = block.choice(
            {{"BLIT", kFireBlit}, {"TRANS", kFireTrans}, {"SOLID", kFireSolid}}, kFireTrans);
    else if (block.keyIs("SOLID_COLOR:"))
        def.solidIntensity = truncateToInt32(block.real());
    else if (block.keyIs("PLASMA_TYPE:"))
        def.plasmaType = block.choice({{"FIRE", 0}, {"FOG", 2}}, 1);
    else if (block.keyIs("DAMAGE_PER_SECOND:"))
        def.damagePerSecond = block.real();
    else if (block.keyIs("DAMAGE_RADIUS:"))
        def.damageRadius = block.real();
}

uint8_t maskAt(double x, double y)
{
    return terrain.ClampedMask(truncateToInt32(x), truncateToInt32(y));
}

// Walks the fire back along its velocity until the mask reads clear, about twenty tries at most,
// counted down in `t`. A step moves it 50 * dt times the velocity and a try takes back 1/20 of the
// velocity: with a dt of 0.004 that is 0.2 against 0.05, so four tries undo one step.
void backOff(Fire& fire, double dt)
{
    double t = dt;
    while (dt > 0)
    {
        if (maskAt(fire.x, fire.y) == 0)
            break;
        t -= dt / 20;
        fire.x -= fire.vx / 20;
        fire.y -= fire.vy / 20;
        if (!(t > 0))
            break;
    }
}

void move(Fire& fire, double dt)
{
    const double width = terrain.m_width;
    const double height = terrain.m_height;
    if (fire.definition.gravityOn)
        fire.vy += dt * 5.4;
    fire.vx += battleWind.wind * 0.02 * dt;
    fire.x += dt * 50 * fire.vx;
    fire.y += dt * 50 * fire.vy;
    // Only the bottom of y is limited, so a fire may rise above the field and come back.
    fire.x = std::clamp(fire.x, 0.0, width);
    fire.y = std::min(fire.y, height);
    // Sides put the fire out, the floor and dirt bring it to rest. Dirt is not tested above the
    // field, where the clamped lookup would answer for the top row.
    if (fire.x <= 0 || fire.x >= width - 1)
        fire.state = 0;
    else if (fire.y >= height - 1)
    {
        fire.y = height - 1;
        fire.state = 2;
    }
    else if (fire.y > 0 && maskAt(fire.x, fire.y) != 0)
    {
        backOff(fire, dt);
        fire.state = 2;
    }
}

// Once per step at most; a speed of 0 or less (or not a number) never advances, and the flicker
// draws only when the frame advances.
void advanceFrame(Fire& fire, double dt)
{
    const FireDef& def = fire.definition;
    fire.animationClock += dt;
    if (!(def.animationSpeed > 0) || !std::isfinite(def.animationSpeed))
        return;
    // Seconds per frame: a speed of 25 gives 0.04.
    const double period = (1000 / def.animationSpeed) / 1000;
    if (!(fire.animationClock > period))
        return;
    // The remainder stays on the clock, so frames longer than a step keep their average rate.
    fire.animationClock -= period;
    if (def.frameCount > 0)
        fire.frame = (fire.frame + 1) % def.frameCount;
    // A draw below 20 hides the fire until a later frame change draws 20 or more.
    if (def.flickerOn)
        fire.visible = netRandom(100, "fire", kFlickerRandomLine) >= 20 ? 1 : 0;
}

void stampType(int32_t type, PlasmaLayer& layer)
{
    for (const Fire& fire : fires)
        if (fire.definition.plasmaType == type)
            drawFire(fire, layer);
}

} // namespace

void* parseFireDef(BlockReader& block, const char* name)
{
    refusedSection = false;
    FireDef* def = parsePartDef(fireDefs, block, name, readFireKey);
    if (!refusedSection)
        return def;
    block.fault("FIRE %s: its DRAW_ANIM: starts with NONE; the fire is left out", name);
    // Relies on parsePartDef having put the new definition last in the list.
    fireDefs.pop_back();
    return nullptr;
}

void freeFireDefs()
{
    fireDefs.clear();
}

// Writes every field, so a Fire used before carries nothing over. The definition is copied by
// value, but its frame pointers still lead to the shared images.
void launchFire(double x, double y, double vx, double vy, const FireDef& definition, Fire& fire)
{
    fire.state = 1;
    fire.x = x;
    fire.y = y;
    fire.vx = vx;
    fire.vy = vy;
    fire.definition = definition;
    fire.animationClock = 0;
    fire.frame = 0;
    fire.visible = 1;
    fire.burnLeft = definition.burnTime / 1000.0;
    fire.damagePerStep = definition.damagePerSecond * stepSeconds;
}

void spawnFire(int32_t, const FireDef& definition, double x, double y, double angle, double power)
{
    double ax = 0, bx = 0;
    sanitizeSpawnValues(definition.name, x, y, angle, power, ax, bx);
    // Power 100 gives 12.1, which at 50 pixels a second per unit is 605 pixels a second; power 0
    // still gives 1.1.
    const double speed = power * 0.11 + 1.1;
    const double radians = angle / 180 * kFirePi;
    Fire& fire = fires.emplace_back();
    launchFire(x, y, std::cos(radians) * speed, std::sin(radians) * speed, definition, fire);
}

void spawnFirePart(const void* definition, const SpawnRequest& request)
{
    spawnFire(request.tank, *static_cast<const FireDef*>(definition), request.x, request.y,
              request.angle, request.power);
}

void updateFire(Fire& fire, double dt)
{
    if (fire.state == 1)
        move(fire, dt);
    else if (fire.state == 2 && maskAt(fire.x, fire.y) == 0 && fire.y < terrain.m_height - 1)
    {
        // The dirt under it is gone, so it starts again from rest. The height test above keeps a
        // fire on the last row, where there may be no dirt, from waking at every step.
        fire.state = 1;
        fire.vx = 0;
        fire.vy = 0;
    }
    if (fire.state == 1 || fire.state == 2)
    {
        advanceFrame(fire, dt);
        // Reach is measured to the tank's centre with 14 added: a radius of 20 hurts a tank up to
        // 34 pixels away. No tank is exempt, the owner included.
        if (fire.damagePerStep > 0)
            for (int32_t index = 0; index < tankCount(); ++index)
                if (Tank* tank = tankByIndex(index))
                    if (std::hypot(tank->m_centreX - fire.x, tank->m_centreY - fire.y) <=
                        fire.definition.damageRadius + 14)
                        tank->m_pendingDamage += fire.damagePerStep;
    }
    // Time runs down last, so the final step still does its damage.
    fire.burnLeft -= dt;
    if (fire.burnLeft < 0)
        fire.state = 0;
}

void updateAllFires()
{
    for (Fire& fire : fires)
        updateFire(fire, stepSeconds);
    fires.remove_if([](const Fire& fire) { return fire.state == 0; });
}

bool anyFireActive()
{
    return !fires.empty();
}

void drawFire(const Fire& fire, PlasmaLayer& layer)
{
    if (fire.state == 0 || !fire.visible)
        return;
    const FireDef& def = fire.definition;
    // A fire without a usable frame draws nothing but still burns and hurts.
    if (def.frameCount <= 0 || fire.frame >= def.frameCount || !def.frames[fire.frame])
        return;
    const Image& frame = *def.frames[fire.frame];
    if (frame.format.bitsPerPixel != 8)
    {
        // Logged once per run, since the same fire comes back at every draw.
        if (!deepFrameLogged)
            logMessage("fire %s: only 8-bit frames stamp a plasma layer\n", def.name);
        deepFrameLogged = true;
        return;
    }
    // Centres the frame on the fire, subtracting in 64 bits so that a position near the int32
    // limit cannot overflow.
    const int32_t x = clampToInt32(int64_t(truncateToInt32(fire.x)) - frame.width / 2);
    const int32_t y = clampToInt32(int64_t(truncateToInt32(fire.y)) - frame.height / 2);
    // The solid intensity keeps only its low byte: 300 stamps 44.
    if (def.blitMode == kFireBlit)
        layer.StampCopy(frame, x, y);
    else if (def.blitMode == kFireSolid)
        layer.StampSilhouette(frame, x, y, uint8_t(def.solidIntensity & 0xFF));
    else
        layer.StampTransparent(frame, x, y);
}

void stampFiresIntoFireLayer()
{
    stampType(0, fireLayer);
}

void stampFiresIntoGasLayer()
{
    stampType(1, gasLayer);
}

void stampFiresIntoFogLayer()
{
    stampType(2, fogLayer);
}

void clearAllFires()
{
    fires.clear();
}
